#pragma once

#include <string>
#include <vector>

// Writes sound files for the asset generator and the tests.
namespace platform::audio {

enum class SoundFileFormat {
    Wav16,      // RIFF WAVE, 16-bit PCM
    OggVorbis,
    Mp3,        // MPEG layer III
};

// Interleaved samples in -1..1 (clipped), channels 1 or 2. False, with a reason, on failure.
bool WriteSoundFile(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                    SoundFileFormat format, std::string& error);

}  // namespace platform::audio
