// The results screen and the pause menu drawn through the GL device as the desktop draws them,
// driven by the pointer and the keys through the scripted input, with pictures saved under
// build/screenshots/: the results over the rebuilt free-mode menus, closed with its plate; the
// pause menu over a running frame, its focus moved with the arrow key and closed with Escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/gfx/Device.h"
#include "platform/input/ScriptedInput.h"
#include "render/Font.h"
#include "render/GraphicsFixture.h"
#include "session/game/RaceResults.h"
#include "ui/Desktop.h"
#include "ui/DrawQuad.h"
#include "ui/screens/MenuHooks.h"
#include "ui/screens/PauseMenuForm.h"
#include "ui/screens/ResultsForm.h"
#include "ui/screens/SinglePlayerForms.h"

namespace fs = std::filesystem;

namespace {

// Builds the interface stack by hand on a real graphics device and steps it one frame at a time,
// so each test decides what input a frame sees. A test opens its screen through a ScreenHooks
// callback, feeds m_script, calls Frame, then checks both the window stack and the pixels read
// back. Closing a window spreads over two frames: it leaves the stack in one, and its deletion is
// handled in the next. Setup and teardown are strictly ordered, because the font and the hooks are
// reached through globals that outlive a single test.
constexpr uint8_t kKeyEscape = 1;
constexpr uint8_t kKeyDown = 208;

// Colours are 0xAARRGGBB; alpha is ignored, and each channel may fall slightly short of 255.
bool White(uint32_t c)
{
    return ((c >> 16) & 255) > 235 && ((c >> 8) & 255) > 235 && (c & 255) > 235;
}

class MenuDraw : public rendertest::GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // checked again here. TearDown still runs afterwards, hence its null checks.
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path staged = fs::path(QOR_RUN_DIR) / "data";
        fs::copy(staged / "Textures", m_dir.Path() / "data" / "Textures",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(staged / "forms", m_dir.Path() / "data" / "forms", fs::copy_options::recursive);
        ASSERT_TRUE(StartGraphics());
        m_font = gui::CreateInterfaceFont("Verdana", 10, Font::kBold);
        ASSERT_TRUE(m_font);
        // A raw pointer into m_font, which keeps ownership; TearDown clears it before the font
        // goes.
        DefaultFont = m_font.get();
        m_app = std::make_unique<Application>();
        m_app->SetClientSize(640, 480);
        m_timer = std::make_unique<Timer>();
        m_events = std::make_unique<EventManager>();
        m_input = std::make_unique<InputManager>();
        ASSERT_TRUE(m_input->Init());
        m_desktop = std::make_unique<gui::Desktop>();
        ASSERT_TRUE(m_desktop->Init(640, 480));
        gui::InstallMenuHooks();
    }
    void TearDown() override
    {
        // The hooks are global, so they are cleared before the desktop they work on is destroyed.
        ScreenHooks::returnToFreeMode = nullptr;
        ScreenHooks::openPauseMenu = nullptr;
        if (m_desktop) m_desktop->PopAll(false);
        // Windows popped above are deleted through queued events, so the queue is run while the
        // desktop and the event manager still exist.
        if (m_events) m_events->Dispatch();
        m_desktop.reset();
        m_input.reset();
        m_events.reset();
        m_timer.reset();
        DefaultFont = nullptr;
        m_font.reset();
        GraphicsTest::TearDown();
        m_app.reset();
    }

