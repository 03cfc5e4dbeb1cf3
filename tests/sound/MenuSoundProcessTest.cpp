// The menus' sound as the game starts them: the list, every sample in it and the music load.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/GameProcess.h"
#include "support/PrivateDisplay.h"

using namespace std::chrono_literals;
using testsupport::GameProcess;
using testsupport::PrivateDisplay;
using testsupport::RunDirectory;

namespace {

// Every line of the log that tells of a file that failed to load; the missing sound options of
// a fresh run directory are not a failure.
std::vector<std::string> FailedLoads(const std::string& log)
{
    std::vector<std::string> failed;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Failed to load") != std::string::npos &&
            line.find("Failed to load Sound Options") == std::string::npos)
            failed.push_back(line);
    return failed;
}

// Starts the game in the run directory, lets the menu come up and ends it; returns the log.
std::string RunMenus(const RunDirectory& dir)
{
    // A display of its own: the game warps the pointer and takes the focus.
    PrivateDisplay display;
    EXPECT_TRUE(display.Ready()) << "Xvfb could not start";
    if (!display.Ready()) return {};
    GameProcess game(dir, {}, {display.EnvEntry()});
    EXPECT_FALSE(display.WaitForWindow(game.Pid(), "Qor", 10s).empty()) << game.Stderr();
    std::this_thread::sleep_for(500ms);
    game.Signal(SIGTERM);
    EXPECT_TRUE(game.Wait(20s).has_value());
    return dir.ReadFile("qorout.txt");
}

TEST(SoundProcess, TheMenusLoadTheirSoundsAndPlayTheirMusic)
{
    RunDirectory dir;
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "data" / "Sounds" / "Menu" / "MenuMusic.mp3"))
        << "the staged data has no menu music: the asset generator must make the sounds";
    const std::string log = RunMenus(dir);
    EXPECT_NE(log.find("<SoundManager::Initialize> "), std::string::npos) << log;
    EXPECT_NE(log.find("<SoundManager::LoadSounds>end of file.\n"), std::string::npos) << log;
    EXPECT_EQ(FailedLoads(log), std::vector<std::string>{}) << log;
    EXPECT_EQ(log.find("<SoundManager::LoadMusic>"), std::string::npos) << log;
}

TEST(SoundProcess, AMenuSampleThatFailsIsLoggedAndTheRestLoads)
{
    RunDirectory dir;
    const auto click = dir.Path() / "data" / "Sounds" / "Menu" / "MenuClick.wav";
    ASSERT_TRUE(std::filesystem::exists(click));
    std::ofstream(click, std::ios::binary | std::ios::trunc) << "not a sound";
    const std::string log = RunMenus(dir);
    const std::vector<std::string> failed = FailedLoads(log);
    ASSERT_EQ(failed.size(), 1u) << log;
    EXPECT_NE(failed[0].find("MenuClick.wav"), std::string::npos) << failed[0];
    EXPECT_NE(log.find("<SoundManager::LoadSounds>end of file.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("<SoundManager::LoadMusic>"), std::string::npos) << log;
}

}  // namespace
