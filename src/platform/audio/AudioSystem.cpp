/*
 * Plays samples and streamed music on a fixed set of OpenAL sources, into a device, the caller's
 * buffer or nothing. Init picks the output, makes the sources and starts a service thread that
 * refills streams and paces the silent mix; Close joins that thread before it tears anything down.
 * A play call picks a channel, releases what it held, renews its generation and returns a handle,
 * which later calls decode before touching the source. The stream table is shared with the thread
 * under one mutex; channels and samples are not locked, so calls on them must not overlap.
 */
#include "platform/audio/AudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/MusicStream.h"
#include "platform/audio/SoundFileReader.h"

namespace platform::audio {

namespace {

// Shifted up eight bits and joined with index 0xFF this gives 0x7FFFFFFF, the largest positive
// 32-bit int.
constexpr std::uint32_t kMaxGeneration = 0x7FFFFF;  // keeps handles positive
constexpr int kStereoSources = 4;
constexpr auto kServicePeriod = std::chrono::milliseconds(10);

// A loaded sample: its buffer and what it plays with.
struct Sample : SampleInfo {
    ALuint buffer = 0;
};

// One OpenAL source and what it plays. At most one of sample and stream is set. A generation of 0
// marks a channel that has not been played on yet, and startSerial orders the channels by age.
struct Channel {
    ALuint source = 0;
    std::uint32_t generation = 0;
    bool reserved = false;
    int priority = 128;
    SampleHandle sample = 0;
    StreamHandle stream = 0;
    int volume = 255;
    int frequency = 0;
    std::uint64_t startSerial = 0;
};

int Clamp255(int value)
{
    return std::clamp(value, 0, 255);
}

// The game's frame is left-handed with z forward; OpenAL's is right-handed.
void ToAl(const Vec3f& v, ALfloat out[3])
{
    // Only z changes sign, so (1, 2, 3) becomes (1, 2, -3). The same flip serves positions,
    // velocities and directions.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

bool Finite(const Vec3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

struct AudioSystem::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    Output output = Output::Silent;
    int mixRate = 0;
    int streamMs = 2000;
    int mixMs = 100;

    std::vector<Channel> channels;
    std::map<SampleHandle, Sample> samples;
    // Counts on across Close and Init, so a handle from an earlier session does not name a newly
    // loaded sample.
    SampleHandle nextSample = 1;
    // Shared with the service thread, under lock.
    std::map<StreamHandle, std::shared_ptr<MusicStream>> streams;
    StreamHandle nextStream = 1;

    Vec3f listenerPosition;
    Vec3f listenerVelocity;
    float rolloff = 1.0f;
    int master = 255;
    std::uint64_t serial = 0;
    std::string lastError;

    // Guards streams, nextStream and stopService. It is not recursive, so StreamOf, and Busy and
    // Release which call it, must not be called with it held.
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopService = false;
    std::thread service;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;

    bool Decode(ChannelHandle handle, std::size_t& index) const
    {
        // Undoes HandleOf: 1283 splits into index 3 and generation 5. It fails for -1, for an
        // index past the channels made, and for a generation that a later play has replaced.
        if (handle < 0) return false;
        index = static_cast<std::size_t>(handle) & 0xFF;
        const std::uint32_t generation = static_cast<std::uint32_t>(handle) >> 8;
        return index < channels.size() && generation != 0 && channels[index].generation == generation;
    }

    ChannelHandle HandleOf(std::size_t index) const
    {
        return static_cast<ChannelHandle>((channels[index].generation << 8) | index);
    }

    // Hands back a shared reference, so the stream stays alive for the caller even if it is taken
    // out of the table meanwhile.
    std::shared_ptr<MusicStream> StreamOf(StreamHandle stream) const
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = streams.find(stream);
        return it == streams.end() ? nullptr : it->second;
    }

    bool Busy(const Channel& channel) const
    {
        // A stream is asked itself, because its source also reports stopped when it has merely run
        // dry and is about to be restarted by the service thread.
        if (channel.stream) {
            const auto stream = StreamOf(channel.stream);
            return stream && stream->Playing();
        }
        ALint state = AL_STOPPED;
        alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
        // A paused source still holds its sound, so it counts as busy and is not handed out as
        // free.
        return state == AL_PLAYING || state == AL_PAUSED;
    }

    void ApplyGain(const Channel& channel) const
    {
        // The master volume is folded into each source's gain: volume 255 under master 51 gives
        // 0.2. Whoever changes either value must call this again.
        alSourcef(channel.source, AL_GAIN, (channel.volume / 255.0f) * (master / 255.0f));
    }

    // A free channel, else the unreserved one of the lowest priority not above the new sound's.
    int PickChannel(int priority) const
    {
        // Stays -1 when each channel is reserved or busy with a sound of higher priority; the
        // caller must then give up the play.
        int best = -1;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const Channel& c = channels[i];
            if (c.reserved) continue;
            if (!Busy(c)) return static_cast<int>(i);
            if (c.priority > priority) continue;
            // With a new sound of priority 100 and channels busy at 50, 50 and 120, the 120 is
            // passed over and the 50 with the smaller startSerial is taken.
            if (best < 0 || c.priority < channels[best].priority ||
                (c.priority == channels[best].priority && c.startSerial < channels[best].startSerial))
                best = static_cast<int>(i);
        }
        return best;
    }

