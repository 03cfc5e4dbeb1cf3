// The game as a player starts it: its graphics come up with every shipped effect.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/GameProcess.h"

using namespace std::chrono_literals;
using testsupport::GameProcess;
using testsupport::RunCommand;
using testsupport::RunDirectory;

TEST(GameGraphicsProcess, StartsWithoutAnyEffectErrorAndClosesCleanly)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    RunDirectory dir;
    GameProcess game(dir);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); ++i) {
        auto out = RunCommand("timeout 1 xdotool search --sync --onlyvisible --pid " + std::to_string(game.Pid()) +
                              " --name '^Qor$' 2>/dev/null | head -n 1");
        if (out && !out->empty()) id = out->substr(0, out->find('\n'));
        else std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(id.empty()) << "no window titled Qor appeared\n" << game.Stderr();
    // A moment of menu frames, then Alt+F4.
    EXPECT_FALSE(game.Wait(1s).has_value()) << game.Stderr();
    RunCommand("xdotool mousemove --window " + id + " 20 20");
    RunCommand("xdotool key --window " + id + " alt+F4");
    auto code = game.Wait(20s);
    ASSERT_TRUE(code.has_value()) << "the game did not close";
    EXPECT_EQ(*code, 0) << game.Stderr();

    const std::string log = dir.ReadFile("qorout.txt");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("ShadingManager"), std::string::npos) << log;
    EXPECT_EQ(log.find(".fx("), std::string::npos) << log;
    EXPECT_EQ(log.find("Direct3D"), std::string::npos) << log;
}
