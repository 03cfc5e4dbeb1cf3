#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reads sound files (WAV, Ogg Vorbis, MP3 and whatever else libsndfile knows) as 16-bit signed
// samples: whole, mixed down to mono, for samples; or piece by piece as stereo, for streams.
namespace platform::audio {

// The longest sample accepted, in frames: ten minutes at 48 kHz. Anything larger is not a
// sound effect, and reading it whole would take the memory of the game.
constexpr std::int64_t kMaxSampleFrames = 48000LL * 600;

// The whole file as mono (channels averaged). False, with a reason, when it cannot be read.
bool ReadMonoSamples(const std::string& path, std::vector<std::int16_t>& samples, int& rate, std::string& error);

class SoundFileReader {
public:
    // Null, with a reason, when the file cannot be opened as sound.
    static std::unique_ptr<SoundFileReader> Open(const std::string& path, std::string& error);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    std::int64_t Frames() const { return m_frames; }

    // Up to frames stereo frames (a mono file is doubled, further channels are dropped). Returns
    // the frames read; 0 at the end.
    std::size_t ReadStereo(std::int16_t* out, std::size_t frames);

    // Back to the start. False when the file cannot seek (it is then opened again).
    bool Rewind();

private:
    SoundFileReader() = default;
    bool OpenFile();

    std::string m_path;
    void* m_file = nullptr;  // SNDFILE
    int m_rate = 0;
    int m_channels = 0;
    std::int64_t m_frames = 0;
    std::vector<float> m_scratch;
};

}  // namespace platform::audio
