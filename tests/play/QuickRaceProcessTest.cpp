// A quick race as a player plays it: the main menu's QUICK RACE onto "test" against the three
// computer drivers, the help read and closed, the countdown, driving with the HUD, the help again
// on F1, the pause menu on Escape and its QUIT TO MENU, and the results over the free-mode menus.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/PlayedGame.h"

using namespace std::chrono_literals;
using testsupport::PlayedGame;
using testsupport::Share;
using testsupport::WindowPicture;

namespace {

bool Changed(const WindowPicture& a, const WindowPicture& b)
{
    return a.Ok() && b.Ok() && a.argb != b.argb;
}

// The sky over the level: a race is on screen.
bool SkyAbove(const WindowPicture& p)
{
    return Share(p, {0, 0, 640, 40}, [](uint32_t c) { return (c & 255) > 150 && ((c >> 16) & 255) < 200; }) > 0.3;
}

TEST(QuickRaceProcess, APlayerRacesPausesQuitsAndSeesTheResults)
{
    PlayedGame play;
    ASSERT_TRUE(play.Started()) << play.Stderr();
    const WindowPicture menu = play.Shot("play_menu.png", [](const WindowPicture& p) { return p.Ok(); });
    play.ClickAt(320, 258);  // QUICK RACE
    ASSERT_TRUE(play.WaitForLog("LevelManager::Loading level \"Test_Big\"", 20s)) << play.Log();
    // The help comes first; the clock waits for it.
    play.Shot("play_help.png", [&](const WindowPicture& p) { return Changed(p, menu); }, 20s);
    play.Key("Return");
    std::this_thread::sleep_for(2500ms);  // the countdown
    play.Xdo("keydown w");
    std::this_thread::sleep_for(2500ms);
    const WindowPicture racing = play.Shot("play_race.png", SkyAbove, 10s);
    play.Xdo("keyup w");

    play.Key("F1");
    play.Shot("play_f1_help.png", [&](const WindowPicture& p) { return Changed(p, racing); });
    play.Key("Return");
    play.Key("Escape");
    const WindowPicture paused = play.Shot("play_pause.png", [&](const WindowPicture& p) {
        return Share(p, {208, 274, 432, 298}, [](uint32_t c) { return ((c >> 16) & 255) > 120; }) > 0.3;
    });
    play.ClickAt(320, 286);  // QUIT TO MENU
    play.Shot("play_results.png", [&](const WindowPicture& p) { return Changed(p, paused) && !SkyAbove(p); }, 20s);
    const std::string log = play.Log();
    EXPECT_EQ(log.find("cannot start"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load form"), std::string::npos) << log;
}

}  // namespace
