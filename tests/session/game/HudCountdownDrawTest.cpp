// The countdown drawn through the camera's HUD fonts on a real device: the number and then "GO!"
// appear in cyan across the middle of the top of the frame. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "../../render/GraphicsFixture.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "platform/Clock.h"
#include "platform/gfx/Device.h"
#include "render/Camera.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"

namespace {

namespace fs = std::filesystem;

// The extent of the matching pixels. left starts beyond any column and right before the first, so
// the first match sets both; with a count of 0 they mean nothing.
struct Band {
    int count = 0;
    int left = 10000;
    int right = -1;
};

class HudCountdownDrawTest : public rendertest::GraphicsTest {
protected:
    // The HUD goes before the camera it was given, and both before the base class ends the
    // graphics they were made on. The clock source captures this fixture, so it must be put back
    // before the fixture is gone.
    void TearDown() override
    {
        m_hud.reset();
        m_camera.reset();
        m_events.reset();
        m_timer.reset();
        platform::ResetClockSource();
        rendertest::GraphicsTest::TearDown();
    }

    // One whole frame at a chosen time: moves the fake clock, lets the timer read it, draws the
    // HUD inside a scene and reads the pixels back.
    std::vector<uint32_t> Frame(std::uint32_t ms)
    {
        m_ms += ms;
        m_timer->Update();
        using namespace platform::gfx;
        // Cleared to opaque black, so cyan from the frame before cannot be counted again.
        Device()->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
        Device()->BeginScene();
        m_hud->Update();
        Device()->EndScene();
        return Read();
    }

    // The countdown's cyan within rows top..bottom.
    Band Cyan(const std::vector<uint32_t>& pixels, int top, int bottom) const
    {
        Band band;
        // The row at bottom is left out.
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < Device()->BackBufferWidth(); ++x)
                if (testsupport::ColorNear(Pixel(pixels, x, y), 0xFF00FFFFu, 60)) {
                    ++band.count;
                    band.left = std::min(band.left, x);
                    band.right = std::max(band.right, x);
                }
        return band;
    }

    void Shot(const char* name)
    {
        const fs::path shot = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / name;
        // The folder may not exist on a first run.
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(m_graphics->SaveScreenshot(shot.string().c_str())) << shot;
    }

    std::uint32_t m_ms = 0;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<Camera> m_camera;
    StateManager m_app;
    std::unique_ptr<HudStateManager> m_hud;
};

TEST_F(HudCountdownDrawTest, TheCountAndGoAreDrawnAcrossTheTop)
{
    ASSERT_TRUE(StartGraphics());
    // Time moves only by what Frame() is given, so the text on screen does not depend on how fast
    // the test runs.
    platform::SetClockSource([this] { return m_ms; });
    m_timer = std::make_unique<Timer>();
    m_timer->Reset();
    m_timer->SetRunning(true);
    m_events = std::make_unique<EventManager>();
    m_camera = std::make_unique<Camera>();
    auto* owner = new GameState();
    m_app.ChangeState(owner);
    // ChangeState() leaves the owner pending; this update makes it the current state.
    m_app.Update();
    m_hud = std::make_unique<HudStateManager>(
        new RaceCountdownState(std::make_unique<RaceHudState>(), 2, m_camera.get()), owner, m_camera.get());

    const std::vector<uint32_t> entering = Frame(0);  // enters: nothing drawn yet
    EXPECT_EQ(Cyan(entering, 0, 480).count, 0);

    // The clock has not moved: the first update only entered the countdown, and this one draws the
    // 2.
    const std::vector<uint32_t> two = Frame(0);
    Shot("hud_countdown_2.png");
    const Band twoBand = Cyan(two, 60, 130);
    EXPECT_GT(twoBand.count, 40);
    // Starts ten rows below the band measured above, so it finds cyan that strays down the frame.
    EXPECT_EQ(Cyan(two, 140, 480).count, 0) << "the count stays near its line";
    // Centred across the window.
    EXPECT_NEAR((twoBand.left + twoBand.right) / 2, 320, 24);

    // At 1000 ms the count shows 1, which is not checked here; the next frame, at 2000 ms, shows
    // GO!.
    Frame(1000);
    const std::vector<uint32_t> go = Frame(1000);
    Shot("hud_countdown_go.png");
    const Band goBand = Cyan(go, 60, 130);
    EXPECT_GT(goBand.count, twoBand.count) << "\"GO!\" is wider than one digit";
    // Compares widths as well as counts, so a bolder digit alone would not pass for the longer
    // text.
    EXPECT_GT(goBand.right - goBand.left, twoBand.right - twoBand.left);
    EXPECT_NEAR((goBand.left + goBand.right) / 2, 320, 24);

    // Handed over: the race HUD follows nobody here and draws nothing.
    Frame(1000);
    // The clock reached 3000 ms in the frame before, where the countdown ends; the change of
    // sub-state needs one more update.
    const std::vector<uint32_t> after = Frame(0);
    EXPECT_EQ(Cyan(after, 0, 480).count, 0);
}

}  // namespace
