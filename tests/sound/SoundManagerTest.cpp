/*
 * Plays sounds through a loopback output and measures the rendered level, so silence and loudness
 * are checked on what would be heard as well as on the manager's records. A test writes tone files
 * into a temporary work folder, starts a manager there, plays something, runs the frame update and
 * then renders. The update has to come before an effect is measured, because a new sound stays
 * silent until then; music is the exception. Where time matters, a replaced clock is moved by
 * hand, and the timer, the event queue and the manager are run in that order for each frame.
 */
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "SoundFixture.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "platform/Clock.h"
#include "sound/AmbientSoundEvent.h"
#include "sound/SoundStopEvent.h"
#include "support/FileSizeLimit.h"

using namespace soundtest;
using platform::audio::Output;

namespace {

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One second of tone: 22050 samples at 22050 per second. The blip below has 1100 samples,
        // about 50 ms, so a render of 200 ms outlasts it.
        WriteTone("data/Sounds/misc/tone.wav", 22050, 22050, 441.0);
        WriteTone("data/Sounds/misc/blip.wav", 1100, 22050, 441.0);
    }

    // Must run before Hear, which uses m_sound unchecked. Anything Initialize reads, such as the
    // options file, has to be on disk before this call. The check is an EXPECT because an ASSERT
    // returns no value and cannot be used in a function that returns a reference.
    SoundManager& Start()
    {
        m_sound = std::make_unique<SoundManager>();
        EXPECT_TRUE(m_sound->Initialize(44100, Output::Loopback));
        return *m_sound;
    }

    Level Hear(int milliseconds) { return RenderLevel(m_sound->GetAudio(), milliseconds); }

    // Declared before the manager, so it is destroyed after it and the folder outlives whatever
    // the manager still has open.
    TempWorkDir m_dir;
    std::unique_ptr<SoundManager> m_sound;
};

TEST_F(SoundManagerTest, OneShotsBeyondTheCutOffAreNotPlayedButLoopsAre)
{
    SoundManager& sound = Start();
    const Vector3 far{0.0f, 0.0f, 401.0f};
    // 401 units is past the cut-off, so a one-shot gets no channel at all and the call gives -1.
    EXPECT_EQ(sound.PlaySound("misc/tone.wav", &far, nullptr, 255, false, false, nullptr, nullptr), -1);
    sound.Update();
    EXPECT_LT(Hear(200).Both(), kSilence);

    // A loop at the same place is accepted and heard faintly. By the falloff that
    // ANearerSourceIsLouder checks, its gain is 1 / (1 + 0.058 * 400), about 0.041, so a sound at
    // the listener is some 24 times louder and the factor of 10 below leaves room.
    const int loop = sound.PlaySound("misc/tone.wav", &far, nullptr, 255, true, false, nullptr, nullptr);
    ASSERT_GE(loop, 0);
    sound.Update();
    const double heard = Hear(200).Both();
    EXPECT_GT(heard, 1e-3);
    // The loop would otherwise add to the level measured for the unplaced sound.
    sound.StopSound(loop);

    const int unplaced = sound.PlaySound("misc/tone.wav", nullptr, nullptr, 255, false, false, nullptr, nullptr);
    ASSERT_GE(unplaced, 0);
    sound.Update();
    EXPECT_GT(Hear(200).Both(), 10 * heard) << "without a position a sound plays at the listener";
}

TEST_F(SoundManagerTest, SoundsStartSilentUntilTheFrameUpdate)
{
    SoundManager& sound = Start();
    const int channel = sound.PlaySound("misc/tone.wav", nullptr, nullptr, 200, true, false, nullptr, nullptr);
    ASSERT_GE(channel, 0);
    // The channel already exists here, but the asked volume of 200 reaches it only with the update
    // below.
    EXPECT_LT(Hear(100).Both(), kSilence);
    sound.Update();
    EXPECT_GT(Hear(100).Both(), 0.05);
    EXPECT_EQ(sound.GetAudio().GetVolume(channel), 200);
}

