// The window stack: what is drawn under covering windows, input to the top window only, the
// mouse scaled into the interface space, deferred deletion through the event queue, and the
// game's render state given back after the interface has drawn.
#include "ui/Desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/EventManager.h"
#include "input/InputManager.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/input/ScriptedInput.h"
#include "render/GraphicsFixture.h"
#include "support/GfxTestWindow.h"
#include "ui/Form.h"

namespace fs = std::filesystem;
using gui::Desktop;
using gui::Form;
using gui::MouseButton;

namespace {

// A window that notes what reaches it, and notes its own deletion.
class JournalForm : public Form {
public:
    JournalForm(std::string name, std::vector<std::string>* journal) : m_journal(journal) { SetName(std::move(name)); }
    ~JournalForm() override { Note("deleted"); }
    void Draw() override { Note("Draw"); }
    void MouseMove(int x, int y) override { Note("Move " + std::to_string(x) + "," + std::to_string(y)); }
    void MouseDown(MouseButton b, int, int) override
    {
        Note("Down " + std::to_string(int(b)));
        if (onDown) onDown();
    }
    void MouseUp(MouseButton b, int, int) override { Note("Up " + std::to_string(int(b))); }
    void KeyDown(uint8_t code, uint8_t) override { Note("KeyDown " + std::to_string(code)); }
    void KeyUp(uint8_t code, uint8_t) override { Note("KeyUp " + std::to_string(code)); }

    std::function<void()> onDown;

private:
    void Note(const std::string& what) { m_journal->push_back(GetName() + " " + what); }
    std::vector<std::string>* m_journal;
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::create_directories(m_dir.Path() / "data" / "config");
        fs::current_path(m_dir.Path());
    }
    void TearDown() override
    {
        m_desktop.reset();
        m_input.reset();
        m_events.reset();
        m_app.reset();
        fs::current_path(m_oldDir);
    }

    JournalForm* Push(const std::string& name, bool covers)
    {
        auto form = std::make_unique<JournalForm>(name, &m_journal);
        JournalForm* raw = form.get();
        m_desktop->PushWindow(std::move(form), covers);
        return raw;
    }
    std::vector<std::string> DrawnNames()
    {
        m_journal.clear();
        m_desktop->Draw();
        return m_journal;
    }
    // The input steps of a frame, then the desktop's update.
    void Frame()
    {
        m_input->Poll();
        m_input->ReadBuffered();
        m_journal.clear();
        m_desktop->Update();
    }
    void StartInput(int clientWidth, int clientHeight)
    {
        m_app = std::make_unique<Application>();
        m_app->SetClientSize(clientWidth, clientHeight);
        m_input = std::make_unique<InputManager>();
        ASSERT_TRUE(m_input->Init());
    }

    testsupport::TempDir m_dir;
    fs::path m_oldDir;
    std::vector<std::string> m_journal;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<EventManager> m_events = std::make_unique<EventManager>();
    std::unique_ptr<InputManager> m_input;
    platform::input::ScriptedInput m_script;
    std::unique_ptr<Desktop> m_desktop = std::make_unique<Desktop>();
};

TEST_F(DesktopTest, CoveringWindowsHideWhatIsBelowThemUntilTheyArePopped)
{
    using V = std::vector<std::string>;
    Push("bottom", false);
    EXPECT_EQ(DrawnNames(), (V{"bottom Draw"}));
    Push("middle", true);
    Push("top", false);
    EXPECT_EQ(m_desktop->GetFirstDrawn(), 1);
    EXPECT_EQ(DrawnNames(), (V{"middle Draw", "top Draw"}));

    // Popping the window above a covering one leaves the covering one on top, still drawn.
    m_desktop->PopWindow(false, true);
    EXPECT_EQ(m_journal.back(), "top deleted");
    EXPECT_EQ(DrawnNames(), (V{"middle Draw"}));
    m_desktop->PopWindow(false, true);
    EXPECT_EQ(DrawnNames(), (V{"bottom Draw"}));

    // A pop without destroy hands the window back to its owner.
    std::unique_ptr<Form> kept = m_desktop->PopWindow(false, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetName(), "bottom");
    EXPECT_EQ(m_desktop->GetWindowCount(), 0);
    EXPECT_FALSE(m_desktop->PopWindow(false, true));  // an empty stack: nothing
    m_desktop->PushWindow(nullptr, true);            // a null form: ignored
    EXPECT_EQ(m_desktop->GetWindowCount(), 0);
}

