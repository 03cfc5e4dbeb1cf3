// The window procedure of the game window with the platform's default handling behind it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Application.h"
#include "platform/Window.h"

namespace {

// A global, because the window procedure is a plain function and has no access to the fixture.
int g_destroyed = 0;

// Counts destroy messages on their way to the real procedure, whose result is passed back
// unchanged.
intptr_t CountingProc(platform::Window* w, platform::Msg msg, uintptr_t wp, intptr_t lp)
{
    if (msg == platform::Msg::Destroy) ++g_destroyed;
    return WndProc(w, msg, wp, lp);
}

class WndProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* d = std::getenv("DISPLAY");
        // Skipping leaves SetUp at once, but TearDown still runs, so it has to cope with a null
        // window.
        if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
        ASSERT_TRUE(platform::RegisterWindowClass("QorTest", CountingProc));
        window = platform::CreateWindow("QorTest", "Qor", platform::kStyleCaption, 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
        // Handles the messages that creating the window left behind, then the counter is cleared,
        // so a test sees only what it causes itself.
        Drain();
        g_destroyed = 0;
    }
    void TearDown() override
    {
        // A test may already have destroyed the window, so the handle is checked first.
        if (window && platform::IsWindow(window)) platform::DestroyWindow(window);
        // Empties the queue so that a leftover quit does not reach the next test.
        Drain();
        platform::UnregisterWindowClass("QorTest");
    }
    // Handles every message that is waiting, one per call as the main loop does; counts quits.
    int Drain()
    {
        int quits = 0;
        platform::Message msg;
        // The limit of 100 keeps a window that goes on producing messages from hanging the test.
        for (int i = 0; i < 100 && platform::PeekMessage(msg); ++i) {
            // A quit is addressed to the loop and not to a window, so it is counted and not
            // dispatched.
            if (msg.type == platform::Msg::Quit) ++quits;
            else platform::DispatchMessage(msg);
        }
        return quits;
    }
    intptr_t Send(platform::Msg msg, uintptr_t key, bool alt)
    {
        // Goes straight to the window procedure without passing through the queue, so the result
        // can be checked. The Alt state travels as a bit in the last field.
        return platform::DispatchMessage({window, msg, key, alt ? platform::kAltContextBit : 0});
    }

    platform::Window* window = nullptr;
};

TEST_F(WndProcTest, AltF4ClosesTheWindowAndEndsTheLoop)
{
    EXPECT_EQ(Send(platform::Msg::SysKeyDown, platform::kKeyF4, true), 0);
    EXPECT_TRUE(platform::IsWindow(window)) << "the close is posted, not done inside the key message";
    // Handling the posted close destroys the window, and the destroy message posts the one quit
    // counted here.
    EXPECT_EQ(Drain(), 1);
    EXPECT_FALSE(platform::IsWindow(window));
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(WndProcTest, OtherSystemKeysAndPlainKeysDoNothing)
{
    struct Case {
        platform::Msg msg;
        uintptr_t key;
        bool alt;
    };
    // The third row is F4 as a system key without the Alt bit: the message type alone must not
    // close the window.
    const Case cases[] = {
        {platform::Msg::SysKeyDown, platform::kKeyF10, false},
        {platform::Msg::SysKeyDown, 'X', true},
        {platform::Msg::SysKeyDown, platform::kKeyF4, false},
        {platform::Msg::KeyDown, platform::kKeyF4, false},
        {platform::Msg::KeyUp, 'A', false},
        {platform::Msg::ActivateApp, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Send(c.msg, c.key, c.alt), 0);
    EXPECT_EQ(Drain(), 0);
    EXPECT_TRUE(platform::IsWindow(window));
}

TEST_F(WndProcTest, DestroyPostsQuitWithoutDestroyingTheWindow)
{
    // The main menu's quit posts a destroy message; the shell destroys the window later.
    platform::PostMessage(window, platform::Msg::Destroy);
    // A posted destroy is only a message. The procedure answers it with a quit, but nothing has
    // destroyed the window itself.
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(platform::IsWindow(window));
}

TEST_F(WndProcTest, MessagesComeOneAtATimeInPostingOrder)
{
    platform::PostMessage(window, platform::Msg::KeyDown, 1);
    platform::PostMessage(window, platform::Msg::KeyDown, 2);
    // The quit must come out after the two keys posted before it, with its exit code in wParam.
    platform::PostQuitMessage(7);
    platform::Message msg;
    ASSERT_TRUE(platform::PeekMessage(msg));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(platform::PeekMessage(msg));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(platform::PeekMessage(msg));
    EXPECT_EQ(msg.type, platform::Msg::Quit);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WndProcTest, CursorDisplayCounterCountsShowsAndHides)
{
    // ShowCursor returns the counter after the change, so subtracting one gives the value before
    // the call, whatever it was. The two shows and two hides cancel out, leaving the counter as
    // found.
    const int start = platform::ShowCursor(true) - 1;
    EXPECT_EQ(platform::ShowCursor(false), start);
    EXPECT_EQ(platform::ShowCursor(false), start - 1);
    EXPECT_EQ(platform::ShowCursor(true), start);
}

}  // namespace
