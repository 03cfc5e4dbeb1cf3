// The bindings file as the game itself leaves it.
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

TEST(InputProcess, WithoutABindsFileTheGameWritesTheDefaultsAtExit)
{
    // A display of its own: the game warps the pointer and takes the focus.
    PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb could not start";
    RunDirectory dir;
    std::filesystem::remove(dir.Path() / "data" / "config" / "binds.txt");
    GameProcess game(dir, {}, {display.EnvEntry()});
    ASSERT_FALSE(display.WaitForWindow(game.Pid(), "Qor", 10s).empty()) << game.Stderr();
    game.Signal(SIGTERM);
    const auto code = game.Wait(20s);
    ASSERT_TRUE(code.has_value()) << "the game did not end";
    EXPECT_EQ(*code, 0) << game.Stderr();
    EXPECT_EQ(dir.ReadFile("data/config/binds.txt"),
              "1.000000 1.000000\n0\n17 0\n20 9\n30 2\n31 1\n32 3\n42 6\n46 10\n57 4\n200 11\n208 12\n256 5\n259 8\n"
              "260 7\n");
}

}  // namespace
