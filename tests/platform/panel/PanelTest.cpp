// The tool panel on a real device: drawn over the frame (a picture under build/screenshots/),
// the game state given back, and real clicks, typing and dragging reaching the model through the
// panel's own hit testing.
#include "platform/panel/Panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/editor/AIEditorDialog.h"
#include "platform/gfx/Device.h"
#include "platform/panel/PanelModel.h"
#include "render/GraphicsFixture.h"

namespace fs = std::filesystem;
using platform::Panel;
using platform::PanelInput;
using namespace platform::gfx;

namespace {

class PanelTest : public rendertest::GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(StartGraphics());
    }

    // A frame: input, layout, drawing over a cleared target.
    void Frame(Panel& panel, const PanelInput& input)
    {
        panel.Update(input, 1.0f / 60.0f);
        platform::gfx::Device* d = GraphicsTest::Device();
        d->Clear(kClearTarget | kClearZBuffer, 0xff404850, 1.0f, 0);
        d->BeginScene();
        panel.Draw();
        d->EndScene();
    }
    // The centre of a control's box on screen, from its layout position.
    static void Spot(const Panel& panel, const platform::PanelControl& c, int& x, int& y, int dx = 6, int dy = 7)
    {
        x = panel.Left() + int(float(c.x) * panel.ScaleX()) + dx;
        y = panel.Top() + int(panel.TitleHeight() + float(c.y) * panel.ScaleY()) + dy;
    }
    // Press and release at a point over three frames.
    void ClickAt(Panel& panel, int x, int y)
    {
        PanelInput in;
        in.mouseX = x;
        in.mouseY = y;
        Frame(panel, in);
        in.buttons[0] = true;
        Frame(panel, in);
        in.buttons[0] = false;
        Frame(panel, in);
    }
};

TEST_F(PanelTest, TheEditorPanelDrawsAndTakesClicksTypingAndDrags)
{
    if (IsSkipped() || HasFatalFailure()) return;
    int exports = 0;
    int sliderReports = 0;
    // The editor's controls, with a handler of the test's own that counts what arrives.
    AIEditorDialog listened([] { return nullptr; }, [] { return 0u; });
    platform::PanelModel& m = listened.GetModel();
    m.SetHandler([&](platform::PanelModel& model2, int id) {
        if (id == AIEditorDialog::kExport) ++exports;
        if (id == AIEditorDialog::kMaxTiltSlider) {
            ++sliderReports;
            model2.SetText(AIEditorDialog::kMaxTiltText, std::to_string(model2.GetValue(id)));
        }
        if (id == AIEditorDialog::kMinAreaOn) model2.Enable(AIEditorDialog::kMinArea, model2.IsChecked(id));
    });
    Panel panel(GraphicsTest::Device(), m, 10, 200);
    ASSERT_TRUE(panel.Ok());
    PanelInput idle;
    Frame(panel, idle);
    Frame(panel, idle);
    EXPECT_FALSE(panel.WantsMouse());

    // A check box: the square at its left edge.
    int x = 0, y = 0;
    Spot(panel, *m.Find(AIEditorDialog::kMinAreaOn), x, y);
    ClickAt(panel, x, y);
    EXPECT_FALSE(m.IsChecked(AIEditorDialog::kMinAreaOn));
    EXPECT_FALSE(m.IsEnabled(AIEditorDialog::kMinArea));
    ClickAt(panel, x, y);
    EXPECT_TRUE(m.IsChecked(AIEditorDialog::kMinAreaOn));

    // A button.
    Spot(panel, *m.Find(AIEditorDialog::kExport), x, y, 20, 8);
    ClickAt(panel, x, y);
    EXPECT_EQ(exports, 1);

    // Typing into a number field: click it, clear it, type, Enter.
    Spot(panel, *m.Find(AIEditorDialog::kMinPerimeter), x, y, 10, 8);
    ClickAt(panel, x, y);
    EXPECT_TRUE(panel.WantsKeyboard());
    PanelInput typing;
    typing.mouseX = x;
    typing.mouseY = y;
    typing.characters = "45";
    Frame(panel, typing);
    typing.characters.clear();
    typing.keys = {{28, true}, {28, false}};
    Frame(panel, typing);
    Frame(panel, idle);
    EXPECT_EQ(m.GetValue(AIEditorDialog::kMinPerimeter), 45);

    // Dragging a slider to the right reports while it moves.
    const platform::PanelControl& slider = *m.Find(AIEditorDialog::kMaxTiltSlider);
    Spot(panel, slider, x, y, 2, 7);
    PanelInput drag;
    drag.mouseX = x;
    drag.mouseY = y;
    Frame(panel, drag);
    drag.buttons[0] = true;
    Frame(panel, drag);
    const int pressedAt = sliderReports;
    for (int step = 1; step <= 4; ++step) {
        drag.mouseX = x + step * 12;
        Frame(panel, drag);
    }
    EXPECT_TRUE(panel.WantsMouse());
    EXPECT_GE(sliderReports - pressedAt, 3);
    EXPECT_GT(m.GetValue(AIEditorDialog::kMaxTiltSlider), 85);
    drag.buttons[0] = false;
    Frame(panel, drag);

    // The picture, with the device's state given back after the panel drew.
    GraphicsTest::Device()->SetRenderState(RenderState::ZEnable, 1);
    Frame(panel, idle);
    EXPECT_EQ(GraphicsTest::Device()->GetRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(GraphicsTest::Device()->GetRenderState(RenderState::ScissorTestEnable), 0u);
    const fs::path shot = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / "ai_editor_panel.png";
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(m_graphics->SaveScreenshot(shot.string().c_str())) << shot;
    // Something lit was drawn inside the panel and nothing outside it.
    const std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(Pixel(pixels, 5, 5), 0xff404850u);
    int lit = 0;
    for (int py = panel.Top(); py < panel.Top() + panel.PixelHeight(); ++py)
        for (int px = panel.Left(); px < std::min(640, panel.Left() + panel.PixelWidth()); ++px)
            if (Pixel(pixels, px, py) != 0xff404850u) ++lit;
    EXPECT_GT(lit, 10000);
}

}  // namespace
