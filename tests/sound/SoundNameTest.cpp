// Names of sound lists, samples and music come from data files: they are refused when they leave
// the sounds folder or name anything but a plain file (a folder, a device, a pipe).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "SoundFixture.h"
#include "app/Log.h"
#include "sound/SoundManager.h"

using namespace soundtest;
using namespace std::chrono_literals;

namespace {

// Builds a sounds folder that holds one good sample beside names that must be refused. Each bad
// name leads to something that exists, so a refusal comes from the name check and not from a
// missing file.
class SoundNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTone("data/Sounds/misc/tone.wav", 2205, 22050, 441.0);
        // Good sound files, but outside the sounds folder.
        WriteTone("data/outside.wav", 2205, 22050, 441.0);
        // Lists a good sample, so the sample count would show it if this list were read in spite
        // of its place.
        std::ofstream("data/outside.txt") << "misc/tone.wav\n";
        // Opening a pipe for reading waits until a writer comes, so a load that opens before it
        // checks would hang.
        ASSERT_EQ(mkfifo("data/Sounds/pipe", 0600), 0);
        // A link inside the folder with a sound file's name, whose target is an endless device.
        // The check has to look at the target.
        fs::create_symlink("/dev/zero", "data/Sounds/zero.wav");
        ASSERT_TRUE(m_sound.Initialize(44100, platform::audio::Output::Loopback));
    }

    // Runs a load that must not wait on a pipe. Should it block, a writer opens the pipe to let
    // it go, and the case fails.
    std::string Logged(const std::function<void()>& load)
    {
        std::ostringstream log;
        qlog::SetLogStream(&log);
        // The load runs on its own thread so that this one can time it. The future's destructor
        // waits for the thread too, so a blocked load has to be released and not just abandoned.
        auto done = std::async(std::launch::async, load);
        if (done.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the load waited on the pipe";
            // With O_NONBLOCK this open fails instead of waiting when nobody is reading. If the
            // load is stuck, the open frees it, and the close gives it the end of the file.
            const int fd = open("data/Sounds/pipe", O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            done.wait();
        }
        // Reached only when the load is over, so the worker cannot write to the log after it is
        // detached.
        qlog::SetLogStream(nullptr);
        return log.str();
    }

    TempWorkDir m_dir;
    SoundManager m_sound;
};

// The second name starts in a folder that exists and climbs out from there; the third shows that a
// backslash counts as a separator as well.
const char* const kLeaving[] = {"../outside.wav", "misc/../../outside.wav", "..\\outside.wav"};
const char* const kNotAFile[] = {"pipe", "zero.wav", "misc"};

TEST_F(SoundNameTest, SamplesOutsideTheFolderOrNotFilesAreRefused)
{
    // The pointers carry no length, so the inner bound of 3 must match the size of both arrays.
    // Comparing the pointer with kLeaving further down picks the expected reason.
    for (const char* const* names : {kLeaving, kNotAFile}) {
        for (int i = 0; i < 3; ++i) {
            const char* name = names[i];
            SCOPED_TRACE(name);
            // Starts at a valid channel number, so the -1 expected below can only come from the
            // call.
            int channel = 0;
            const std::string log = Logged([&] {
                channel = m_sound.PlaySound(name, nullptr, nullptr, 255, false, false, nullptr, nullptr);
            });
            EXPECT_EQ(channel, -1);
            EXPECT_NE(log.find(names == kLeaving ? "leaves the sounds folder" : "is not a regular file"),
                      std::string::npos)
                << log;
        }
    }
    EXPECT_TRUE(m_sound.GetSamples().empty());
    // A good name still plays after the refusals, which rules out a broken setup as their cause.
    EXPECT_GE(m_sound.PlaySound("misc/tone.wav", nullptr, nullptr, 255, false, false, nullptr, nullptr), 0);
}

TEST_F(SoundNameTest, ListsAndListedSamplesOutsideTheFolderOrNotFilesAreRefused)
{
    struct Case {
        const char* list;
        const char* reason;
    };
    for (const Case c : {Case{"../outside.txt", "leaves the sounds folder"},
                         Case{"misc/../../outside.txt", "leaves the sounds folder"},
                         Case{"pipe", "is not a regular file"}, Case{"misc", "is not a regular file"}}) {
        SCOPED_TRACE(c.list);
        const std::string log = Logged([&] { m_sound.LoadSounds(c.list); });
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // A refused list also reports the same failure as one that cannot be opened.
        EXPECT_NE(log.find("<SoundManager::LoadSounds>Failed to open the text file\n"), std::string::npos) << log;
    }
    EXPECT_TRUE(m_sound.GetSamples().empty());

    // The three bad lines, with and without further columns, come first: they must be skipped one
    // by one and the good last line still loaded.
    std::ofstream("data/Sounds/List.txt") << "../outside.wav\npipe 128 1\nzero.wav\nmisc/tone.wav\n";
    const std::string log = Logged([&] { m_sound.LoadSounds("List.txt"); });
    ASSERT_EQ(m_sound.GetSamples().size(), 1u) << log;
    EXPECT_EQ(m_sound.GetSamples()[0]->GetPath(), "data\\Sounds\\misc/tone.wav");
}

TEST_F(SoundNameTest, MusicOutsideTheFolderOrNotAFileIsRefused)
{
    for (const char* const* names : {kLeaving, kNotAFile}) {
        for (int i = 0; i < 3; ++i) {
            const char* name = names[i];
            SCOPED_TRACE(name);
            const std::string log = Logged([&] {
                // Playing after the refused load must find no stream, so the music channel stays
                // at -1.
                m_sound.LoadMusic(name);
                m_sound.PlayMusic();
            });
            EXPECT_EQ(m_sound.GetMusicChannel(), -1);
            EXPECT_NE(log.find(names == kLeaving ? "leaves the sounds folder" : "is not a regular file"),
                      std::string::npos)
                << log;
            // The general failure message follows the reason and repeats the name unchanged,
            // backslashes and dots included.
            EXPECT_NE(log.find("<SoundManager::LoadMusic>Failed to load music stream.data\\Sounds\\" +
                               std::string(name) + "\n"),
                      std::string::npos)
                << log;
        }
    }
}

}  // namespace
