/*
 * Exercises AudioSystem without needing a sound card. The fixture writes tones into a temporary
 * working directory and opens the Loopback output; the tests then start channels, pull the mix
 * themselves through RenderLevel and RenderPitch, and judge it by loudness, side and pitch. Other
 * checks look only at handles: which channel a new sound gets, and what a stale handle can still
 * do. The last test opens the Silent output instead and watches a sound end in real time.
 */
#include "platform/audio/AudioSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "SoundFixture.h"

using namespace soundtest;
using platform::audio::AudioSystem;
using platform::audio::Output;
using platform::audio::Vec3f;

namespace {

class AudioSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 22050 Hz a 441 Hz wave is 50 frames long, so both files hold whole cycles (441 and
        // 22) and loop without a jump that would disturb the measured level or pitch.
        WriteTone("tone.wav", 22050, 22050, 441.0);
        WriteTone("short.wav", 1100, 22050, 441.0);
        ASSERT_TRUE(m_audio.Init(44100, 128, Output::Loopback));
        m_audio.SetRolloffFactor(0.058f);
    }

    platform::audio::SampleHandle Load(const char* name, bool loop)
    {
        const auto sample = m_audio.LoadSample(name, loop);
        EXPECT_NE(sample, 0u) << m_audio.LastError();
        return sample;
    }

    // Declared before m_audio, so the audio system is destroyed first, while its working directory
    // still exists.
    TempWorkDir m_dir;
    AudioSystem m_audio;
};

TEST_F(AudioSystemTest, HandlesCarryIndexAndGenerationSoStaleOnesDoNothing)
{
    const auto loop = Load("tone.wav", true);
    const int first = m_audio.Play(loop);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(m_audio.Stop(first));
    const int second = m_audio.Play(loop);
    ASSERT_GE(second, 0);
    // The low eight bits of a handle are the channel index; the bits above change on reuse, which
    // is how the calls below tell first from second.
    EXPECT_EQ(second & 0xFF, first & 0xFF) << "the freed channel is reused";
    EXPECT_NE(second, first);
    EXPECT_FALSE(m_audio.Stop(first));
    EXPECT_FALSE(m_audio.SetVolume(first, 0));
    EXPECT_FALSE(m_audio.SetReserved(first, true));
    EXPECT_TRUE(m_audio.IsPlaying(second));
    EXPECT_EQ(m_audio.GetVolume(second), 255);
    EXPECT_GT(RenderLevel(m_audio, 100).Both(), 0.05);
}

TEST_F(AudioSystemTest, PrioritiesAndReservationDecideWhoGetsAFullMixer)
{
    const auto low = Load("tone.wav", true);
    const auto high = Load("short.wav", true);
    m_audio.SetSampleDefaults(low, -1, -1, -1, 100);
    m_audio.SetSampleDefaults(high, -1, -1, -1, 200);
    std::vector<int> channels;
    for (int i = 0; i < m_audio.ChannelCount(); ++i) channels.push_back(m_audio.Play(low));
    ASSERT_EQ(m_audio.ChannelCount(), 128);
    EXPECT_GE(channels.back(), 0);
    m_audio.SetReserved(channels[0], true);

    // A sound of lower priority finds no room.
    m_audio.SetSampleDefaults(low, -1, -1, -1, 50);
    // All 128 channels are taken at priority 100, so a sound of 50 is refused with -1.
    EXPECT_EQ(m_audio.Play(low), -1);

    // A higher one takes the oldest unreserved channel of the lowest priority.
    const int stolen = m_audio.Play(high);
    ASSERT_GE(stolen, 0);
    // channels[0] is the oldest but reserved, so the next oldest, channels[1], gives way.
    EXPECT_EQ(stolen & 0xFF, channels[1] & 0xFF);
    EXPECT_TRUE(m_audio.IsPlaying(channels[0]));
    EXPECT_FALSE(m_audio.IsCurrent(channels[1]));

    // Reserved channels are never taken, whatever the priority.
    for (std::size_t i = 1; i < channels.size(); ++i) m_audio.SetPriority(channels[i], 255);
    // The handle in channels[1] went stale when its channel was taken, so the loop above cannot
    // raise this one; it needs its current handle.
    m_audio.SetPriority(stolen, 255);
    m_audio.SetSampleDefaults(high, -1, -1, -1, 255);
    const int again = m_audio.Play(high);
    // The reserved channel is now the only one left at 100, the lowest, so reservation has to
    // outweigh priority here. Whether the new sound finds a place is left open: -1 & 0xFF is 255,
    // beyond the 128 channels.
    EXPECT_NE(again & 0xFF, channels[0] & 0xFF);
    EXPECT_TRUE(m_audio.IsPlaying(channels[0]));
}