    // Silences the channel and takes whatever it played off it.
    void Release(Channel& channel)
    {
        if (channel.stream) {
            // The stream must let go of the source first, or the service thread could go on
            // queueing music on a source that now belongs to another sound.
            if (const auto stream = StreamOf(channel.stream)) stream->Stop();
            channel.stream = 0;
        }
        // OpenAL refuses to change the buffer of a playing source, so the stop has to come before
        // the detach. The generation is left alone: the old handle stays current, only silent.
        alSourceStop(channel.source);
        alSourcei(channel.source, AL_BUFFER, 0);
        channel.sample = 0;
    }

    void Renew(Channel& channel)
    {
        // Wraps from the maximum to 1 and skips 0, which Decode rejects. The step makes handles to
        // the previous sound stale.
        channel.generation = channel.generation >= kMaxGeneration ? 1 : channel.generation + 1;
        channel.startSerial = ++serial;
        // A reservation belongs to one sound and does not pass to the next one on the channel.
        channel.reserved = false;
    }

    void ServiceLoop()
    {
        const auto start = std::chrono::steady_clock::now();
        std::int64_t rendered = 0;
        std::vector<float> scratch;
        std::unique_lock<std::mutex> guard(lock);
        while (!stopService) {
            // There is no predicate: a notification or a spurious wake just brings the next pass
            // forward. The stop flag is therefore tested again right after the wait.
            wake.wait_for(guard, kServicePeriod);
            if (stopService) break;
            // The references are copied so that decoding and mixing run without the lock and
            // callers are not held up by file reads. A stream closed meanwhile lives until this
            // pass ends.
            std::vector<std::shared_ptr<MusicStream>> active;
            for (const auto& [handle, stream] : streams) active.push_back(stream);
            guard.unlock();
            if (output == Output::Silent && renderSamples) {
                // Mix into nothing as fast as a device would play, so sounds end on time. After a
                // long stall the lost time is skipped rather than caught up in one go.
                const auto elapsed = std::chrono::steady_clock::now() - start;
                // Frames that should have been played since the thread began: at 44100 Hz, 10 ms
                // after the start makes 441. Counting from the start keeps rounding errors from
                // adding up.
                const std::int64_t due =
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * mixRate / 1000;
                std::int64_t todo = due - rendered;
                // At most a fifth of a second is made up. At 44100 Hz a one-second stall leaves
                // 8820 frames to mix, and rendered jumps ahead so the rest is not owed on the next
                // pass.
                if (todo > mixRate / 5) {
                    rendered = due - mixRate / 5;
                    todo = mixRate / 5;
                }
                while (todo > 0) {
                    // Mixed in blocks of up to 1024 frames to keep the scratch buffer small; 8820
                    // frames take eight full blocks and one of 628.
                    const int frames = static_cast<int>(std::min<std::int64_t>(todo, 1024));
                    scratch.resize(static_cast<std::size_t>(frames) * 2);
                    renderSamples(device, scratch.data(), frames);
                    todo -= frames;
                    rendered += frames;
                }
            }
            for (const auto& stream : active) stream->Service();
            // Dropped before the lock is taken again, since this may be the last reference to a
            // closed stream and its destructor takes the stream's own lock and deletes buffers.
            active.clear();
            guard.lock();
        }
    }
};

AudioSystem::AudioSystem() : m_impl(std::make_unique<Impl>()) {}

AudioSystem::~AudioSystem()
{
    // A thread that is still joinable when destroyed ends the program, and the service thread uses
    // Impl, so it has to be joined before the members go.
    Close();
}

void AudioSystem::SetStreamBufferSize(int milliseconds)
{
    // Read by OpenStream, so streams that are already open keep their length.
    m_impl->streamMs = std::clamp(milliseconds, 200, 10000);
}

void AudioSystem::SetMixBufferSize(int milliseconds)
{
    m_impl->mixMs = std::clamp(milliseconds, 5, 500);
}

bool AudioSystem::Init(int mixRate, int channels, Output output)
{
    // Init may be called again at any time: the earlier mixer is shut down first, and its samples,
    // streams and channels go with it.
    Close();
    Impl& s = *m_impl;
    mixRate = std::clamp(mixRate, 8000, 192000);
    // A handle has eight bits for the index, hence the limit of 256.
    channels = std::clamp(channels, 1, kMaxChannels);

    // The mixing buffer is the whole ring the device plays from; OpenAL Soft splits it into three
    // periods and is told how often a period comes round.
    const ALCint refresh = std::max(1, 3000 / s.mixMs);
    if (output == Output::Device) {
        s.device = alcOpenDevice(nullptr);
        if (s.device) {
            const ALCint attrs[] = {ALC_FREQUENCY, mixRate,  ALC_REFRESH, refresh, ALC_MONO_SOURCES, channels,
                                    ALC_STEREO_SOURCES, kStereoSources, 0};
            s.context = alcCreateContext(s.device, attrs);
            if (!s.context) {
                alcCloseDevice(s.device);
                s.device = nullptr;
            }
        }
        // Having no usable device is not a failure: the silent mixer below takes over, and
        // ActiveOutput reports the change.
        if (!s.device) output = Output::Silent;
    }
    if (output != Output::Device) {
        // The loopback calls are an OpenAL Soft extension and have to be looked up at run time;
        // either may come back null on another implementation.
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        s.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (openLoopback && s.renderSamples) s.device = openLoopback(nullptr);
        if (s.device) {
            // A plain stereo mix: no head-related filtering or limiter, so what is rendered is
            // what the gains say.
            const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY, mixRate, ALC_MONO_SOURCES, channels, ALC_STEREO_SOURCES,
                                    kStereoSources, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
            s.context = alcCreateContext(s.device, attrs);
            if (!s.context) {
                alcCloseDevice(s.device);
                s.device = nullptr;
            }
        }
        if (!s.device) {
            s.lastError = "no sound mixer could be made";
            return false;
        }
    }
    // The current context is process-wide, so the service thread's OpenAL calls reach this one as
    // well.
    alcMakeContextCurrent(s.context);
    s.output = output;
    s.mixRate = mixRate;

    alGetError();
    for (int i = 0; i < channels; ++i) {
        Channel channel;
        alGenSources(1, &channel.source);
        // Running out of sources is not an error. The mixer works with those it got, and
        // ChannelCount tells how many.
        if (alGetError() != AL_NO_ERROR) break;
        s.channels.push_back(channel);
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    SetDistanceFactor(1.0f);

    // Cleared before the thread starts, as an earlier Close leaves it set and the loop would end
    // at once.
    s.stopService = false;
    s.service = std::thread([&s] { s.ServiceLoop(); });
    return true;
}

void AudioSystem::Close()
{
    Impl& s = *m_impl;
    // Makes a repeated Close harmless and lets Init and the destructor call it without checking.
    if (!s.context) return;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stopService = true;
    }
    s.wake.notify_all();
    // From here on no other thread of the mixer touches the streams, sources or context.
    if (s.service.joinable()) s.service.join();

    std::map<StreamHandle, std::shared_ptr<MusicStream>> streams;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        streams.swap(s.streams);
    }
    for (auto& [handle, stream] : streams) stream->Stop();
    // Stream destructors delete OpenAL buffers, so they must run while the context still exists.
    streams.clear();
    for (Channel& channel : s.channels) {
        alSourceStop(channel.source);
        // A buffer attached to a source cannot be deleted, so the sources are detached and removed
        // before the sample buffers.
        alSourcei(channel.source, AL_BUFFER, 0);
        alDeleteSources(1, &channel.source);
    }
    s.channels.clear();
    for (auto& [handle, sample] : s.samples) alDeleteBuffers(1, &sample.buffer);
    s.samples.clear();

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    s.renderSamples = nullptr;
    // The next context starts with its listener at rest at the origin, so the stored copy is reset
    // to match. Master volume, roll-off and buffer lengths carry over to the next Init.
    s.listenerPosition = Vec3f{};
    s.listenerVelocity = Vec3f{};
}

