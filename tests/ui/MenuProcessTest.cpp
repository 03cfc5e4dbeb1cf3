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

#include "support/GameProcess.h"
#include "support/PrivateDisplay.h"
#include "support/WindowCapture.h"

using namespace std::chrono_literals;
using testsupport::GameProcess;
using testsupport::PrivateDisplay;
using testsupport::RunDirectory;
using testsupport::WindowPicture;
namespace fs = std::filesystem;

namespace {

struct Region {
    int left, top, right, bottom;  // interface units: the window is 640 by 480 pixels
};

// The share of the region's pixels that pass the test.
double Share(const WindowPicture& p, const Region& r, const std::function<bool(uint32_t)>& test)
{
    int n = 0, all = 0;
    for (int y = r.top; y < r.bottom && y < p.height; ++y)
        for (int x = r.left; x < r.right && x < p.width; ++x, ++all)
            if (test(p.At(x, y))) ++n;
    return all ? double(n) / all : 0.0;
}

bool Yellow(uint32_t c)
{
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return r > 200 && g > 100 && b < 100;
}

bool White(uint32_t c)
{
    return ((c >> 16) & 255) > 235 && ((c >> 8) & 255) > 235 && (c & 255) > 235;
}

// The main menu's title, and a heading's place on every other screen.
constexpr Region kTitle{176, 26, 464, 116};
constexpr Region kHeading{160, 56, 480, 86};

class MenuProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_display.Ready()) << "Xvfb could not start";
        m_game = std::make_unique<GameProcess>(m_dir, std::vector<std::string>{}, std::vector<std::string>{m_display.EnvEntry()});
        m_window = m_display.WaitForWindow(m_game->Pid(), "Qor", 15s);
        ASSERT_FALSE(m_window.empty()) << m_game->Stderr();
    }
    void TearDown() override
    {
        if (m_game && !m_game->Wait(0ms)) {
            m_game->Signal(SIGTERM);
            m_game->Wait(20s);
        }
    }

    void Xdo(const std::string& args) { m_display.Run("xdotool " + args); }
    void MoveTo(int x, int y)
    {
        Xdo("mousemove --window " + m_window + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(200ms);
    }
    // A press and a release a few frames apart, as a hand makes them.
    void ClickAt(int x, int y)
    {
        MoveTo(x, y);
        Xdo("mousedown 1");
        std::this_thread::sleep_for(150ms);
        Xdo("mouseup 1");
        std::this_thread::sleep_for(400ms);
    }
    void Key(const char* key)
    {
        Xdo(std::string("keydown ") + key);
        std::this_thread::sleep_for(150ms);
        Xdo(std::string("keyup ") + key);
        std::this_thread::sleep_for(400ms);
    }
    WindowPicture Capture() { return testsupport::CaptureWindow(m_display.Name(), m_window); }
    // Waits for the window to show what the test expects, then saves it under the name.
    WindowPicture Shot(const char* name, const std::function<bool(const WindowPicture&)>& ready)
    {
        WindowPicture p;
        const auto end = std::chrono::steady_clock::now() + 10s;
        do {
            p = Capture();
            if (p.Ok() && ready(p)) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        const fs::path path = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / name;
        EXPECT_TRUE(testsupport::SavePicture(p, path.string())) << path;
        EXPECT_TRUE(p.Ok() && ready(p)) << name << " did not show in time";
        return p;
    }
    static bool IsMainMenu(const WindowPicture& p) { return Share(p, kTitle, Yellow) > 0.15; }
    static bool HasHeading(const WindowPicture& p)
    {
        return !IsMainMenu(p) && Share(p, kHeading, [](uint32_t c) { return (c & 255) > 150 && ((c >> 16) & 255) > 220; }) > 0.05;
    }

    RunDirectory m_dir;
    PrivateDisplay m_display;
    std::unique_ptr<GameProcess> m_game;
    std::string m_window;
};

TEST_F(MenuProcess, APlayerClicksThroughTheMenusAndQuits)
{
    Shot("menu_main.png", IsMainMenu);

    // The pointer lights the plate it is on.
    MoveTo(320, 220);
    Shot("menu_main_hover.png", [](const WindowPicture& p) { return Share(p, {212, 208, 428, 232}, White) > 0.5; });

    // A mode that is not there yet leaves the menu as it was.
    ClickAt(320, 258);
    EXPECT_TRUE(IsMainMenu(Capture()));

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
    const auto code = m_game->Wait(15s);
    ASSERT_TRUE(code.has_value()) << "the game did not end";
    EXPECT_EQ(*code, 0);
    const std::string log = m_dir.ReadFile("qorout.txt");
    EXPECT_NE(log.find("{MainMenuForm} The quick race is not available yet.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load form"), std::string::npos) << log;
    EXPECT_EQ(log.find("has no control"), std::string::npos) << log;
}

}  // namespace
