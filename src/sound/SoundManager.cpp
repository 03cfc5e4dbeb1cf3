/*
 * Plays the game's sounds and music through one audio system. PlaySound finds or loads a sample,
 * starts it silent and files a SoundChannel record under the channel's index; Update then runs the
 * records' callbacks and passes position, velocity and volume on to the mixer, so a sound gets its
 * volume only with the next Update. Callers hold the full channel handle, and a handle whose
 * record has been replaced is ignored. Samples, from a list or loaded on demand, stay in m_samples
 * until UnloadAll or Close. Music runs beside this, as a stream with its own channel and no
 * record.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/EventManager.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "platform/Files.h"
#include "sound/SoundStopEvent.h"

namespace {

constexpr const char* kOptionsFile = "data/config/sound.txt";
constexpr const char* kConfigFolder = "data/config";
constexpr const char* kSoundFolder = "data\\Sounds\\";
constexpr int kChannelCount = 128;
constexpr std::size_t kMaxListLine = 254;
constexpr float kRolloff = 0.058f;

platform::audio::Vec3f ToAudio(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

Vector3 FromAudio(const platform::audio::Vec3f& v)
{
    return {v.x, v.y, v.z};
}

// The low byte of a handle is the key of m_channels: 0x305 and 0x405 are different sounds, but
// both belong to index 5.
int ChannelIndex(int channel)
{
    return channel & 0xFF;
}

// Takes a long so that a value saturated by ParseWholeInt still clamps properly; 300 gives 255 and
// -5 gives 0.
int Clamp255(long value)
{
    return static_cast<int>(std::clamp<long>(value, 0, 255));
}

// A whole token as an integer; values beyond the range of long saturate.
bool ParseWholeInt(const char* token, long& value)
{
    if (!token || !*token) return false;
    char* end = nullptr;
    value = std::strtol(token, &end, 10);
    // The whole token must be used up: "12" passes, "12x" and "1.5" do not. A refused token may
    // still have changed value.
    return end != token && *end == '\0';
}

// Works like ParseWholeInt, but strtof also accepts "inf" and "nan", so the caller has to check
// for them.
bool ParseWholeFloat(const char* token, float& value)
{
    if (!token || !*token) return false;
    char* end = nullptr;
    value = std::strtof(token, &end);
    return end != token && *end == '\0';
}

// White-space separated words of a line.
std::vector<std::string> Words(const std::string& line)
{
    // The casts to unsigned char are needed because isspace is undefined for negative values,
    // which a plain char above 127 can be.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        // Trailing white space leaves j equal to i, and no empty word is stored.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

}  // namespace

SoundManager::SoundManager() = default;

SoundManager::~SoundManager()
{
    Close();
}

bool SoundManager::Initialize(int mixRate, platform::audio::Output output)
{
    // A failure here does not stop the start: the volumes simply stay as they were.
    if (LoadOptions()) qlog::Write("<SoundManager::Initialize> Loaded Sound Options.\n");
    else qlog::Write("<SoundManager::Initialize> Failed to load Sound Options.\n");

    m_audio.SetStreamBufferSize(2000);
    m_audio.SetMixBufferSize(100);
    m_audio.Init(mixRate, kChannelCount, output);

    // Until Update is first given a position, the listener rests at the origin, facing +z with +y
    // up.
    const platform::audio::Vec3f origin{};
    m_audio.SetListener(&origin, &origin, platform::audio::Vec3f{0.0f, 0.0f, 1.0f},
                        platform::audio::Vec3f{0.0f, 1.0f, 0.0f});
    m_audio.SetAllVolumes(0);
    m_audio.SetMasterVolume(m_sfxMasterVolume);
    m_audio.SetDistanceFactor(1.0f);
    m_audio.SetRolloffFactor(kRolloff);
    return true;
}

void SoundManager::Close()
{
    // Each Sound frees its sample through m_audio, so the samples must go before the audio system
    // is closed.
    FreeSamples();
    if (m_musicStream) m_audio.CloseStream(m_musicStream);
    // Zeroed so that a second Close, such as the destructor's after an explicit one, does not
    // close the stream again.
    m_musicStream = 0;
    m_musicChannel = -1;
    m_channels.clear();
    m_audio.Close();
}

// True means that the file could be opened, not that its volumes were taken: ReadOptions keeps the
// current ones when the contents do not parse.
bool SoundManager::LoadOptions()
{
    std::FILE* file = platform::OpenFile(kOptionsFile, "r");
    if (!file) return false;
    ReadOptions(file);
    std::fclose(file);
    return true;
}

void SoundManager::ReadOptions(std::FILE* file)
{
    char text[256] = {};
    // One byte is held back for the terminator, so at most 255 bytes count; words after the fourth
    // are ignored.
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    text[got] = '\0';
    const std::vector<std::string> words = Words(text);
    // Parsed into a scratch array first, so the volumes change all together or not at all: "200 x
    // 128 90" changes nothing.
    long values[4] = {};
    bool all = words.size() >= 4;
    for (int i = 0; all && i < 4; ++i) all = ParseWholeInt(words[static_cast<std::size_t>(i)].c_str(), values[i]);
    if (!all) {
        qlog::Printf("<SoundManager::LoadOptions>%s does not hold four volumes; keeping the defaults.\n", kOptionsFile);
        return;
    }
    m_musicVolume = Clamp255(values[0]);
    m_vehicleVolume = Clamp255(values[1]);
    m_effectsVolume = Clamp255(values[2]);
    m_ambientVolume = Clamp255(values[3]);
}

bool SoundManager::SaveOptions() const
{
    platform::CreateDirectories(kConfigFolder);
    // Written whole or not at all: a save cut short leaves the volumes that were there.
    std::string reason;
    const bool saved = platform::WriteFileWhole(kOptionsFile, [this](std::FILE* file) {
        // The order must match the one in which ReadOptions assigns the words: music, vehicle,
        // effects, ambient.
        std::fprintf(file, "%d %d %d %d", m_musicVolume, m_vehicleVolume, m_effectsVolume, m_ambientVolume);
        return !std::ferror(file);
    }, &reason);
    if (!saved) qlog::Printf("<SoundManager::SaveOptions>Could not write %s: %s.\n", kOptionsFile, reason.c_str());
    return saved;
}

void SoundManager::LoadSounds(const char* listName)
{
    const std::string listPath = std::string(kSoundFolder) + (listName ? listName : "");
    std::string resolved;
    std::string reason;
    // Stays null for a null or refused name, so those cases leave by the same exit as a file that
    // does not open.
    std::FILE* file = nullptr;
    if (listName && !ResolveSoundFile(listName, resolved, reason))
        qlog::Printf("<SoundManager::LoadSounds>Refused the sound list %s: %s.\n", listPath.c_str(),
                     reason.c_str());
    else if (listName)
        file = std::fopen(resolved.c_str(), "r");
    if (!file) {
        qlog::Write("<SoundManager::LoadSounds>Failed to open the text file\n");
        return;
    }
    ReadSoundList(file, listPath);
    std::fclose(file);
}

void SoundManager::ReadSoundList(std::FILE* file, const std::string& listPath)
{
    std::string line;
    // Tells whether a last line without a line end is still waiting after the loop. It starts true
    // so that an empty file handles no line.
    bool endsWithLineEnd = true;
    int lineNumber = 0;
    auto handleLine = [&](std::string text) {
        ++lineNumber;
        // Drops the carriage return of a CRLF line end before the length is checked, so it does
        // not count towards the limit.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.size() > kMaxListLine) {
            qlog::Printf("<SoundManager::LoadSounds>Line %d of %s is longer than %zu characters; skipped.\n",
                         lineNumber, listPath.c_str(), kMaxListLine);
            return;
        }
        if (text.empty() || text[0] == '#') return;
        const std::vector<std::string> words = Words(text);
        if (words.empty()) return;
        // name, priority, loop flag, volume (unused), minimum and maximum distance; a field that
        // is missing or not a number ends the line, and it and the rest take their defaults.
        long priority = 128;
        long loop = 0;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        // number and real are scratch: a failed parse may write to them, so a field is copied to
        // its own variable only once it has passed.
        long number = 0;
        float real = 0.0f;
        std::size_t field = 1;
        // For "a.wav 200 1 x 5 50", priority 200 and loop 1 are taken, x ends the line, and the
        // distances become 1 and 1e9 below although 5 and 50 are numbers.
        if (field < words.size() && ParseWholeInt(words[field].c_str(), number)) {
            priority = number;
            ++field;
            if (field < words.size() && ParseWholeInt(words[field].c_str(), number)) {
                loop = number;
                ++field;
                if (field < words.size() && ParseWholeInt(words[field].c_str(), number)) {
                    ++field;
                    if (field < words.size() && ParseWholeFloat(words[field].c_str(), real)) {
                        minDistance = real;
                        ++field;
                        if (field < words.size() && ParseWholeFloat(words[field].c_str(), real)) maxDistance = real;
                    }
                }
            }
        }
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // values. An infinite minimum is replaced too, while an infinite maximum is kept.
        if (!(minDistance > 0.0f) || !std::isfinite(minDistance)) minDistance = 1.0f;
        if (!(maxDistance > 0.0f) || std::isnan(maxDistance)) maxDistance = 1e9f;

        auto sound = std::make_unique<Sound>();
        // A sample that does not load is left out, and the list goes on with its next line.
        if (!sound->Load(words[0].c_str(), loop != 0)) return;
        m_audio.SetSampleDefaults(sound->GetSample(), -1, 0, -1, Clamp255(priority));
        m_audio.SetSampleMinMaxDistance(sound->GetSample(), minDistance, maxDistance);
        m_samples.push_back(std::move(sound));
    };
    // The kept text stops growing at 256 characters. Even when a carriage return is then dropped,
    // 255 remain, which is still over the limit of 254.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            handleLine(std::move(line));
            // A moved-from string has unspecified contents, so it must be emptied before the next
            // line is collected.
            line.clear();
            endsWithLineEnd = true;
        } else {
            // A runaway line is only kept long enough to know it is too long.
            if (line.size() <= kMaxListLine + 1) line.push_back(static_cast<char>(c));
            endsWithLineEnd = false;
        }
    }
    if (!endsWithLineEnd) handleLine(std::move(line));
    else qlog::Write("<SoundManager::LoadSounds>end of file.\n");
}

// Compares the path exactly, letter case included, so two spellings of one file are loaded as two
// samples. 0 means not loaded.
platform::audio::SampleHandle SoundManager::FindSample(const char* name) const
{
    if (!name) return 0;
    const std::string path = std::string(kSoundFolder) + name;
    for (const auto& sound : m_samples)
        if (sound->GetPath() == path) return sound->GetSample();
    return 0;
}

int SoundManager::PlaySound(const char* name, const Vector3* position, const Vector3* velocity, int volume,
                            bool loop, bool reserve, BEntity* owner, SoundCallback callback)
{
    platform::audio::Vec3f listenerPosition;
    platform::audio::Vec3f listenerVelocity;
    m_audio.GetListener(listenerPosition, listenerVelocity);
    const Vector3 listener = FromAudio(listenerPosition);
    // Only a one-shot is dropped for its distance; a loop starts anyway, since it or the listener
    // may move closer. The -1 returned can be handed to UpdateSound or StopSound, which ignore it.
    if (!loop && position && Length(*position - listener) > kCutOffDistance) return -1;

    platform::audio::SampleHandle sample = FindSample(name);
    if (!sample) {
        auto sound = std::make_unique<Sound>();
        // A sample that fails to load is not kept, so the next call with the same name tries the
        // file again.
        if (!sound->Load(name, loop)) return -1;
        sample = sound->GetSample();
        m_samples.push_back(std::move(sound));
    }

    m_audio.SetSampleDefaults(sample, -1, 0, -1, -1);
    const int channel = m_audio.Play(sample);
    if (channel < 0) return -1;
    // Silent until Update has run the callback and applied the position; only then is the record's
    // volume set.
    m_audio.SetVolume(channel, 0);

    if (reserve) {
        Timer* timer = Timer::Instance();
        EventManager* events = EventManager::Instance();
        // A loop has no end to schedule, so a reserved one keeps its channel until it is stopped
        // explicitly.
        if (!loop && timer && events) {
            timer->Tick();
            const double due = timer->RealTime() + PlayingMilliseconds(sample);
            events->Schedule(std::make_unique<SoundStopEvent>(channel), TimerSpec{due, 0.0, 1}, EventClock::Real);
        }
        // A one-shot whose stop cannot be scheduled is not reserved: it would keep its channel for
        // ever.
        if (loop || (timer && events)) m_audio.SetReserved(channel, true);
    }

    SoundChannel record;
    record.channel = channel;
    record.position = position ? *position : listener;
    record.velocity = velocity ? *velocity : FromAudio(listenerVelocity);
    // A negative volume asks for the default of 128, 0 stays silent, and 300 is cut to 255.
    record.volume = volume < 0 ? 128 : std::min(volume, 255);
    record.owner = owner;
    record.callback = callback;

    // The record of an earlier sound on this channel index is stale: the mixer gave the channel
    // to this sound. Its handle stops and releases nothing of the new sound.
    const auto old = m_channels.find(ChannelIndex(channel));
    if (old != m_channels.end()) {
        m_audio.Stop(old->second.channel);
        m_audio.SetReserved(old->second.channel, false);
        m_channels.erase(old);
    }
    // emplace leaves an existing entry alone, so the stale record must have been erased by now or
    // the new one would be lost.
    m_channels.emplace(ChannelIndex(channel), record);

    const platform::audio::Vec3f p = ToAudio(record.position);
    const platform::audio::Vec3f v = ToAudio(record.velocity);
    m_audio.Set3DAttributes(channel, &p, &v);
    return channel;
}

// How long the sample plays from start to end: its length at the frequency it starts with (its
// own rate unless its defaults say otherwise).
double SoundManager::PlayingMilliseconds(platform::audio::SampleHandle sample) const
{
    platform::audio::SampleInfo info;
    if (!m_audio.GetSampleInfo(sample, info)) return 0.0;
    const int frequency = info.frequency > 0 ? info.frequency : info.rate;
    // 44100 frames at 22050 Hz give 2000 ms. The factor 1000.0 keeps the calculation in floating
    // point, and an unknown frequency gives 0, which makes the scheduled stop due at once.
    return frequency > 0 ? info.frames * 1000.0 / frequency : 0.0;
}

SoundChannel* SoundManager::RecordOf(int channel)
{
    // Without this check, -1 would be masked to index 255 and looked up like a real channel.
    if (channel < 0) return nullptr;
    const auto it = m_channels.find(ChannelIndex(channel));
    // A record answers only to its own handle, not to an older sound of the same channel index.
    if (it == m_channels.end() || it->second.channel != channel) return nullptr;
    return &it->second;
}

const SoundChannel* SoundManager::FindRecord(int channel) const
{
    // RecordOf changes nothing itself, so the cast only shares its lookup, and the result is const
    // again for the caller.
    return const_cast<SoundManager*>(this)->RecordOf(channel);
}

void SoundManager::UpdateSound(int channel, const Vector3* position, const Vector3* velocity, int frequency)
{
    SoundChannel* record = RecordOf(channel);
    if (!record) return;
    // Position and velocity wait in the record for the next Update, where a callback such as
    // SoundFollowEntity can still overwrite them. A frequency goes to the mixer at once, and 0
    // leaves it as it is.
    if (position) record->position = *position;
    if (velocity) record->velocity = *velocity;
    if (frequency != 0) m_audio.SetFrequency(channel, frequency);
}

void SoundManager::StopSound(int channel)
{
    // A second stop, or one with an outdated handle, ends here and cannot cut off the sound that
    // now has the channel.
    if (!RecordOf(channel)) return;
    m_audio.Stop(channel);
    m_audio.SetReserved(channel, false);
    m_channels.erase(ChannelIndex(channel));
}

void SoundManager::StopSoundsOf(const BEntity* owner)
{
    // Sounds without an owner hold null as well, so a null argument would otherwise stop all of
    // them.
    if (!owner) return;
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (it->second.owner != owner) {
            ++it;
            continue;
        }
        m_audio.Stop(it->second.channel);
        m_audio.SetReserved(it->second.channel, false);
        // erase invalidates the iterator it is given and returns the next one, so the loop
        // advances only through one of its two branches.
        it = m_channels.erase(it);
    }
}

void SoundManager::Update(const Vector3* listenerPosition, const Vector3* listenerVelocity, float forwardX,
                          float forwardY, float forwardZ, float topX, float topY, float topZ)
{
    // Without a position the listener keeps its last place and orientation; a position without a
    // velocity counts as standing still.
    if (listenerPosition) {
        const platform::audio::Vec3f p = ToAudio(*listenerPosition);
        const platform::audio::Vec3f v = listenerVelocity ? ToAudio(*listenerVelocity) : platform::audio::Vec3f{};
        m_audio.SetListener(&p, &v, platform::audio::Vec3f{forwardX, forwardY, forwardZ},
                            platform::audio::Vec3f{topX, topY, topZ});
    }
    // A callback may stop sounds; walk a copy of the indices and look each record up again.
    std::vector<int> indices;
    indices.reserve(m_channels.size());
    for (const auto& [index, record] : m_channels) indices.push_back(index);
    // A sound that a callback starts on a new index is not in the copy and waits for the next
    // Update.
    for (const int index : indices) {
        auto it = m_channels.find(index);
        if (it == m_channels.end()) continue;
        if (it->second.callback) {
            // Once s_ownerRemoved reports the owner as removed, the callback must not run, since
            // it may read the owner. The record drops both pointers, and the sound plays on where
            // it last was.
            if (it->second.owner && s_ownerRemoved && s_ownerRemoved(it->second.owner)) {
                it->second.owner = nullptr;
                it->second.callback = nullptr;
            } else {
                // The callback gets the stored record itself, so one that stops its own channel
                // must not touch the record afterwards.
                it->second.callback(it->second);
                it = m_channels.find(index);
                if (it == m_channels.end()) continue;
            }
        }
        const SoundChannel& record = it->second;
        const platform::audio::Vec3f p = ToAudio(record.position);
        const platform::audio::Vec3f v = ToAudio(record.velocity);
        m_audio.Set3DAttributes(record.channel, &p, &v);
        m_audio.SetVolume(record.channel, record.volume);
    }
    m_audio.Update();
}

void SoundManager::LoadMusic(const char* name)
{
    // The old music ends before the new name is looked at, so after a failure, or with a null
    // name, no music is loaded.
    if (m_musicStream) m_audio.CloseStream(m_musicStream);
    m_musicStream = 0;
    // Forgotten with its stream, so that SetMusicVolume does not change a channel that no longer
    // carries the music.
    m_musicChannel = -1;
    const std::string path = std::string(kSoundFolder) + (name ? name : "");
    std::string resolved;
    std::string reason;
    if (name && !ResolveSoundFile(name, resolved, reason))
        qlog::Printf("<SoundManager::LoadMusic>Refused %s: %s.\n", path.c_str(), reason.c_str());
    else if (name)
        m_musicStream = m_audio.OpenStream(resolved, true);
    if (!m_musicStream) {
        qlog::Write("<SoundManager::LoadMusic>Failed to load music stream.");
        qlog::Write(path);
        qlog::Write("\n");
    }
}

void SoundManager::PlayMusic()
{
    if (!m_musicStream) return;
    const int channel = m_audio.PlayStream(m_musicStream);
    if (channel < 0) return;
    m_audio.SetPriority(channel, 255);
    // Music has no SoundChannel record, so Update never sets its volume; only this line and
    // SetMusicVolume do.
    m_audio.SetVolume(channel, m_musicVolume);
    m_audio.SetReserved(channel, true);
    m_musicChannel = channel;
}

// Unlike Close, this leaves the audio system open, so sounds and music can be loaded again
// afterwards.
void SoundManager::UnloadAll()
{
    m_audio.UnreserveAll();
    // Everything is stopped before the samples and the stream that the channels play from are
    // freed.
    m_audio.StopAll();
    FreeSamples();
    if (m_musicStream) m_audio.CloseStream(m_musicStream);
    m_musicStream = 0;
    m_musicChannel = -1;
    // Every sound is stopped, and the owners of these records are about to be freed.
    m_channels.clear();
}

void SoundManager::FreeSamples()
{
    m_samples.clear();
}

void SoundManager::SetMusicVolume(int volume)
{
    m_musicVolume = Clamp255(volume);
    // With no music playing the value is only stored, and PlayMusic applies it when it starts.
    if (m_musicChannel >= 0) m_audio.SetVolume(m_musicChannel, m_musicVolume);
}

// This setter and the next two only store the value for later reading and for SaveOptions; a sound
// already playing keeps the volume in its record.
void SoundManager::SetVehicleVolume(int volume) { m_vehicleVolume = Clamp255(volume); }
void SoundManager::SetEffectsVolume(int volume) { m_effectsVolume = Clamp255(volume); }
void SoundManager::SetAmbientVolume(int volume) { m_ambientVolume = Clamp255(volume); }