bool AudioSystem::IsOpen() const { return m_impl->context != nullptr; }
Output AudioSystem::ActiveOutput() const { return m_impl->output; }
int AudioSystem::MixRate() const { return m_impl->mixRate; }
int AudioSystem::ChannelCount() const { return static_cast<int>(m_impl->channels.size()); }
const std::string& AudioSystem::LastError() const { return m_impl->lastError; }

bool AudioSystem::Render(float* interleavedStereo, int frames)
{
    Impl& s = *m_impl;
    // The silent output is refused too, because there the service thread does the rendering and
    // sets its pace.
    if (!s.context || s.output != Output::Loopback || !interleavedStereo || frames <= 0) return false;
    s.renderSamples(s.device, interleavedStereo, frames);
    // What was just played may be music the service thread must replace.
    s.wake.notify_all();
    return true;
}

SampleHandle AudioSystem::LoadSample(const std::string& path, bool loop)
{
    Impl& s = *m_impl;
    if (!s.context) {
        s.lastError = "no mixer";
        return 0;
    }
    std::vector<std::int16_t> pcm;
    int rate = 0;
    std::string error;
    if (!ReadMonoSamples(path, pcm, rate, error)) {
        s.lastError = error;
        return 0;
    }
    Sample sample;
    // OpenAL keeps an error until it is read. An old one is cleared here so that the checks below
    // see only this buffer's errors.
    alGetError();
    alGenBuffers(1, &sample.buffer);
    if (alGetError() != AL_NO_ERROR) {
        s.lastError = "no sample buffer";
        return 0;
    }
    alBufferData(sample.buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)),
                 rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &sample.buffer);
        s.lastError = "the mixer refused the sample";
        return 0;
    }
    // The data is mono, so one value is one frame.
    sample.frames = static_cast<std::uint32_t>(pcm.size());
    sample.rate = rate;
    // Playing at the recorded rate gives a pitch of 1 until SetSampleDefaults changes it.
    sample.frequency = rate;
    sample.loop = loop;
    const SampleHandle handle = s.nextSample++;
    s.samples.emplace(handle, sample);
    return handle;
}

