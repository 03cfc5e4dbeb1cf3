// The game started as a player starts it, on an X server of its own, driven through XTEST
// (xdotool): a key rebound and a volume changed in the options, kept over a restart; and a game
// that starts full screen at 800 by 600, clicked at the display's own pixels, put back into a
// window through the video screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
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

// The heading's place on every screen but the main menu, in interface units.
struct Region {
    int left, top, right, bottom;
};
constexpr Region kHeading{160, 56, 480, 86};
constexpr Region kTitle{176, 26, 464, 116};

class OptionsProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_display.Ready()) << "Xvfb could not start"; }
    void TearDown() override { Stop(); }

    void Start()
    {
        m_game = std::make_unique<GameProcess>(m_dir, std::vector<std::string>{},
                                               std::vector<std::string>{m_display.EnvEntry()});
        m_window = m_display.WaitForWindow(m_game->Pid(), "Qor", 15s);
        ASSERT_FALSE(m_window.empty()) << m_game->Stderr();
        const bool menu = WaitFor([this](const WindowPicture& p) { return Share(p, kTitle, Yellow) > 0.15; });
        ASSERT_TRUE(menu) << "no main menu in a window of " << WindowSize();
    }
    void Stop()
    {
        if (m_game && !m_game->Wait(0ms)) {
            m_game->Signal(SIGTERM);
            EXPECT_EQ(m_game->Wait(20s), std::optional<int>(0));
        }
        m_game.reset();
    }

    void Xdo(const std::string& args) { m_display.Run("xdotool " + args); }
    // A click at a point of the interface, in the window's pixels as they are now.
    void ClickAt(int x, int y)
    {
        const WindowPicture p = Capture();
        const int wx = p.Ok() ? x * p.width / 640 : x;
        const int wy = p.Ok() ? y * p.height / 480 : y;
        Xdo("mousemove --window " + m_window + " " + std::to_string(wx) + " " + std::to_string(wy));
        std::this_thread::sleep_for(200ms);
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
    bool WaitFor(const std::function<bool(const WindowPicture&)>& ready)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        do {
            const WindowPicture p = Capture();
            if (p.Ok() && ready(p)) return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    void Shot(const char* name)
    {
        const fs::path path = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / name;
        EXPECT_TRUE(testsupport::SavePicture(Capture(), path.string())) << path;
    }
    // The share of a region of the interface whose pixels pass the test, wherever the window is.
    static double Share(const WindowPicture& p, const Region& r, const std::function<bool(uint32_t)>& test)
    {
        int n = 0, all = 0;
        for (int y = r.top * p.height / 480; y < r.bottom * p.height / 480; ++y)
            for (int x = r.left * p.width / 640; x < r.right * p.width / 640; ++x, ++all)
                if (test(p.At(x, y))) ++n;
        return all ? double(n) / all : 0.0;
    }
    static bool Yellow(uint32_t c)
    {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        return r > 200 && g > 100 && b < 100;
    }
    static bool Heading(const WindowPicture& p)
    {
        return Share(p, kTitle, Yellow) < 0.05 &&
               Share(p, kHeading, [](uint32_t c) { return (c & 255) > 150 && ((c >> 16) & 255) > 220; }) > 0.02;
    }
    // Waits for a screen with a heading that differs from the one before.
    bool NextScreen(WindowPicture& last)
    {
        const bool shown = WaitFor([&last](const WindowPicture& p) { return Heading(p) && p.argb != last.argb; });
        last = Capture();
        return shown;
    }
    // After a change within a screen: waits for it to show, so the next screen is told from it.
    void Changed(WindowPicture& last)
    {
        EXPECT_TRUE(WaitFor([&last](const WindowPicture& p) { return p.argb != last.argb; }));
        std::this_thread::sleep_for(200ms);
        last = Capture();
    }
    std::string File(const char* relative) const { return m_dir.ReadFile(relative); }
    std::string WindowSize()
    {
        const auto out = m_display.Run("xdotool getwindowgeometry --shell " + m_window);
        if (!out) return {};
        std::istringstream lines(*out);
        std::string line, width, height;
        while (std::getline(lines, line)) {
            if (line.rfind("WIDTH=", 0) == 0) width = line.substr(6);
            if (line.rfind("HEIGHT=", 0) == 0) height = line.substr(7);
        }
        return width + "x" + height;
    }

    // The window's size once it has settled at the one expected (or whatever it is after 10 s).
    std::string SettledSize(const std::string& expected)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::string size = WindowSize();
        while (size != expected && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            size = WindowSize();
        }
        return size;
    }

    RunDirectory m_dir;
    PrivateDisplay m_display;
    std::unique_ptr<GameProcess> m_game;
    std::string m_window;
};

