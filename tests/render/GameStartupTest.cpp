// The game as a player starts it: its graphics come up with every shipped effect.
#include <gtest/gtest.h>

#include <string>

#include "support/GameProcess.h"
#include "support/PrivateDisplay.h"

using namespace std::chrono_literals;
using testsupport::GameProcess;
using testsupport::PrivateDisplay;
using testsupport::RunDirectory;

TEST(GameGraphicsProcess, StartsWithoutAnyEffectErrorAndClosesCleanly)
{
    // A display of its own, so the keys reach this game and no other test's window.
    PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb could not start";
    RunDirectory dir;
    GameProcess game(dir, {}, {display.EnvEntry()});
    const std::string id = display.WaitForWindow(game.Pid(), "Qor", 10s);
    ASSERT_FALSE(id.empty()) << "no window titled Qor appeared\n" << game.Stderr();
    // A moment of menu frames, then Alt+F4.
    EXPECT_FALSE(game.Wait(1s).has_value()) << game.Stderr();
    display.Run("xdotool mousemove --window " + id + " 20 20");
    display.Run("xdotool key alt+F4");
    auto code = game.Wait(20s);
    ASSERT_TRUE(code.has_value()) << "the game did not close";
    EXPECT_EQ(*code, 0) << game.Stderr();

    const std::string log = dir.ReadFile("qorout.txt");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("ShadingManager"), std::string::npos) << log;
    EXPECT_EQ(log.find(".fx("), std::string::npos) << log;
    EXPECT_EQ(log.find("Direct3D"), std::string::npos) << log;
}