    // One frame of a state that shows windows: input, the desktop's update, the frame drawn.
    std::vector<uint32_t> Frame(uint32_t clear, bool game = false)
    {
        // Events queued during the previous frame are handled first, which is why a closed
        // window's deletion takes effect one frame later.
        m_events->Dispatch();
        m_input->Poll();
        m_input->ReadBuffered();
        m_desktop->Update();
        platform::gfx::Device* d = Device();
        d->Clear(platform::gfx::kClearTarget | platform::gfx::kClearZBuffer, clear, 1.0f, 0);
        d->BeginScene();
        // Drawn before the desktop so that the windows land on top of it.
        if (game) DrawGameStandIn();
        m_desktop->Draw();
        d->EndScene();
        return Read();
    }
    // Below the pause menu: a horizon of ground under the sky, in the interface's space.
    void DrawGameStandIn()
    {
        m_desktop->ApplyGuiState();
        Device()->SetTexture(0, nullptr);
        // DrawQuad takes left, right, top, bottom, unlike WhiteShare's left, top, right, bottom.
        gui::DrawQuad(0.0f, 640.0f, 300.0f, 480.0f, 0xff3a5a2a);
        gui::DrawQuad(260.0f, 380.0f, 300.0f, 480.0f, 0xff505050);
    }
    void Shot(const char* name)
    {
        const fs::path shot = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / name;
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(m_graphics->SaveScreenshot(shot.string().c_str())) << shot;
    }
    // Right and bottom are exclusive and the region must not be empty, since the count is the
    // divisor. For 212, 348, 428, 368 that is 216 by 20, or 4320 pixels, so a share above 0.5
    // needs more than 2160 white ones.
    double WhiteShare(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom) const
    {
        int n = 0, all = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x, ++all)
                if (White(Pixel(pixels, x, y))) ++n;
        return double(n) / all;
    }
    // Move, press and release each get their own frame, so that every change is polled separately.
    void Click(int x, int y)
    {
        m_script.SetCursor(x, y);
        Frame(0xff000000);
        m_script.ButtonDown(0);
        Frame(0xff000000);
        m_script.ButtonUp(0);
        Frame(0xff000000);
    }

    std::unique_ptr<Font> m_font;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    // Declared before m_input, so it exists before the input manager is created and outlives it.
    platform::input::ScriptedInput m_script;
    std::unique_ptr<InputManager> m_input;
    std::unique_ptr<gui::Desktop> m_desktop;
};

TEST_F(MenuDraw, TheResultsOverTheFreeModeMenusAndClosedWithTheirPlate)
{
    RaceResults results;
    results.roundOver = true;
    results.place = 2;
    results.bestTime = 187250;
    results.bestLap = 59870;
    results.averageLap = 62416;
    results.fragCount = 3;
    results.suicideCount = 0;
    results.score = 7;
    ScreenHooks::returnToFreeMode("test", results);
    ASSERT_NE(dynamic_cast<gui::ResultsForm*>(m_desktop->GetTopWindow()), nullptr);
    // Parked away from the plates, so a white plate means focus and not the pointer resting on it.
    m_script.SetCursor(600, 20);
    Frame(0xff000000);
    const std::vector<uint32_t> pixels = Frame(0xff000000);
    Shot("menu_results.png");
    EXPECT_EQ(LogText().find("Failed to load"), std::string::npos) << LogText();
    // Only the results are drawn: the covered menus below stay hidden until it closes.
    EXPECT_GT(WhiteShare(pixels, 212, 348, 428, 368), 0.5) << "the continue plate has the focus";

    // The middle of the plate measured above.
    Click(320, 358);
    Frame(0xff000000);  // the deferred deletion
    EXPECT_NE(dynamic_cast<gui::FreeModeForm*>(m_desktop->GetTopWindow()), nullptr);
    EXPECT_EQ(m_desktop->GetWindowCount(), 3);
    Frame(0xff000000);
    Shot("menu_results_closed.png");
}

TEST_F(MenuDraw, ThePauseMenuOverTheGameMovedWithTheKeysAndClosedWithEscape)
{
    struct Game : GameState {} game;
    ScreenHooks::openPauseMenu(&game);
    ASSERT_NE(dynamic_cast<gui::PauseMenuForm*>(m_desktop->GetTopWindow()), nullptr);
    EXPECT_TRUE(m_app->GetMouseFreeze());
    EXPECT_TRUE(m_app->GetActionFreeze());
    m_script.SetCursor(600, 20);
    Frame(0xff6a8cb8, true);
    // One tap moves the focus one plate down, from rows 200 to 220 to rows 238 to 258; the checks
    // below cover both.
    m_script.Tap(kKeyDown);
    const std::vector<uint32_t> pixels = Frame(0xff6a8cb8, true);
    Shot("menu_pause.png");
    EXPECT_GT(WhiteShare(pixels, 212, 238, 428, 258), 0.5) << "the down arrow moves the focus to options";
    EXPECT_LT(WhiteShare(pixels, 212, 200, 428, 220), 0.2);
    EXPECT_NE(Pixel(pixels, 40, 400), 0xff6a8cb8u) << "the game stays in view around the menu";

    m_script.Tap(kKeyEscape);
    Frame(0xff6a8cb8, true);
    // The window has left the stack, but the freezes are checked only after the next frame has
    // deleted it.
    EXPECT_EQ(m_desktop->GetWindowCount(), 0);
    Frame(0xff6a8cb8, true);  // the deferred deletion
    EXPECT_FALSE(m_app->GetMouseFreeze());
    EXPECT_FALSE(m_app->GetActionFreeze());
    EXPECT_EQ(m_timer->Scale(), 1.0);
}

}  // namespace
