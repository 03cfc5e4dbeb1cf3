#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The mixer the game plays its sound through, over OpenAL Soft and libsndfile.
//
// Samples are loaded whole as 16-bit mono and played on a fixed set of 3D channels. A channel
// handle carries the channel's index in its low 8 bits and a generation count above them: every
// play on a channel makes a new handle, so a handle kept after its sound was replaced is stale
// and every call with it does nothing. A channel is free when it plays nothing and is not
// reserved; when none is free, a new sound takes the unreserved channel of the lowest priority
// not above its own (the oldest among equals).
//
// Music is streamed: a stream is decoded piece by piece and its buffers are refilled by the
// mixer's own service thread, so it keeps playing whatever the game does between frames.
//
// Positions are in the game's left-handed frame (x right, y up, z forward). Volume falls off
// with the inverse distance beyond a sample's minimum distance, scaled by the roll-off factor,
// and stops falling at its maximum distance.
//
// Without an output device the mixer still works, silently: it renders into nothing at the pace
// of the real clock, so sounds start, end and free their channels as they would be heard.
// Tests render the mix themselves through the loopback output.
//
// One mixer at a time: OpenAL's current context belongs to the process.
namespace platform::audio {

using ChannelHandle = int;      // -1: none
using SampleHandle = std::uint32_t;  // 0: none
using StreamHandle = std::uint32_t;  // 0: none

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// What a loaded sample plays with by default.
struct SampleInfo {
    std::uint32_t frames = 0;
    int rate = 0;
    bool loop = false;
    int frequency = 0;
    int volume = 255;
    int priority = 128;
    float minDistance = 1.0f;
    float maxDistance = 1e9f;
};

enum class Output {
    Device,    // the system's default output; silent when there is none
    Loopback,  // the caller renders the mix with Render
    Silent,    // no output, mixed at the pace of the real clock
};

constexpr int kMaxChannels = 256;

class AudioSystem {
public:
    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Before Init: the length of music each stream keeps decoded ahead, and the mixing period.
    void SetStreamBufferSize(int milliseconds);
    void SetMixBufferSize(int milliseconds);

    // False when not even a silent mixer could be made; every call then does nothing.
    bool Init(int mixRate, int channels, Output output = Output::Device);
    void Close();
    bool IsOpen() const;
    Output ActiveOutput() const;
    int MixRate() const;
    int ChannelCount() const;

    // Loopback output only: mixes frames of interleaved stereo floats. False otherwise.
    bool Render(float* interleavedStereo, int frames);

    // Samples (16-bit mono). Zero when the file cannot be loaded; the reason is in LastError.
    SampleHandle LoadSample(const std::string& path, bool loop);
    void FreeSample(SampleHandle sample);
    // Negative values leave a default as it is. Frequency in Hz, volume 0-255, priority 0-255.
    bool SetSampleDefaults(SampleHandle sample, int frequency, int volume, int pan, int priority);
    bool SetSampleMinMaxDistance(SampleHandle sample, float minDistance, float maxDistance);
    std::uint32_t SampleLength(SampleHandle sample) const;  // frames
    bool GetSampleInfo(SampleHandle sample, SampleInfo& info) const;
    const std::string& LastError() const;

    // Channels.
    ChannelHandle Play(SampleHandle sample);
    bool Stop(ChannelHandle channel);
    void StopAll();
    bool SetVolume(ChannelHandle channel, int volume);
    void SetAllVolumes(int volume);
    bool SetFrequency(ChannelHandle channel, int frequency);
    bool SetPriority(ChannelHandle channel, int priority);
    bool SetReserved(ChannelHandle channel, bool reserved);
    void UnreserveAll();
    bool Set3DAttributes(ChannelHandle channel, const Vec3f* position, const Vec3f* velocity);
    bool IsPlaying(ChannelHandle channel) const;
    bool IsReserved(ChannelHandle channel) const;
    bool IsCurrent(ChannelHandle channel) const;
    int GetVolume(ChannelHandle channel) const;  // -1 for a stale handle
    int GetFrequency(ChannelHandle channel) const;

    // The listener; null position or velocity leaves it as it is.
    void SetListener(const Vec3f* position, const Vec3f* velocity, const Vec3f& forward, const Vec3f& top);
    void GetListener(Vec3f& position, Vec3f& velocity) const;
    // Game units per metre (for the Doppler shift) and the roll-off scale.
    void SetDistanceFactor(float unitsPerMetre);
    void SetRolloffFactor(float rolloff);
    // Scales every channel, 0-255.
    void SetMasterVolume(int volume);
    // Once a frame; the changes above are applied as they are made.
    void Update();

    // Streams (16-bit stereo). Zero when the file cannot be opened.
    StreamHandle OpenStream(const std::string& path, bool loop);
    void CloseStream(StreamHandle stream);
    // Plays the stream from its start on a free channel; a stream that already plays keeps
    // its channel.
    ChannelHandle PlayStream(StreamHandle stream);
    bool StreamPlaying(StreamHandle stream) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::audio