void AudioSystem::FreeSample(SampleHandle handle)
{
    Impl& s = *m_impl;
    const auto it = s.samples.find(handle);
    if (it == s.samples.end()) return;
    for (Channel& channel : s.channels)
        if (channel.sample == handle) s.Release(channel);
    alDeleteBuffers(1, &it->second.buffer);
    s.samples.erase(it);
}

bool AudioSystem::SetSampleDefaults(SampleHandle handle, int frequency, int volume, int, int priority)
{
    const auto it = m_impl->samples.find(handle);
    if (it == m_impl->samples.end()) return false;
    // Zero is no usable frequency and leaves the default alone, whereas zero is accepted for
    // volume and priority. Play copies these values, so sounds already started are not affected.
    if (frequency > 0) it->second.frequency = frequency;
    if (volume >= 0) it->second.volume = Clamp255(volume);
    if (priority >= 0) it->second.priority = Clamp255(priority);
    return true;
}

bool AudioSystem::SetSampleMinMaxDistance(SampleHandle handle, float minDistance, float maxDistance)
{
    const auto it = m_impl->samples.find(handle);
    if (it == m_impl->samples.end()) return false;
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!(minDistance > 0.0f) || !std::isfinite(minDistance)) return false;
    if (!(maxDistance > 0.0f) || std::isnan(maxDistance)) return false;
    it->second.minDistance = minDistance;
    // An infinite maximum is accepted and capped at 1e30. A maximum below the minimum is raised to
    // it: 10 and 5 are stored as 10 and 10.
    it->second.maxDistance = std::max(std::min(maxDistance, 1e30f), minDistance);
    return true;
}

