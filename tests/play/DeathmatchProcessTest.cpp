// A networked deathmatch as two players play it, each in a game of their own: one hosts from the
// multiplayer screens (a time limit of 20 seconds typed in), the other joins it by the host's
// address over UDP on 127.0.0.1, both play in the arena until "MATCH OVER", and both see the
// results over the multiplayer screens.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/PlayedGame.h"

using namespace std::chrono_literals;
using testsupport::PlayedGame;
using testsupport::Share;
using testsupport::WindowPicture;

namespace {

// The sky over the arena: a match is on screen.
bool InTheArena(const WindowPicture& p)
{
    return Share(p, {0, 0, 640, 40}, [](uint32_t c) {
        const int r = (c >> 16) & 255, b = c & 255;
        return r > 80 && b > 60;  // the arena's dusk sky, neither the menus' dark slate nor black
    }) > 0.5;
}

// The results panel's title row over the menus' wall.
bool ShowsResults(const WindowPicture& p)
{
    return !InTheArena(p) && Share(p, {250, 56, 390, 86}, [](uint32_t c) { return ((c >> 16) & 255) > 200; }) > 0.05;
}

TEST(DeathmatchProcess, OneHostsFromTheScreensAnotherJoinsAndBothPlayToTheResults)
{
    PlayedGame host;
    ASSERT_TRUE(host.Started()) << host.Stderr();
    PlayedGame client;
    ASSERT_TRUE(client.Started()) << client.Stderr();

    ASSERT_TRUE(host.WaitForMainMenu());
    ASSERT_TRUE(host.ClickAndWaitForChange(320, 220));  // MULTIPLAYER
    ASSERT_TRUE(host.ClickAndWaitForChange(320, 290));  // HOST
    host.ClickAt(356, 248);  // the time limit, "5:00"
    for (int i = 0; i < 6; ++i) host.Key("BackSpace");
    host.Xdo("type --delay 120 0:20");
    host.Shot("dm_host_rules.png", [](const WindowPicture& p) { return p.Ok(); });
    host.ClickAt(320, 331);  // START
    ASSERT_TRUE(host.WaitForLog("LevelManager::Loading level \"Arena\"", 30s)) << host.Log();

    ASSERT_TRUE(client.WaitForMainMenu());
    ASSERT_TRUE(client.ClickAndWaitForChange(320, 220));  // MULTIPLAYER
    client.ClickAt(320, 213);  // JOIN 127.0.0.1
    ASSERT_TRUE(client.WaitForLog("{ClientMessageProc} Connection successful.", 30s)) << client.Log();
    ASSERT_TRUE(client.WaitForLog("LevelManager::Loading level \"Arena\"", 30s)) << client.Log();
    client.Xdo("keydown w");
    std::this_thread::sleep_for(1500ms);
    client.Xdo("keyup w");
    client.Shot("dm_client.png", InTheArena, 20s);
    host.Shot("dm_host.png", InTheArena, 20s);

    // Twenty seconds of match, the banner's five, and the results on both sides.
    host.Shot("dm_host_results.png", ShowsResults, 90s);
    client.Shot("dm_client_results.png", ShowsResults, 60s);
    EXPECT_EQ(host.Log().find("cannot be played"), std::string::npos) << host.Log();
    EXPECT_EQ(client.Log().find("unknown entity type"), std::string::npos) << client.Log();
}

}  // namespace
