/*
 * Decodes sound files through libsndfile into 16-bit samples along two paths. One opens, reads and
 * closes a file within a single call and averages its channels to mono; the other keeps the file
 * open in an object and hands out stereo pieces until a read returns 0, after which a rewind
 * starts it again. Both read floats, convert them with the same helper, and check the channel
 * count and rate before the first read.
 */
#include "platform/audio/SoundFileReader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Scales by 32767 on both sides of zero, so -1 gives -32767 and 0.5 gives 16384 (16383.5 rounded
// away from zero). The clamp comes first because a float outside the 16-bit range has no defined
// conversion.
std::int16_t ToPcm16(float value)
{
    if (!(value == value)) return 0;  // NaN from a damaged file
    const float scaled = std::round(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    return static_cast<std::int16_t>(scaled);
}

bool PlausibleFormat(const SF_INFO& info, std::string& error)
{
    if (info.channels < 1 || info.channels > 8) {
        error = "unsupported channel count " + std::to_string(info.channels);
        return false;
    }
    if (info.samplerate < 1000 || info.samplerate > 384000) {
        error = "unsupported sample rate " + std::to_string(info.samplerate);
        return false;
    }
    return true;
}

}  // namespace

bool ReadMonoSamples(const std::string& path, std::vector<std::int16_t>& samples, int& rate, std::string& error)
{
    samples.clear();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = sf_strerror(nullptr);
        return false;
    }
    bool ok = PlausibleFormat(info, error);
    // Tested before the reserve below, which would otherwise take its size from whatever the file
    // claims.
    if (ok && info.frames > kMaxSampleFrames) {
        error = "too long (" + std::to_string(info.frames) + " frames)";
        ok = false;
    }
    if (ok) {
        // Some decoders do not know their length in advance; read in pieces until the end.
        const std::size_t channels = static_cast<std::size_t>(info.channels);
        std::vector<float> block(4096 * channels);
        samples.reserve(info.frames > 0 ? static_cast<std::size_t>(info.frames) : 0);
        for (;;) {
            const sf_count_t got = sf_readf_float(file, block.data(), 4096);
            if (got <= 0) break;
            for (sf_count_t f = 0; f < got; ++f) {
                float sum = 0.0f;
                for (std::size_t c = 0; c < channels; ++c) sum += block[static_cast<std::size_t>(f) * channels + c];
                samples.push_back(ToPcm16(sum / static_cast<float>(channels)));
            }
            // The claimed length may be missing or too small, so the limit is applied again to
            // what was really decoded, once per block.
            if (static_cast<std::int64_t>(samples.size()) > kMaxSampleFrames) {
                error = "too long";
                ok = false;
                break;
            }
        }
        if (ok && samples.empty()) {
            error = "no samples";
            ok = false;
        }
    }
    sf_close(file);
    rate = info.samplerate;
    if (!ok) samples.clear();
    return ok;
}

std::unique_ptr<SoundFileReader> SoundFileReader::Open(const std::string& path, std::string& error)
{
    std::unique_ptr<SoundFileReader> reader(new SoundFileReader());
    reader->m_path = path;
    if (!reader->OpenFile()) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    SF_INFO info{};
    info.channels = reader->m_channels;
    info.samplerate = reader->m_rate;
    // Returning here destroys the reader, which closes the file.
    if (!PlausibleFormat(info, error)) return nullptr;
    return reader;
}

bool SoundFileReader::OpenFile()
{
    SF_INFO info{};
    SNDFILE* file = sf_open(m_path.c_str(), SFM_READ, &info);
    if (!file) return false;
    m_file = file;
    m_rate = info.samplerate;
    m_channels = info.channels;
    m_frames = info.frames;
    return true;
}

SoundFileReader::~SoundFileReader()
{
    if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
}

std::size_t SoundFileReader::ReadStereo(std::int16_t* out, std::size_t frames)
{
    if (!m_file || m_channels < 1) return 0;
    const std::size_t channels = static_cast<std::size_t>(m_channels);
    // The scratch buffer holds the file's own channel count, while out needs room for 2 * frames
    // values.
    m_scratch.resize(frames * channels);
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(m_file), m_scratch.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    for (sf_count_t f = 0; f < got; ++f) {
        const float* in = &m_scratch[static_cast<std::size_t>(f) * channels];
        out[2 * f] = ToPcm16(in[0]);
        out[2 * f + 1] = ToPcm16(channels > 1 ? in[1] : in[0]);
    }
    return static_cast<std::size_t>(got);
}

bool SoundFileReader::Rewind()
{
    if (m_file && sf_seek(static_cast<SNDFILE*>(m_file), 0, SEEK_SET) == 0) return true;
    if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
    // OpenFile leaves m_file alone when it fails, so without this the destructor would close the
    // same handle twice. After a failed reopening, ReadStereo returns 0.
    m_file = nullptr;
    OpenFile();
    return false;
}

}  // namespace platform::audio