std::uint32_t AudioSystem::SampleLength(SampleHandle handle) const
{
    const auto it = m_impl->samples.find(handle);
    return it == m_impl->samples.end() ? 0 : it->second.frames;
}

bool AudioSystem::GetSampleInfo(SampleHandle handle, SampleInfo& info) const
{
    const auto it = m_impl->samples.find(handle);
    if (it == m_impl->samples.end()) return false;
    const Sample& s = it->second;
    info = static_cast<const SampleInfo&>(s);
    return true;
}

ChannelHandle AudioSystem::Play(SampleHandle handle)
{
    Impl& s = *m_impl;
    const auto it = s.samples.find(handle);
    if (!s.context || it == s.samples.end()) return -1;
    const Sample& sample = it->second;
    const int index = s.PickChannel(sample.priority);
    // No channel could be had; whatever is playing goes on untouched.
    if (index < 0) return -1;
    Channel& channel = s.channels[static_cast<std::size_t>(index)];
    s.Release(channel);
    // Must come before HandleOf, which builds the returned handle from the new generation.
    s.Renew(channel);
    channel.priority = sample.priority;
    channel.sample = handle;
    channel.volume = sample.volume;
    channel.frequency = sample.frequency;

    const ALuint src = channel.source;
    // The source may last have carried music, which is listener-relative and has no roll-off, so
    // each of these properties is set again for a placed sound.
    alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(src, AL_ROLLOFF_FACTOR, s.rolloff);
    alSourcef(src, AL_REFERENCE_DISTANCE, sample.minDistance);
    alSourcef(src, AL_MAX_DISTANCE, sample.maxDistance);
    alSourcei(src, AL_BUFFER, static_cast<ALint>(sample.buffer));
    alSourcei(src, AL_LOOPING, sample.loop ? AL_TRUE : AL_FALSE);
    // Pitch is the playing rate over the recorded one: a 22050 Hz sample played at 44100 Hz gets 2
    // and sounds an octave higher.
    alSourcef(src, AL_PITCH, static_cast<float>(sample.frequency) / static_cast<float>(sample.rate));
    // Clears the place of the previous sound. The new one starts at the world origin until
    // Set3DAttributes moves it.
    alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(src, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    s.ApplyGain(channel);
    alSourcePlay(src);
    return s.HandleOf(static_cast<std::size_t>(index));
}

bool AudioSystem::Stop(ChannelHandle handle)
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    m_impl->Release(m_impl->channels[index]);
    return true;
}

void AudioSystem::StopAll()
{
    // Reserved channels are silenced as well but stay reserved, and handles stay current.
    for (Channel& channel : m_impl->channels) m_impl->Release(channel);
}

bool AudioSystem::SetVolume(ChannelHandle handle, int volume)
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    Channel& channel = m_impl->channels[index];
    channel.volume = Clamp255(volume);
    m_impl->ApplyGain(channel);
    return true;
}

void AudioSystem::SetAllVolumes(int volume)
{
    for (Channel& channel : m_impl->channels) {
        // Lasts only until the next play on the channel, which sets its own volume.
        channel.volume = Clamp255(volume);
        m_impl->ApplyGain(channel);
    }
}

