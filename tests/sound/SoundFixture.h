/*
 * Shared tools for the sound tests: a temporary working directory, a writer of sine tones, and
 * meters for the loopback mix. A test creates the directory first, because WriteTone takes paths
 * relative to it, then loads and plays the tones. RenderLevel and RenderPitch each pull fresh
 * frames from the mixer, so every call also moves playback on by the time it measures.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundFileWriter.h"
#include "support/GfxTestWindow.h"

namespace soundtest {

namespace fs = std::filesystem;

// A working directory of its own with "data/Sounds" and "data/config".
class TempWorkDir {
public:
    TempWorkDir()
    {
        fs::create_directories(m_dir / "data" / "Sounds");
        fs::create_directories(m_dir / "data" / "config");
        m_old = fs::current_path();
        fs::current_path(m_dir);
    }
    ~TempWorkDir()
    {
        // Runs before the members are destroyed, so the process has left the directory by the time
        // m_temp goes. The working directory belongs to the whole process, so nested objects must
        // end in reverse order.
        fs::current_path(m_old);
    }
    const fs::path& Path() const { return m_dir; }

private:
    testsupport::TempDir m_temp;
    fs::path m_dir = m_temp.Path();
    fs::path m_old;
};

// A sine tone file under the working directory.
inline void WriteTone(const std::string& relative, int frames, int rate, double hertz, float amplitude = 0.5f,
                      int channels = 1,
                      platform::audio::SoundFileFormat format = platform::audio::SoundFileFormat::Wav16)
{
    // A bare name such as "tone.wav" has no parent, and an empty path is no directory to create.
    if (fs::path(relative).has_parent_path()) fs::create_directories(fs::path(relative).parent_path());
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f) * channels + c] =
                amplitude * static_cast<float>(std::sin(2.0 * M_PI * hertz * f / rate));
    std::string error;
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(platform::audio::WriteSoundFile(relative, samples, channels, rate, format, error)) << error;
}

struct Level {
    double left = 0.0;
    double right = 0.0;
    // Root mean square over both sides: 0.3 on each gives 0.3, 0.3 on one side alone about 0.21.
    double Both() const { return std::sqrt((left * left + right * right) / 2.0); }
};

// Renders the loopback mix for a while and measures each side's RMS.
inline Level RenderLevel(platform::audio::AudioSystem& audio, int milliseconds)
{
    // At 44100 Hz, 200 ms are 8820 frames. The time must cover at least one frame, as the sums are
    // divided by this count.
    const int frames = audio.MixRate() * milliseconds / 1000;
    std::vector<float> mix(static_cast<std::size_t>(frames) * 2);
    EXPECT_TRUE(audio.Render(mix.data(), frames));
    double l = 0.0, r = 0.0;
    for (int f = 0; f < frames; ++f) {
        l += double(mix[2 * f]) * mix[2 * f];
        r += double(mix[2 * f + 1]) * mix[2 * f + 1];
    }
    return Level{std::sqrt(l / frames), std::sqrt(r / frames)};
}

// Rising zero crossings per second of the left side: the pitch of a pure tone.
inline double RenderPitch(platform::audio::AudioSystem& audio, int milliseconds)
{
    const int frames = audio.MixRate() * milliseconds / 1000;
    std::vector<float> mix(static_cast<std::size_t>(frames) * 2);
    EXPECT_TRUE(audio.Render(mix.data(), frames));
    int crossings = 0;
    // Going from below zero to zero or above counts once per cycle, even when a sample is exactly
    // zero. Over 500 ms one crossing is worth 2 Hz, so longer renders measure finer.
    for (int f = 1; f < frames; ++f)
        if (mix[2 * (f - 1)] < 0.0f && mix[2 * f] >= 0.0f) ++crossings;
    return crossings * 1000.0 / milliseconds;
}

// An RMS limit, not exact zero; a tone of WriteTone's default amplitude has about 0.35 in the
// file.
constexpr double kSilence = 1e-4;

}  // namespace soundtest
