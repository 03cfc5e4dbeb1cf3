#include "platform/audio/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>

namespace platform::audio {

bool WriteSoundFile(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                    SoundFileFormat format, std::string& error)
{
    if (channels < 1 || channels > 2 || rate <= 0 || interleaved.size() % static_cast<std::size_t>(channels) != 0) {
        error = "bad sound layout";
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    switch (format) {
    case SoundFileFormat::Wav16: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case SoundFileFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case SoundFileFormat::Mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = sf_strerror(nullptr);
        return false;
    }
    // Clipping here keeps the integer conversion from wrapping round.
    std::vector<float> clipped(interleaved.size());
    std::transform(interleaved.begin(), interleaved.end(), clipped.begin(),
                   [](float v) { return v == v ? std::clamp(v, -1.0f, 1.0f) : 0.0f; });
    // Written as floats: libsndfile 1.2.0's 16-bit stereo MP3 path copies half of each block and
    // encodes stack garbage for the rest.
    const sf_count_t frames = static_cast<sf_count_t>(clipped.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_float(file, clipped.data(), frames);
    const int closeResult = sf_close(file);
    if (written != frames || closeResult != 0) {
        error = "short write";
        return false;
    }
    return true;
}

}  // namespace platform::audio