bool AudioSystem::SetFrequency(ChannelHandle handle, int frequency)
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    Channel& channel = m_impl->channels[index];
    const auto it = m_impl->samples.find(channel.sample);
    // A music channel holds sample 0, which is not a handle LoadSample gives out, so music and
    // stopped channels fail here.
    if (it == m_impl->samples.end() || frequency <= 0) return false;
    // Within what the resampler can step: a few octaves either way.
    channel.frequency = std::clamp(frequency, 100, it->second.rate * 16);
    alSourcef(channel.source, AL_PITCH, static_cast<float>(channel.frequency) / static_cast<float>(it->second.rate));
    return true;
}

bool AudioSystem::SetPriority(ChannelHandle handle, int priority)
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    // Has no effect on the sound itself; it is weighed when a later play looks for a channel to
    // take over.
    m_impl->channels[index].priority = Clamp255(priority);
    return true;
}

bool AudioSystem::SetReserved(ChannelHandle handle, bool reserved)
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    // PickChannel skips a reserved channel even after its sound has ended, so it is lost to new
    // sounds until it is unreserved.
    m_impl->channels[index].reserved = reserved;
    return true;
}

void AudioSystem::UnreserveAll()
{
    for (Channel& channel : m_impl->channels) channel.reserved = false;
}

bool AudioSystem::Set3DAttributes(ChannelHandle handle, const Vec3f* position, const Vec3f* velocity)
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    const Channel& channel = m_impl->channels[index];
    if (channel.stream) return true;  // music is not placed in the world
    ALfloat v[3];
    // A null or non-finite vector leaves the source as it was, and the call still returns true.
    if (position && Finite(*position)) {
        ToAl(*position, v);
        alSourcefv(channel.source, AL_POSITION, v);
    }
    if (velocity && Finite(*velocity)) {
        ToAl(*velocity, v);
        alSourcefv(channel.source, AL_VELOCITY, v);
    }
    return true;
}

bool AudioSystem::IsPlaying(ChannelHandle handle) const
{
    std::size_t index = 0;
    if (!m_impl->Decode(handle, index)) return false;
    return m_impl->Busy(m_impl->channels[index]);
}

bool AudioSystem::IsReserved(ChannelHandle handle) const
{
    std::size_t index = 0;
    return m_impl->Decode(handle, index) && m_impl->channels[index].reserved;
}

bool AudioSystem::IsCurrent(ChannelHandle handle) const
{
    std::size_t index = 0;
    // Stays true after the sound has ended or been stopped, until another play takes the channel.
    return m_impl->Decode(handle, index);
}

int AudioSystem::GetVolume(ChannelHandle handle) const
{
    std::size_t index = 0;
    return m_impl->Decode(handle, index) ? m_impl->channels[index].volume : -1;
}

int AudioSystem::GetFrequency(ChannelHandle handle) const
{
    std::size_t index = 0;
    // Music channels report 0.
    return m_impl->Decode(handle, index) ? m_impl->channels[index].frequency : -1;
}

void AudioSystem::SetListener(const Vec3f* position, const Vec3f* velocity, const Vec3f& forward, const Vec3f& top)
{
    Impl& s = *m_impl;
    if (!s.context) return;
    ALfloat v[3];
    if (position && Finite(*position)) {
        // Kept in the game's frame, so GetListener returns what was passed in without converting
        // back.
        s.listenerPosition = *position;
        ToAl(*position, v);
        alListenerfv(AL_POSITION, v);
    }
    if (velocity && Finite(*velocity)) {
        s.listenerVelocity = *velocity;
        ToAl(*velocity, v);
        alListenerfv(AL_VELOCITY, v);
    }
    if (Finite(forward) && Finite(top)) {
        // OpenAL takes the forward vector and the up vector as six floats in one array.
        ALfloat orientation[6];
        ToAl(forward, orientation);
        ToAl(top, orientation + 3);
        alListenerfv(AL_ORIENTATION, orientation);
    }
}

void AudioSystem::GetListener(Vec3f& position, Vec3f& velocity) const
{
    position = m_impl->listenerPosition;
    velocity = m_impl->listenerVelocity;
}