TEST_F(SoundManagerTest, ANearerSourceIsLouder)
{
    SoundManager& sound = Start();
    // Gives the level of one looping tone at a distance along x from the listener. It stops the
    // tone before returning, so two calls never mix their sounds.
    auto levelAt = [&](float distance) {
        const Vector3 at{distance, 0.0f, 0.0f};
        const int channel = sound.PlaySound("misc/tone.wav", &at, nullptr, 255, true, false, nullptr, nullptr);
        sound.Update();
        // The first 50 ms are rendered and dropped, which keeps the start of the sound out of the
        // measurement.
        Hear(50);
        const double level = Hear(200).Both();
        sound.StopSound(channel);
        return level;
    };
    const double near = levelAt(10.0f);
    const double far = levelAt(100.0f);
    EXPECT_GT(near, far);
    // The gain follows 1 / (1 + 0.058 * (distance - 1)). For 100 and 10 units that gives 6.742 /
    // 1.522, a ratio of about 4.43, and the tolerance accepts 3.93 to 4.93.
    EXPECT_NEAR(near / far, (1.0 + 0.058 * 99.0) / (1.0 + 0.058 * 9.0), 0.5);

    // The listener moving towards the sound makes it louder too.
    const Vector3 at{100.0f, 0.0f, 0.0f};
    sound.PlaySound("misc/tone.wav", &at, nullptr, 255, true, false, nullptr, nullptr);
    // The source stays at 100 and the listener goes to 90, so the distance is 10 again and the
    // level has to match the first measurement within a tenth.
    const Vector3 listener{90.0f, 0.0f, 0.0f};
    sound.Update(&listener, nullptr, 0, 0, 1, 0, 1, 0);
    Hear(50);
    EXPECT_NEAR(Hear(200).Both(), near, near * 0.1);
}

// The length comes from the sample count and the file's own rate, not from the 44100 of the
// output: 22050 samples at 11025 per second take 2000 ms. The stop has to come from a clock that
// runs on while the game is paused.
TEST_F(SoundManagerTest, AReservedOneShotIsStoppedAfterItsLengthOnTheRealClock)
{
    // 22050 samples last one, two or half a second by the sample's own rate.
    struct Case {
        int rate;
        std::uint32_t milliseconds;
    };
    for (const Case c : {Case{22050, 1000}, Case{11025, 2000}, Case{44100, 500}}) {
        SCOPED_TRACE(c.rate);
        std::uint32_t now = 5000;
        // The source refers to the loop's local time, so it is set before the timer and the events
        // are built and taken back only after the inner block has destroyed them.
        platform::SetClockSource([&] { return now; });
        {
            Timer timer;
            EventManager events;
            timer.SetRunning(false);  // the game is paused
            WriteTone("data/Sounds/misc/long.wav", 22050, c.rate, 441.0);
            SoundManager& sound = Start();
            const int channel = sound.PlaySound("misc/long.wav", nullptr, nullptr, 255, false, true, nullptr, nullptr);
            ASSERT_GE(channel, 0);
            EXPECT_TRUE(sound.GetAudio().IsReserved(channel));
            // The order carries the stop through: the timer picks up the new time, the event queue
            // delivers what has become due, and the manager then updates its channels.
            auto frame = [&](std::uint32_t advance) {
                now += advance;
                timer.Update();
                events.Dispatch();
                sound.Update();
            };
            // One millisecond short of the length the reservation must still hold. The next step
            // of 2 ms ends one past it: for 1000 ms the clock reads 5999 and then 6001.
            frame(c.milliseconds - 1);
            EXPECT_NE(sound.FindRecord(channel), nullptr);
            EXPECT_TRUE(sound.GetAudio().IsReserved(channel));
            frame(2);
            EXPECT_EQ(sound.FindRecord(channel), nullptr);
            EXPECT_FALSE(sound.GetAudio().IsReserved(channel));
            EXPECT_FALSE(sound.GetAudio().IsPlaying(channel));
            // Silence shows that the channel itself was stopped, not just its record dropped.
            EXPECT_LT(Hear(100).Both(), kSilence);
            // Game time never moved, so the stop cannot have been timed by it.
            EXPECT_EQ(timer.GameTime(), 0.0);
            // The manager is a fixture member and would outlive the timer and event queue of this
            // block, so it is destroyed first.
            m_sound.reset();
        }
        platform::ResetClockSource();
    }
}