TEST_F(DesktopTest, OnlyTheTopWindowTakesTheMouseScaledToTheInterface)
{
    StartInput(1280, 960);
    Push("bottom", false);
    Push("top", false);
    m_script.SetCursor(1279, 959);
    m_script.ButtonDown(0);
    Frame();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"top Move 639,479", "top Down 0"}));

    // The same position again is no move; the release reaches whatever is on top now.
    m_desktop->PopWindow(false, true);
    m_script.ButtonUp(0);
    Frame();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"bottom Up 0"}));
}

TEST_F(DesktopTest, WithNoWindowTheMouseIsNotTrackedAndKeysGoToTheTop)
{
    StartInput(640, 480);
    m_script.SetCursor(100, 200);
    Frame();
    Push("first", false);
    m_script.Tap(30);
    Frame();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first Move 100,200", "first KeyDown 30", "first KeyUp 30"}));
    EXPECT_TRUE(m_input->GetKeyEvents().empty());
}

TEST_F(DesktopTest, AWindowThatPopsItselfInItsHandlerIsDeletedAtTheNextDispatch)
{
    StartInput(640, 480);
    JournalForm* self = Push("dialog", true);
    Push("other", false);
    m_desktop->PopWindow(false, true);
    self->onDown = [this] { m_desktop->PopWindow(true, true); };
    m_script.ButtonDown(0);
    Frame();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"dialog Down 0"}));  // the handler returned into a live form
    EXPECT_EQ(m_desktop->GetWindowCount(), 0);
    m_events->Dispatch();
    EXPECT_EQ(m_journal.back(), "dialog deleted");

    // PopAll deferred: the stack is empty at once, the forms go at the next dispatch.
    Push("a", false);
    Push("b", true);
    Push("c", false);
    m_journal.clear();
    m_desktop->PopAll(true);
    EXPECT_EQ(m_desktop->GetWindowCount(), 0);
    EXPECT_TRUE(m_journal.empty());
    m_events->Dispatch();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"c deleted", "b deleted", "a deleted"}));
}

// On a real device: the interface draws in its own state and the game's comes back after.
class DesktopDrawTest : public rendertest::GraphicsTest {};

TEST_F(DesktopDrawTest, TheGamesRenderStateComesBackAfterTheInterfaceDraws)
{
    using namespace platform::gfx;
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(StartGraphics());
    Desktop desktop;
    ASSERT_TRUE(desktop.Init(640, 480));
    platform::gfx::Device* d = GraphicsTest::Device();
    const Matrix4 gameProjection = MatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    d->SetTransform(TransformType::Projection, gameProjection);
    d->SetRenderState(RenderState::ZEnable, 1);
    d->SetRenderState(RenderState::Lighting, 1);
    d->SetRenderState(RenderState::CullMode, kCullCounterClockwise);

    // What the window sees while it draws.
    struct StateProbe : Form {
        platform::gfx::Device* device = nullptr;
        uint32_t zEnable = 99, cull = 99, alphaRef = 99;
        Matrix4 projection;
        void Draw() override
        {
            zEnable = device->GetRenderState(RenderState::ZEnable);
            cull = device->GetRenderState(RenderState::CullMode);
            alphaRef = device->GetRenderState(RenderState::AlphaRef);
            projection = device->GetTransform(TransformType::Projection);
        }
    };
    auto probe = std::make_unique<StateProbe>();
    probe->device = d;
    StateProbe* seen = probe.get();
    desktop.PushWindow(std::move(probe), true);
    d->BeginScene();
    desktop.Draw();
    d->EndScene();

    EXPECT_EQ(seen->zEnable, 0u);
    EXPECT_EQ(seen->cull, uint32_t(kCullNone));
    EXPECT_EQ(seen->alphaRef, 8u);
    EXPECT_EQ(seen->projection, MatrixOrthoOffCenterLH(0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(d->GetRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(d->GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(d->GetRenderState(RenderState::CullMode), uint32_t(kCullCounterClockwise));
    EXPECT_EQ(d->GetTransform(TransformType::Projection), gameProjection);

    // After a device reset the blocks are recorded again.
    desktop.ReleaseStateBlocks();
    EXPECT_TRUE(desktop.Restore());
}

}  // namespace