void AudioSystem::SetDistanceFactor(float unitsPerMetre)
{
    if (!m_impl->context || !(unitsPerMetre > 0.0f) || !std::isfinite(unitsPerMetre)) return;
    // Sound travels 343.3 metres a second.
    alSpeedOfSound(343.3f * unitsPerMetre);
}

void AudioSystem::SetRolloffFactor(float rolloff)
{
    Impl& s = *m_impl;
    if (!(rolloff >= 0.0f) || !std::isfinite(rolloff)) return;
    s.rolloff = rolloff;
    // Stored for later plays and applied to current sounds. Music channels are left out so that
    // their roll-off stays 0.
    for (const Channel& channel : s.channels)
        if (!channel.stream) alSourcef(channel.source, AL_ROLLOFF_FACTOR, rolloff);
}

void AudioSystem::SetMasterVolume(int volume)
{
    m_impl->master = Clamp255(volume);
    // Each channel keeps its own volume, so raising the master again restores the old balance.
    for (const Channel& channel : m_impl->channels) m_impl->ApplyGain(channel);
}

void AudioSystem::Update()
{
    // Every change reaches the mixer as it is made; streams are refilled by the service thread.
    // Wake it now so that a frame rate below its period does not matter.
    m_impl->wake.notify_all();
}

StreamHandle AudioSystem::OpenStream(const std::string& path, bool loop)
{
    Impl& s = *m_impl;
    if (!s.context) {
        s.lastError = "no mixer";
        return 0;
    }
    std::string error;
    // Opened before the lock is taken, so a slow file does not hold up the service thread.
    std::shared_ptr<MusicStream> stream = MusicStream::Open(path, loop, s.streamMs, error);
    if (!stream) {
        s.lastError = error;
        return 0;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    const StreamHandle handle = s.nextStream++;
    s.streams.emplace(handle, std::move(stream));
    return handle;
}

void AudioSystem::CloseStream(StreamHandle handle)
{
    Impl& s = *m_impl;
    std::shared_ptr<MusicStream> stream;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const auto it = s.streams.find(handle);
        if (it == s.streams.end()) return;
        stream = std::move(it->second);
        s.streams.erase(it);
    }
    // Waits for a refill in progress to finish, as both take the stream's lock. Afterwards the
    // stream no longer touches the source and the channel can be reused.
    stream->Stop();
    for (Channel& channel : s.channels)
        if (channel.stream == handle) channel.stream = 0;
}

ChannelHandle AudioSystem::PlayStream(StreamHandle handle)
{
    Impl& s = *m_impl;
    const std::shared_ptr<MusicStream> stream = s.StreamOf(handle);
    if (!s.context || !stream) return -1;
    for (std::size_t i = 0; i < s.channels.size(); ++i)
        if (s.channels[i].stream == handle && stream->Playing()) return s.HandleOf(i);
    // Music competes at the middle priority, 128, so it can displace unreserved sounds of 128 or
    // less.
    const int index = s.PickChannel(128);
    if (index < 0) return -1;
    Channel& channel = s.channels[static_cast<std::size_t>(index)];
    s.Release(channel);
    // A channel on which this stream played earlier must forget it, or that channel would count as
    // busy too once the stream starts again.
    for (Channel& other : s.channels)
        if (other.stream == handle) other.stream = 0;
    s.Renew(channel);
    channel.priority = 128;
    channel.volume = 255;
    channel.frequency = 0;
    const ALuint src = channel.source;
    // Fixed to the listener at distance zero and without roll-off, so music is neither placed nor
    // faded by distance.
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(src, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(src, AL_PITCH, 1.0f);
    s.ApplyGain(channel);
    // The channel takes the stream only once it has started; after a failure it holds nothing and
    // is free for the next sound.
    if (!stream->Start(src)) return -1;
    channel.stream = handle;
    return s.HandleOf(static_cast<std::size_t>(index));
}

bool AudioSystem::StreamPlaying(StreamHandle handle) const
{
    const auto stream = m_impl->StreamOf(handle);
    return stream && stream->Playing();
}

}  // namespace platform::audio