TEST_F(OptionsProcess, AReboundKeyAndANewVolumeAreKeptOverARestart)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    WindowPicture last = Capture();
    ClickAt(320, 296);  // options
    ASSERT_TRUE(NextScreen(last)) << "no options screen";
    ClickAt(320, 164);  // controls
    ASSERT_TRUE(NextScreen(last)) << "no controls screen";
    ClickAt(100, 286);  // the row of "Chat"
    Changed(last);  // the dialog darkens the table
    Shot("options_process_bind_dialog.png");
    Key("r");
    Changed(last);
    ClickAt(488, 164);  // OK
    ASSERT_TRUE(NextScreen(last)) << "the options screen did not come back";
    ClickAt(320, 240);  // audio
    ASSERT_TRUE(NextScreen(last)) << "no audio screen";
    ClickAt(480, 140);  // music one step up: 2 to 3
    Changed(last);
    ClickAt(320, 304);  // OK
    ASSERT_TRUE(NextScreen(last));
    EXPECT_EQ(File("data/config/sound.txt"), "76 153 153 255");
    Stop();

    const std::string binds = File("data/config/binds.txt");
    EXPECT_NE(binds.find("\n19 9\n"), std::string::npos) << binds;
    EXPECT_EQ(binds.find("\n20 9\n"), std::string::npos) << binds;

    // The next start reads both: the screens open on them, and OK writes them again unchanged.
    ASSERT_NO_FATAL_FAILURE(Start());
    last = Capture();
    ClickAt(320, 296);
    ASSERT_TRUE(NextScreen(last));
    ClickAt(320, 240);  // audio
    ASSERT_TRUE(NextScreen(last));
    fs::remove(m_dir.Path() / "data/config/sound.txt");
    ClickAt(320, 304);  // OK
    ASSERT_TRUE(NextScreen(last));
    EXPECT_EQ(File("data/config/sound.txt"), "76 153 153 255");
    ClickAt(320, 164);  // controls
    ASSERT_TRUE(NextScreen(last));
    fs::remove(m_dir.Path() / "data/config/binds.txt");
    ClickAt(488, 164);  // OK
    ASSERT_TRUE(NextScreen(last));
    EXPECT_NE(File("data/config/binds.txt").find("\n19 9\n"), std::string::npos);
    Stop();
    const std::string log = File("qorout.txt");
    EXPECT_EQ(log.find("Failed to load form"), std::string::npos) << log;
    EXPECT_EQ(log.find("has no control"), std::string::npos) << log;
}

TEST_F(OptionsProcess, FullScreenFillsTheDisplayAndTheVideoScreenPutsTheGameBackInAWindow)
{
    fs::create_directories(m_dir.Path() / "data" / "config");
    std::ofstream(m_dir.Path() / "data" / "config" / "gfxconfig.txt")
        << "int width = 800;\nint height = 600;\nbool fullscreen = true;\n";
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(SettledSize("1024x768"), "1024x768") << "full screen covers the display";
    // The plates answer where they are seen on the display, not where 800 by 600 would put them.
    WindowPicture last = Capture();
    ClickAt(320, 296);  // options
    ASSERT_TRUE(NextScreen(last)) << "the pointer missed the options plate";
    ClickAt(320, 278);  // video
    ASSERT_TRUE(NextScreen(last)) << "no video screen";
    Shot("options_process_video_fullscreen.png");
    ClickAt(480, 176);  // full screen: on to off
    Changed(last);
    ClickAt(320, 304);  // OK
    ASSERT_TRUE(NextScreen(last)) << "the options screen did not come back";
    EXPECT_EQ(SettledSize("800x600"), "800x600");
    const std::string config = File("data/config/gfxconfig.txt");
    EXPECT_NE(config.find("bool fullscreen = false;"), std::string::npos) << config;
    EXPECT_NE(config.find("int width = 800;"), std::string::npos) << config;
    EXPECT_NE(config.find("int height = 600;"), std::string::npos) << config;
    Stop();
}

}  // namespace
