// The game as a player starts it: a real process in a fresh run directory.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "support/GameProcess.h"
#include "support/PrivateDisplay.h"

using namespace std::chrono_literals;
using testsupport::GameProcess;
using testsupport::PrivateDisplay;
using testsupport::RunDirectory;

namespace {

// Twenty " -" pairs must run straight into the newline, so a shorter or longer rule fails. Callers
// use regex_search, so further log text may follow.
const std::regex kHeader(R"(^Qor \[RELEASE\] \d\d/\d\d/\d\d \d\d:\d\d:\d\d( -){20}\n)");

TEST(ApplicationProcess, StartupWithoutDisplayFailsWithErrorBoxTextAndCodeOne)
{
    RunDirectory dir;
    GameProcess game(dir, {"DISPLAY", "WAYLAND_DISPLAY"});
    // Wait gives an empty optional while the process is still running after the given time, so
    // "never exited" and "exited with a code" stay distinct.
    auto code = game.Wait(20s);
    ASSERT_TRUE(code.has_value()) << "the game did not give up without a display";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(game.Stderr().find("Qor - Error: Unknown error. Failed to start game."), std::string::npos)
        << game.Stderr();
    EXPECT_TRUE(std::regex_search(dir.ReadFile("qorout.txt"), kHeader)) << dir.ReadFile("qorout.txt");
}

TEST(ApplicationProcess, SecondRunLeavesOnlyItsOwnLog)
{
    RunDirectory dir;
    for (int run = 0; run < 2; ++run) {
        GameProcess game(dir, {"DISPLAY", "WAYLAND_DISPLAY"});
        ASSERT_TRUE(game.Wait(20s).has_value());
        if (run == 0) {
            // Appended only after the first run, so the second start has something old to get rid
            // of. The temporary stream closes at the end of the statement, which puts the text on
            // disk before the next process starts.
            std::ofstream(dir.Path() / "qorout.txt", std::ios::app) << "left over from the first run\n";
        }
    }
    const std::string log = dir.ReadFile("qorout.txt");
    EXPECT_EQ(log.find("left over"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, kHeader));
    // The search starts at index 1 to step over the header at index 0; a hit further on means the
    // second run appended to the log.
    EXPECT_EQ(log.find("Qor [", 1), std::string::npos) << "more than one header:\n" << log;
}

TEST(ApplicationProcess, WindowIsTitledQorWith640By480ClientAndAltF4EndsWithZero)
{
    // A display of its own, so the keys reach this game and no other test's window.
    PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb could not start";
    RunDirectory dir;
    GameProcess game(dir, {}, {display.EnvEntry()});
    const std::string id = display.WaitForWindow(game.Pid(), "Qor", 10s);
    ASSERT_FALSE(id.empty()) << "no window titled Qor appeared\n" << game.Stderr();

    auto geometry = display.Run("xdotool getwindowgeometry " + id);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_NE(geometry->find("Geometry: 640x480"), std::string::npos) << *geometry;

    // Another system key does nothing; Alt+F4 closes.
    display.Run("xdotool mousemove --window " + id + " 20 20");
    display.Run("xdotool key F10");
    display.Run("xdotool key alt+x");
    // The half second gives a wrong reaction time to show. The game must still be running here, or
    // the exit after Alt+F4 would prove nothing.
    EXPECT_FALSE(game.Wait(500ms).has_value()) << "a system key other than Alt+F4 ended the game";
    display.Run("xdotool key alt+F4");
    auto code = game.Wait(20s);
    ASSERT_TRUE(code.has_value()) << "Alt+F4 did not close the game";
    EXPECT_EQ(*code, 0) << game.Stderr();
}

TEST(ApplicationProcess, AGameThatDiesStillLeavesWhatItLogged)
{
    PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb could not start";
    RunDirectory dir;
    GameProcess game(dir, {}, {display.EnvEntry()});
    ASSERT_FALSE(display.WaitForWindow(game.Pid(), "Qor", 10s).empty()) << game.Stderr();
    // SIGKILL cannot be caught, so no destructor or exit handler gets to flush the log. The header
    // must already have reached the file by the time the window is up.
    game.Signal(SIGKILL);
    ASSERT_TRUE(game.Wait(10s).has_value());
    EXPECT_TRUE(std::regex_search(dir.ReadFile("qorout.txt"), kHeader)) << dir.ReadFile("qorout.txt");
}

}  // namespace
