// Bringing the video system up and down again, as every test window and every device re-creation
// of the game does, and what the test window makes of a display that is there or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Window.h"
#include "platform/gfx/Device.h"
#include "support/GfxTestWindow.h"

namespace {

intptr_t Proc(platform::Window* window, platform::Msg msg, uintptr_t wParam, intptr_t lParam)
{
    return platform::DefWindowProc(window, msg, wParam, lParam);
}

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace

// The X server refuses a fresh video start now and then right after the last one went down; the
// window layer must get through every time, or a test (or the game after a device change) would
// lose its window at random.
TEST(VideoStartTest, StartsAgainEveryTimeAfterShuttingDown)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display (DISPLAY is not set)";
    ASSERT_FALSE(platform::gfx::VideoAvailable()) << "video is already up in this process";
    // Refused about one start in ten on Xvfb without retries: sixty in a row would all but never
    // get through.
    constexpr int kCycles = 60;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(platform::RegisterWindowClass("QorVideoRestart", Proc)) << "start " << i;
        ASSERT_TRUE(platform::gfx::VideoAvailable());
        if (i % 10 == 9) {
            platform::Window* window = platform::CreateWindow("QorVideoRestart", "restart", 0, 0, 0, 32, 32);
            ASSERT_NE(window, nullptr) << "window " << i;
            platform::DestroyWindow(window);
        }
        platform::UnregisterWindowClass("QorVideoRestart");
        // The last class and window gone: the video system is down, so the next pass starts it anew.
        ASSERT_FALSE(platform::gfx::VideoAvailable());
    }
}

TEST(VideoStartTest, TestWindowTellsAMissingDisplayFromABrokenOne)
{
    {
        ScopedEnv display("DISPLAY", nullptr);
        testsupport::GfxTestWindow window(32, 32);
        EXPECT_FALSE(window.Ok());
        EXPECT_EQ(window.GetStatus(), testsupport::GfxTestWindow::Status::NoDisplay);
    }
    {
        // A display that is named but not there: every start attempt fails.
        ScopedEnv driver("SDL_VIDEODRIVER", "x11");
        ScopedEnv display("DISPLAY", ":1234");
        testsupport::GfxTestWindow window(32, 32);
        EXPECT_FALSE(window.Ok());
        EXPECT_EQ(window.GetStatus(), testsupport::GfxTestWindow::Status::Broken);
        EXPECT_NE(window.Error().find(":1234"), std::string::npos) << window.Error();
        EXPECT_FALSE(platform::gfx::VideoAvailable());
    }
    if (!HaveDisplay()) return;
    testsupport::GfxTestWindow window(32, 32);
    EXPECT_TRUE(window.Ok());
    EXPECT_EQ(window.GetStatus(), testsupport::GfxTestWindow::Status::Ready);
}
