// The game started as a player starts it, on an X server of its own, and driven with the
// pointer and the keys through XTEST (xdotool): the main menu, single player, free mode, the
// level chooser and back, with a picture of each screen saved under build/screenshots/, and the
// main menu's quit ending the game with code 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/PlayedGame.h"

using namespace std::chrono_literals;
using testsupport::PlayedGame;
using testsupport::Region;
using testsupport::Share;
using testsupport::WindowPicture;
namespace fs = std::filesystem;

namespace {

bool Yellow(uint32_t c)
{
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return r > 200 && g > 100 && b < 100;
}

bool White(uint32_t c)
{
    return ((c >> 16) & 255) > 235 && ((c >> 8) & 255) > 235 && (c & 255) > 235;
}

// A heading's place on every screen but the main menu.
constexpr Region kHeading{160, 56, 480, 86};

class MenuProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_play.Started()) << "the game did not start\n" << m_play.Stderr(); }

    void MoveTo(int x, int y) { m_play.MoveTo(x, y); }
    void ClickAt(int x, int y) { m_play.ClickAt(x, y); }
    void Key(const char* key) { m_play.Key(key); }
    WindowPicture Capture() { return m_play.Capture(); }
    WindowPicture Shot(const char* name, const std::function<bool(const WindowPicture&)>& ready) { return m_play.Shot(name, ready); }
    static bool IsMainMenu(const WindowPicture& p) { return testsupport::ShowsMainMenu(p); }
    static bool HasHeading(const WindowPicture& p)
    {
        return !IsMainMenu(p) && Share(p, kHeading, [](uint32_t c) { return (c & 255) > 150 && ((c >> 16) & 255) > 220; }) > 0.05;
    }

    PlayedGame m_play;
};

TEST_F(MenuProcess, APlayerClicksThroughTheMenusAndQuits)
{
    Shot("menu_main.png", IsMainMenu);

    // The pointer lights the plate it is on.
    MoveTo(320, 220);
    Shot("menu_main_hover.png", [](const WindowPicture& p) { return Share(p, {212, 208, 428, 232}, White) > 0.5; });

    ClickAt(320, 182);  // single player
    const WindowPicture single = Shot("menu_single.png", HasHeading);

    ClickAt(208, 186);  // free mode
    const WindowPicture freeMode = Shot("menu_freemode.png", [&](const WindowPicture& p) {
        return HasHeading(p) && Share(p, kHeading, [&](uint32_t) { return true; }) > 0 && p.argb != single.argb;
    });
    // The chosen level shows in hazard yellow beside its caption.
    EXPECT_GT(Share(freeMode, {200, 153, 260, 169}, Yellow), 0.01);

    ClickAt(432, 160);  // the level chooser
    Shot("menu_level_chooser_open.png", [&](const WindowPicture& p) { return HasHeading(p) && p.argb != freeMode.argb; });
    ClickAt(300, 146);  // its first row
    const WindowPicture chooser = Shot("menu_level_chooser.png", [](const WindowPicture& p) {
        // The chosen row is marked in blue.
        return Share(p, {204, 138, 420, 152}, [](uint32_t c) { return (c & 255) > 150 && ((c >> 16) & 255) < 120; }) > 0.3;
    });

    ClickAt(320, 386);  // done: back to free mode
    Shot("menu_freemode_again.png", [&](const WindowPicture& p) { return p.argb != chooser.argb && HasHeading(p); });
    Key("Escape");  // free mode's back plate answers Escape
    Shot("menu_single_again.png", [&](const WindowPicture& p) { return HasHeading(p) && p.argb != freeMode.argb; });
    ClickAt(208, 252);  // career
    const WindowPicture career = Shot("menu_career.png", [&](const WindowPicture& p) { return HasHeading(p) && p.argb != freeMode.argb; });
    ClickAt(320, 398);  // back
    Shot("menu_single_third.png", [&](const WindowPicture& p) { return HasHeading(p) && p.argb != career.argb; });
    ClickAt(320, 354);  // back
    Shot("menu_main_again.png", IsMainMenu);

    ClickAt(320, 220);  // multiplayer
    const WindowPicture network = Shot("menu_network.png", HasHeading);
    ClickAt(320, 290);  // host
    Shot("menu_deathmatch.png", [&](const WindowPicture& p) { return HasHeading(p) && p.argb != network.argb; });
    Key("Escape");
    Shot("menu_network_again.png", [&](const WindowPicture& p) { return HasHeading(p); });
    Key("Escape");
    Shot("menu_main_third.png", IsMainMenu);

    ClickAt(320, 410);  // quit
    const auto code = m_play.Process().Wait(15s);
    ASSERT_TRUE(code.has_value()) << "the game did not end";
    EXPECT_EQ(*code, 0);
    const std::string log = m_play.Log();
    EXPECT_EQ(log.find("Failed to load form"), std::string::npos) << log;
    EXPECT_EQ(log.find("has no control"), std::string::npos) << log;
}

}  // namespace