TEST_F(SoundManagerTest, MusicKeepsPlayingWithoutFrameUpdates)
{
    // Five seconds of music, longer than the three that are rendered, so this test does not depend
    // on looping.
    WriteTone("data/Sounds/Music/track.mp3", 44100 * 5, 44100, 220.0, 0.8f, 2,
              platform::audio::SoundFileFormat::Mp3);
    SoundManager& sound = Start();
    sound.LoadMusic("Music/track.mp3");
    sound.PlayMusic();
    ASSERT_GE(sound.GetMusicChannel(), 0);
    EXPECT_TRUE(sound.GetAudio().IsReserved(sound.GetMusicChannel()));
    EXPECT_EQ(sound.GetAudio().GetVolume(sound.GetMusicChannel()), 32);
    // Three seconds, more than the decoded-ahead buffers hold, rendered in pieces; no
    // SoundManager::Update call at all.
    for (int piece = 0; piece < 30; ++piece) {
        const double level = Hear(100).Both();
        ASSERT_GT(level, 0.01) << "music fell silent after " << piece * 100 << " ms";
        // Rendering runs faster than real time; the pause leaves other threads time to refill the
        // decoded-ahead buffers.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

TEST_F(SoundManagerTest, ShortMusicLoops)
{
    // Half a second of music against 2.5 seconds of rendering, so the track has to start over
    // several times without a silent piece.
    WriteTone("data/Sounds/Music/short.ogg", 44100 / 2, 44100, 220.0, 0.8f, 1,
              platform::audio::SoundFileFormat::OggVorbis);
    SoundManager& sound = Start();
    sound.SetMusicVolume(255);
    sound.LoadMusic("Music/short.ogg");
    sound.PlayMusic();
    for (int piece = 0; piece < 25; ++piece) {
        ASSERT_GT(Hear(100).Both(), 0.05) << "after " << piece * 100 << " ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

TEST_F(SoundManagerTest, MissingMusicIsLogged)
{
    std::ostringstream log;
    qlog::SetLogStream(&log);
    SoundManager& sound = Start();
    sound.LoadMusic("Music/none.mp3");
    sound.PlayMusic();
    // The log stream is a local, so the logger must let go of it before the test ends. The other
    // tests that capture the log do the same.
    qlog::SetLogStream(nullptr);
    // The logged path joins a backslash folder prefix to the name just as it was given, slash
    // included.
    EXPECT_NE(log.str().find("<SoundManager::LoadMusic>Failed to load music stream.data\\Sounds\\Music/none.mp3\n"),
              std::string::npos);
    EXPECT_EQ(sound.GetMusicChannel(), -1);
}

TEST_F(SoundManagerTest, StaleHandlesTouchNothingOfANewerSound)
{
    SoundManager& sound = Start();
    // A one-shot that ends by itself; its record stays.
    const int old = sound.PlaySound("misc/blip.wav", nullptr, nullptr, 255, false, false, nullptr, nullptr);
    ASSERT_GE(old, 0);
    sound.Update();
    Hear(200);
    EXPECT_FALSE(sound.GetAudio().IsPlaying(old));

    const int newer = sound.PlaySound("misc/tone.wav", nullptr, nullptr, 255, true, true, nullptr, nullptr);
    ASSERT_GE(newer, 0);
    // Handles share their low byte when they use the same channel and differ above it. That is
    // what lets a call with the old handle be told from one meant for the new sound.
    ASSERT_EQ(newer & 0xFF, old & 0xFF) << "the test needs the channel to be reused";
    EXPECT_TRUE(sound.GetAudio().IsReserved(newer)) << "replacing the old record must keep the new reservation";

    // Both calls carry the old handle. If only the channel were compared, the first would stop the
    // new tone and the second would move it to 300 and halve its rate of 22050.
    sound.StopSound(old);
    const Vector3 away{300.0f, 0.0f, 0.0f};
    sound.UpdateSound(old, &away, nullptr, 11025);
    EXPECT_NE(sound.FindRecord(newer), nullptr);
    EXPECT_TRUE(sound.GetAudio().IsReserved(newer));
    EXPECT_EQ(sound.FindRecord(newer)->position, Vector3{});
    EXPECT_EQ(sound.GetAudio().GetFrequency(newer), 22050);
    sound.Update();
    EXPECT_GT(Hear(100).Both(), 0.05);

    // A stop event of the old sound arriving late does the same nothing.
    SoundStopEvent(old).HandleEvent();
    EXPECT_TRUE(sound.GetAudio().IsPlaying(newer));
}

TEST_F(SoundManagerTest, OptionsAreClampedAndSaved)
{
    // The order is music, vehicle, effects, ambient. Initialize reads the file, and values outside
    // 0 to 255 go to the nearer end: 300 becomes 255 and -5 becomes 0.
    std::ofstream("data/config/sound.txt") << "300 -5 128 64";
    SoundManager& sound = Start();
    EXPECT_EQ(sound.GetMusicVolume(), 255);
    EXPECT_EQ(sound.GetVehicleVolume(), 0);
    EXPECT_EQ(sound.GetEffectsVolume(), 128);
    EXPECT_EQ(sound.GetAmbientVolume(), 64);
    sound.SetAmbientVolume(70);
    EXPECT_TRUE(sound.SaveOptions());
    std::ifstream in("data/config/sound.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The clamped values are written back, not the ones the file had.
    EXPECT_EQ(text.str(), "255 0 128 70");
}

TEST_F(SoundManagerTest, OptionsSavedWhenTheDiskIsFullLeaveTheOldFile)
{
    std::ofstream("data/config/sound.txt") << "1 2 3 4";
    // This manager is never initialized, so the old file is not read and the three volumes not set
    // here keep their defaults.
    SoundManager sound;
    sound.SetMusicVolume(200);
    {
        // The new text, "200 128 128 255", needs 15 bytes, so a limit of 4 cuts the write short.
        // The block ends the limit before the second save.
        testsupport::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(sound.SaveOptions());
    }
    EXPECT_EQ(testsupport::ReadWholeFile("data/config/sound.txt"), "1 2 3 4");
    // A failed save must not leave a partly written file beside the old one either.
    EXPECT_EQ(testsupport::OtherEntries("data/config", {"sound.txt"}), std::vector<std::string>{});
    EXPECT_TRUE(sound.SaveOptions());
    EXPECT_EQ(testsupport::ReadWholeFile("data/config/sound.txt"), "200 128 128 255");
}

TEST_F(SoundManagerTest, MalformedOrMissingOptionsKeepTheDefaults)
{
    // Values are taken all or none: in "1 2 x 4" the first two are readable, yet the music volume
    // stays at 32. The null entry stands for a missing file.
    for (const char* text : std::initializer_list<const char*>{"1 2 x 4", "1 2 3", "", nullptr}) {
        std::remove("data/config/sound.txt");
        if (text) std::ofstream("data/config/sound.txt") << text;
        SoundManager sound;
        // The result tells whether the file could be opened, not whether its values were usable.
        EXPECT_EQ(sound.LoadOptions(), text != nullptr);
        EXPECT_EQ(sound.GetMusicVolume(), 32);
        EXPECT_EQ(sound.GetVehicleVolume(), 128);
        EXPECT_EQ(sound.GetEffectsVolume(), 128);
        EXPECT_EQ(sound.GetAmbientVolume(), 255);
    }
}

TEST_F(SoundManagerTest, SoundListsGiveEachSampleItsDefaults)
{
    // The columns after the name are optional: priority, loop flag, then further values ending
    // with the minimum and maximum distance. Bad lines in the middle must not stop the ones after
    // them.
    std::ofstream("data/Sounds/List.txt")
        << "# comment line\n"
           "\n"
           "misc/tone.wav 200 1\n"
           "misc/blip.wav 10 0 255 5.5 80\n"
           "misc/missing.wav 128 0\n"
           "misc/" << std::string(60, 'x') << ".wav\n"
        << std::string(300, 'y') << "\n"
        << "misc/tone.wav\n";
    std::ostringstream log;
    qlog::SetLogStream(&log);
    SoundManager& sound = Start();
    sound.LoadSounds("List.txt");
    qlog::SetLogStream(nullptr);

    // Tone, blip and the repeated tone: a list adds a sample again even when the name is already
    // loaded, unlike PlaySound.
    ASSERT_EQ(sound.GetSamples().size(), 3u);
    platform::audio::SampleInfo info;
    ASSERT_TRUE(sound.GetAudio().GetSampleInfo(sound.GetSamples()[0]->GetSample(), info));
    EXPECT_TRUE(info.loop);
    EXPECT_EQ(info.priority, 200);
    // Samples are stored at volume 0, which fits sounds being silent until an update sets their
    // volume.
    EXPECT_EQ(info.volume, 0);
    EXPECT_FLOAT_EQ(info.minDistance, 1.0f);
    EXPECT_FLOAT_EQ(info.maxDistance, 1e9f);
    ASSERT_TRUE(sound.GetAudio().GetSampleInfo(sound.GetSamples()[1]->GetSample(), info));
    EXPECT_FALSE(info.loop);
    EXPECT_EQ(info.priority, 10);
    EXPECT_FLOAT_EQ(info.minDistance, 5.5f);
    EXPECT_FLOAT_EQ(info.maxDistance, 80.0f);
    EXPECT_EQ(sound.GetSamples()[0]->GetPath(), "data\\Sounds\\misc/tone.wav");
    EXPECT_NE(sound.FindSample("misc/blip.wav"), 0u);
    // Names are compared with regard to case, and 0 means not found.
    EXPECT_EQ(sound.FindSample("misc/Blip.wav"), 0u);
    EXPECT_NE(log.str().find("<SoundManager::LoadSounds>end of file.\n"), std::string::npos);
    EXPECT_NE(log.str().find("too long"), std::string::npos);
}

TEST_F(SoundManagerTest, AListWithoutAFinalLineEndLoadsItsLastLineQuietly)
{
    std::ofstream("data/Sounds/List.txt") << "misc/tone.wav 200 1";
    std::ostringstream log;
    qlog::SetLogStream(&log);
    SoundManager& sound = Start();
    sound.LoadSounds("List.txt");
    // A list that cannot be opened is logged and leaves the samples loaded before it in place.
    sound.LoadSounds("Missing.txt");
    qlog::SetLogStream(nullptr);
    EXPECT_EQ(sound.GetSamples().size(), 1u);
    EXPECT_EQ(log.str().find("end of file"), std::string::npos);
    EXPECT_NE(log.str().find("<SoundManager::LoadSounds>Failed to open the text file\n"), std::string::npos);
}

TEST_F(SoundManagerTest, SamplesLoadOnDemandUntilUnloadAll)
{
    SoundManager& sound = Start();
    EXPECT_EQ(sound.PlaySound("misc/nothing.wav", nullptr, nullptr, 255, false, false, nullptr, nullptr), -1);
    EXPECT_EQ(sound.PlaySound(nullptr, nullptr, nullptr, 255, false, false, nullptr, nullptr), -1);
    const int channel = sound.PlaySound("misc/tone.wav", nullptr, nullptr, -1, true, true, nullptr, nullptr);
    ASSERT_GE(channel, 0);
    // A volume of -1 is not stored as such; the record gets 128.
    EXPECT_EQ(sound.FindRecord(channel)->volume, 128);
    ASSERT_EQ(sound.GetSamples().size(), 1u);
    sound.PlaySound("misc/tone.wav", nullptr, nullptr, 255, true, false, nullptr, nullptr);
    EXPECT_EQ(sound.GetSamples().size(), 1u) << "a loaded sample is not loaded twice";

    WriteTone("data/Sounds/Music/track.ogg", 44100, 44100, 220.0, 0.5f, 2,
              platform::audio::SoundFileFormat::OggVorbis);
    sound.LoadMusic("Music/track.ogg");
    sound.PlayMusic();
    // Has to clear looping, reserved and music channels alike, and the update after it must cope
    // with having none.
    sound.UnloadAll();
    EXPECT_TRUE(sound.GetSamples().empty());
    EXPECT_TRUE(sound.GetChannels().empty());
    EXPECT_EQ(sound.GetMusicChannel(), -1);
    EXPECT_FALSE(sound.GetAudio().IsReserved(channel));
    sound.Update();
    EXPECT_LT(Hear(100).Both(), kSilence);
}

// Stands in for an entity: the callback moves the record, the removal test flags the owner.
struct FakeOwner {
    bool pendingRemoval = false;
};

TEST_F(SoundManagerTest, AFollowingSoundStaysWhereItWasWhenItsOwnerGoes)
{
    SoundManager& sound = Start();
    // Static, so its address stays valid for as long as a record could hold it. The flag is reset
    // because a repeated run in one process would find it still set.
    static FakeOwner owner;
    owner.pendingRemoval = false;
    auto* ownerPtr = reinterpret_cast<BEntity*>(&owner);
    SoundManager::SetOwnerRemovedTest(
        [](const BEntity* o) { return reinterpret_cast<const FakeOwner*>(o)->pendingRemoval; });
    const int channel = sound.PlaySound("misc/tone.wav", nullptr, nullptr, 255, true, true, ownerPtr,
                                        [](SoundChannel& record) { record.position.x += 1.0f; });
    sound.Update();
    sound.Update();
    // The callback runs once per update, so two updates move x from 0 to 2.
    EXPECT_FLOAT_EQ(sound.FindRecord(channel)->position.x, 2.0f);
    owner.pendingRemoval = true;
    // The owner is tested before the callback runs: x stays at 2, and the record then drops both
    // pointers while the sound plays on.
    sound.Update();
    sound.Update();
    const SoundChannel* record = sound.FindRecord(channel);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->position.x, 2.0f);
    EXPECT_EQ(record->owner, nullptr);
    EXPECT_EQ(record->callback, nullptr);
    EXPECT_TRUE(sound.GetAudio().IsPlaying(channel));
    // The test function is shared by all managers and would otherwise stay in force for later
    // tests.
    SoundManager::SetOwnerRemovedTest(nullptr);
}

TEST_F(SoundManagerTest, TheAmbienceChainsItself)
{
    // The index wraps over five samples, also below zero: 9 - 5 = 4 gives amb5, and -3 + 5 = 2
    // gives amb3.
    EXPECT_STREQ(AmbientSoundEvent::SampleFor(0), "Ambient/amb1.wav");
    EXPECT_STREQ(AmbientSoundEvent::SampleFor(1), "Ambient/amb2.wav");
    EXPECT_STREQ(AmbientSoundEvent::SampleFor(9), "Ambient/amb5.wav");
    EXPECT_STREQ(AmbientSoundEvent::SampleFor(-3), "Ambient/amb3.wav");

    for (int i = 1; i <= 5; ++i) WriteTone("data/Sounds/Ambient/amb" + std::to_string(i) + ".wav", 22050, 22050, 300.0);
    Timer timer;
    EventManager events;
    SoundManager& sound = Start();
    // Building the event already starts its sound, so a manager must be running by now. Index 3
    // plays amb4.
    AmbientSoundEvent first(3);
    EXPECT_EQ(first.tag, -1);
    ASSERT_GE(first.GetChannel(), 0);
    EXPECT_EQ(sound.GetSamples()[0]->GetPath(), "data\\Sounds\\Ambient/amb4.wav");
    // Handling it ends its own sound and queues one successor on the real clock, which keeps the
    // chain going.
    first.HandleEvent();
    EXPECT_EQ(sound.FindRecord(first.GetChannel()), nullptr);
    EXPECT_EQ(events.TimerCount(EventClock::Real), 1u);
    // Destroyed here because the timer and event queue are locals and would go before the
    // fixture's manager.
    m_sound.reset();
}

}  // namespace