TEST_F(AudioSystemTest, LeftHandedPositionsPanToTheRightSide)
{
    const auto loop = Load("tone.wav", true);
    const int channel = m_audio.Play(loop);
    const Vec3f right{10.0f, 0.0f, 0.0f};
    m_audio.Set3DAttributes(channel, &right, nullptr);
    const Level level = RenderLevel(m_audio, 200);
    EXPECT_GT(level.right, 2.0 * level.left);

    // Turned round (facing -z), the same source is on the left.
    const Vec3f origin{};
    // With y up and the view along -z, +x lies to the left.
    m_audio.SetListener(&origin, &origin, Vec3f{0.0f, 0.0f, -1.0f}, Vec3f{0.0f, 1.0f, 0.0f});
    const Level turned = RenderLevel(m_audio, 200);
    EXPECT_GT(turned.left, 2.0 * turned.right);
}

TEST_F(AudioSystemTest, InverseDistanceRollOffStopsAtTheMaximumDistance)
{
    const auto loop = Load("tone.wav", true);
    m_audio.SetSampleMinMaxDistance(loop, 1.0f, 100.0f);
    const int channel = m_audio.Play(loop);
    // The source stays straight ahead, so only distance changes the level, not panning.
    auto levelAt = [&](float z) {
        const Vec3f p{0.0f, 0.0f, z};
        m_audio.Set3DAttributes(channel, &p, nullptr);
        RenderLevel(m_audio, 50);  // let the gain settle
        return RenderLevel(m_audio, 200).Both();
    };
    const double near = levelAt(1.0f);
    const double mid = levelAt(50.0f);
    const double far = levelAt(100.0f);
    const double beyond = levelAt(300.0f);
    // The expected gain is min / (min + rolloff * (distance - min)), with a minimum of 1 and the
    // factor from SetUp: about 0.26 at 50 and 0.15 at 100.
    EXPECT_NEAR(mid / near, 1.0 / (1.0 + 0.058 * 49.0), 0.05);
    EXPECT_NEAR(far / near, 1.0 / (1.0 + 0.058 * 99.0), 0.03);
    // Without the limit the gain at 300 would fall to about 0.05, far outside this tolerance.
    EXPECT_NEAR(beyond, far, far * 0.05);
}

TEST_F(AudioSystemTest, FrequencyChangesThePitch)
{
    const auto loop = Load("tone.wav", true);
    const int channel = m_audio.Play(loop);
    EXPECT_NEAR(RenderPitch(m_audio, 500), 441.0, 10.0);
    EXPECT_TRUE(m_audio.SetFrequency(channel, 44100));
    // Discards the first 50 ms after the change, so the measurement covers the new rate only.
    RenderPitch(m_audio, 50);
    EXPECT_NEAR(RenderPitch(m_audio, 500), 882.0, 15.0);
}

TEST_F(AudioSystemTest, FreeingASampleSilencesItsChannels)
{
    const auto loop = Load("tone.wav", true);
    const int channel = m_audio.Play(loop);
    m_audio.FreeSample(loop);
    EXPECT_FALSE(m_audio.IsPlaying(channel));
    EXPECT_LT(RenderLevel(m_audio, 100).Both(), kSilence);
    // The sample handle dies with the sample and cannot start a new channel.
    EXPECT_EQ(m_audio.Play(loop), -1);
}

TEST_F(AudioSystemTest, BadFilesAreRefused)
{
    std::ofstream("junk.wav") << "not a sound at all";
    EXPECT_EQ(m_audio.LoadSample("junk.wav", false), 0u);
    EXPECT_EQ(m_audio.LoadSample("missing.wav", false), 0u);
    EXPECT_EQ(m_audio.OpenStream("junk.wav", true), 0u);
}

TEST(AudioSystemSilent, MixesWithoutADeviceAtThePaceOfTheClock)
{
    TempWorkDir dir;
    WriteTone("short.wav", 2205, 22050, 441.0);  // 100 ms
    AudioSystem audio;
    ASSERT_TRUE(audio.Init(44100, 16, Output::Silent));
    EXPECT_EQ(audio.ActiveOutput(), Output::Silent);
    const auto sample = audio.LoadSample("short.wav", false);
    const int channel = audio.Play(sample);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(audio.IsPlaying(channel));
    const auto start = std::chrono::steady_clock::now();
    // The three-second bound turns a sound that never ends into a failed check instead of a hang.
    while (audio.IsPlaying(channel) && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(audio.IsPlaying(channel)) << "a one-shot must end without a device";
    // The file lasts 100 ms; the lower bound leaves slack for mixing ahead but catches a mixer
    // that runs as fast as it can.
    EXPECT_GE(took, std::chrono::milliseconds(60));
}

}  // namespace
