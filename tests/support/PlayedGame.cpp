/*
 * Drives a running game from outside: xdotool commands go in through the private display, and
 * pictures of the window and the log text come back. The constructor starts the game and finds its
 * window, and the input and capture calls then work on that window's id, so check Started() first.
 * The waiting methods poll about every 100 ms and look at least once, even with a zero timeout.
 */
#include "support/PlayedGame.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Right and bottom are exclusive and are cut to the picture, but left and top are not, so they
// must not be negative. A region with no pixels in the picture, as after a failed capture, gives
// 0.0 rather than a division by zero.
double Share(const WindowPicture& p, const Region& r, const std::function<bool(uint32_t)>& test)
{
    int n = 0, all = 0;
    for (int y = r.top; y < r.bottom && y < p.height; ++y)
        for (int x = r.left; x < r.right && x < p.width; ++x, ++all)
            if (test(p.At(x, y))) ++n;
    return all ? double(n) / all : 0.0;
}

bool ShowsMainMenu(const WindowPicture& p)
{
    // The region is 288 by 90, or 25920 pixels, so more than 3888 of them must be yellow.
    constexpr Region kTitle{176, 26, 464, 116};
    return Share(p, kTitle, [](uint32_t c) {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        return r > 200 && g > 100 && b < 100;
    }) > 0.15;
}

PlayedGame::PlayedGame(const std::vector<std::string>& extraEnv)
{
    // Without a display m_game stays null and m_window empty, so Process() must not be called.
    if (!m_display.Ready()) return;
    std::vector<std::string> env{m_display.EnvEntry()};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    m_game = std::make_unique<GameProcess>(m_dir, std::vector<std::string>{}, env);
    // A loaded machine can take a while to bring a game up; the wait is bounded all the same.
    m_window = m_display.WaitForWindow(m_game->Pid(), "Qor", 40s);
}

PlayedGame::~PlayedGame()
{
    // The game gets 20 seconds to end on SIGTERM. As m_game is declared after m_display, it is
    // also destroyed before the display it draws on.
    if (m_game && !m_game->Wait(0ms)) {
        m_game->Signal(SIGTERM);
        m_game->Wait(20s);
    }
}

void PlayedGame::Xdo(const std::string& args)
{
    m_display.Run("xdotool " + args);
}

void PlayedGame::MoveTo(int x, int y)
{
    Xdo("mousemove --window " + m_window + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(200ms);
}

void PlayedGame::ClickAt(int x, int y)
{
    MoveTo(x, y);
    Xdo("mousedown 1");
    std::this_thread::sleep_for(150ms);
    Xdo("mouseup 1");
    std::this_thread::sleep_for(400ms);
}

bool PlayedGame::WaitForMainMenu(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        const WindowPicture p = Capture();
        if (p.Ok() && ShowsMainMenu(p)) return true;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool PlayedGame::ClickAndWaitForChange(int x, int y, std::chrono::milliseconds timeout)
{
    // The pointer goes first and the button's hover light settles, so that only the click's own
    // screen counts as a change.
    MoveTo(x, y);
    std::this_thread::sleep_for(300ms);
    const WindowPicture before = Capture();
    ClickAt(x, y);
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        const WindowPicture now = Capture();
        // A failed capture or a changed window size is not taken as a change; if the first picture
        // failed, the call runs to its timeout.
        if (now.Ok() && before.Ok() && now.argb.size() == before.argb.size()) {
            size_t differing = 0;
            for (size_t i = 0; i < now.argb.size(); ++i) differing += now.argb[i] != before.argb[i];
            // More than 2% of the pixels must differ, which is over 6144 of the 307200 in a 640 by
            // 480 window, so small animations don't count.
            if (differing * 50 > now.argb.size()) return true;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void PlayedGame::Key(const std::string& key)
{
    Xdo("keydown " + key);
    std::this_thread::sleep_for(150ms);
    Xdo("keyup " + key);
    std::this_thread::sleep_for(400ms);
}

WindowPicture PlayedGame::Capture()
{
    return CaptureWindow(m_display.Name(), m_window);
}

WindowPicture PlayedGame::Shot(const std::string& name, const std::function<bool(const WindowPicture&)>& ready,
                               std::chrono::milliseconds timeout)
{
    WindowPicture p;
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        p = Capture();
        if (p.Ok() && ready(p)) break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    const fs::path path = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / name;
    // The last picture is saved even after a timeout, to show what was there instead. The next
    // check calls ready again on that same picture, so ready should depend on the picture alone.
    EXPECT_TRUE(SavePicture(p, path.string())) << path;
    EXPECT_TRUE(p.Ok() && ready(p)) << name << " did not show in time";
    return p;
}

bool PlayedGame::WaitForLog(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        if (Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace testsupport
