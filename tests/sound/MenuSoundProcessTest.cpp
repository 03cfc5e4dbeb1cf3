// The menus' sound as the game starts them: the list, every sample in it and the music load.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "support/GameProcess.h"
#include "support/PrivateDisplay.h"

using namespace std::chrono_literals;
using testsupport::GameProcess;
using testsupport::PrivateDisplay;
using testsupport::RunDirectory;

namespace {

TEST(SoundProcess, TheMenusLoadTheirSoundsAndPlayTheirMusic)
{
    // A display of its own: the game warps the pointer and takes the focus.
    PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb could not start";
    RunDirectory dir;
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "data" / "Sounds" / "Menu" / "MenuMusic.mp3"))
        << "the staged data has no menu music: the asset generator must make the sounds";
    GameProcess game(dir, {}, {display.EnvEntry()});
    ASSERT_FALSE(display.WaitForWindow(game.Pid(), "Qor", 10s).empty()) << game.Stderr();
    std::this_thread::sleep_for(500ms);
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.Wait(20s).has_value());
    const std::string log = dir.ReadFile("qorout.txt");
    EXPECT_NE(log.find("<SoundManager::Initialize> "), std::string::npos) << log;
    EXPECT_NE(log.find("<SoundManager::LoadSounds>end of file.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load"), log.find("Failed to load Sound Options")) << log;
    EXPECT_EQ(log.find("<SoundManager::LoadMusic>"), std::string::npos) << log;
}

}  // namespace
