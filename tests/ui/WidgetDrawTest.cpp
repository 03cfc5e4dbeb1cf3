// The standard widgets drawn through the GL device in the interface's render state: a form file
// with one of every widget drawn over a cleared frame and saved as a picture (build/screenshots/),
// nothing of it outside the widgets' rectangles; the focused button's white shape; the caret in the
// focused field only; a label's corner; a message window without lines; and an image named twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "render/Font.h"
#include "render/GraphicsFixture.h"
#include "render/TextureManager.h"
#include "ui/Button.h"
#include "ui/Desktop.h"
#include "ui/DrawQuad.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ListView.h"
#include "ui/MessageWindow.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollBox.h"
#include "ui/WidgetFactory.h"

using namespace platform::gfx;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBackground = 0xff283040;

struct Box {
    int left, top, right, bottom;  // pixels, right and bottom exclusive
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A GL device with the interface's render state, the default font and the textures the widgets
// name, in a working directory of its own.
class WidgetDrawTest : public rendertest::GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path generated = fs::path(QOR_RUN_DIR) / "data" / "Textures";
        for (const char* name : {"RedCrate.png", "dirt.png", "button_ok.png", "button_cancel.png", "scroll0.tga",
                                 "scroll1.tga", "scroll_up.bmp", "scroll_down.bmp", "SkyBoxCube.dds"})
            fs::copy_file(generated / name, m_dir.Path() / "data" / "Textures" / name);
        ASSERT_TRUE(StartGraphics());
        m_font = gui::CreateInterfaceFont("Verdana", 10, Font::kBold);
        ASSERT_TRUE(m_font);
        DefaultFont = m_font.get();
        gui::WidgetFactory::RegisterAll();
    }
    void TearDown() override
    {
        DefaultFont = nullptr;
        m_font.reset();
        GraphicsTest::TearDown();
    }

    // What the desktop records for the interface: 640 by 480 units, y downwards, texel centres
    // on pixel centres, blending and alpha test, no depth.
    void ApplyInterfaceState() { gui::Desktop::SetGuiRenderState(*Device(), 640, 480); }

    std::vector<uint32_t> DrawFrame(gui::Widget& widget)
    {
        platform::gfx::Device* d = Device();
        d->Clear(kClearTarget | kClearZBuffer, kBackground, 1.0f, 0);
        d->BeginScene();
        ApplyInterfaceState();
        widget.Draw();
        d->EndScene();
        return Read();
    }

    // Pixels that differ from the cleared frame and lie in none of the boxes.
    std::vector<std::pair<int, int>> Strays(const std::vector<uint32_t>& pixels, const std::vector<Box>& boxes) const
    {
        std::vector<std::pair<int, int>> strays;
        const int w = Device()->BackBufferWidth(), h = Device()->BackBufferHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (Pixel(pixels, x, y) == kBackground) continue;
                if (std::none_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.Holds(x, y); }))
                    strays.emplace_back(x, y);
            }
        return strays;
    }

    // The box of a widget's rectangle (edges inclusive), grown by margin on every side and by
    // below at the bottom.
    static Box BoxOf(const gui::Widget& w, int margin = 0, int below = 0)
    {
        return {w.GetLeft() - margin, w.GetTop() - margin, w.GetRight() + 1 + margin, w.GetBottom() + 1 + margin + below};
    }

    int CountNear(const std::vector<uint32_t>& pixels, const Box& box, uint32_t color, int tolerance = 40) const
    {
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (testsupport::ColorNear(Pixel(pixels, x, y), color, tolerance)) ++n;
        return n;
    }

    std::unique_ptr<Font> m_font;
};

TEST_F(WidgetDrawTest, AFormOfEveryWidgetDrawsInsideItsBounds)
{
    gui::Form form;
    ASSERT_TRUE(form.Load((fs::path(QOR_SOURCE_DIR) / "tests" / "ui" / "fixtures" / "allwidgets.form").string()))
        << LogText();
    auto* name = form.FindChildAs<gui::Edit>("Name");
    auto* detail = form.FindChildAs<gui::ScrollBox>("Detail");
    auto* levels = form.FindChildAs<gui::ListView>("Levels");
    auto* console = form.FindChildAs<gui::MessageWindow>("Console");
    auto* okay = form.FindChildAs<gui::Button>("Okay");
    ASSERT_TRUE(name && detail && levels && console && okay);
    ASSERT_TRUE(form.FindChildAs<gui::ScrollBar>("Volume"));
    EXPECT_EQ(form.GetChildCount(), 15u) << "fourteen definitions and the list's own bar";

    for (const char* t : {"Low", "Medium", "High"}) detail->AddItem({t, 0});
    detail->SetIndex(1);
    struct Row {
        const char* level;
        const char* laps;
        const char* record;
    };
    for (const Row& r : {Row{"Test_Big", "3", "1:02.35"}, Row{"Arena", "5", "0:48.10"}, Row{"Quarry", "4", "1:15.00"},
                         Row{"Gravel Pit", "12", "9:59.99 set by a driver whose name runs off the list"},
                         Row{"Harbour", "3", "1:30.42"}, Row{"Canyon", "6", "2:01.99"}, Row{"Docks", "2", "0:59.70"},
                         Row{"Foundry", "3", "1:11.11"}, Row{"Ridge", "4", "1:44.00"}, Row{"Depot", "3", "1:05.50"},
                         Row{"Marsh", "5", "1:52.25"}, Row{"Summit", "7", "3:10.00"}}) {
        gui::ListItem& item = levels->AddItem();
        item.SetText(r.level);
        item.AddCell(r.laps);
        item.AddCell(r.record);
    }
    levels->SelectItem(1);
    levels->GetScrollBar()->SetPosition(1);
    console->AddMessage("Jeff joined the game.");
    console->AddMessage("Jeff: ready when you are");
    console->AddMessage("The race starts in 10 seconds; a line too long for the console is cut at its edge.");
    form.SetFocus(name);
    gui::Edit::ResetCaret(0.0);

    const std::vector<uint32_t> pixels = DrawFrame(form);
    const fs::path shot = fs::path(QOR_RUN_DIR).parent_path() / "screenshots" / "ui_all_widgets.png";
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(m_graphics->SaveScreenshot(shot.string().c_str())) << shot;

    // Every widget stays inside its rectangle: the focused field's frame is two units round it,
    // the list's last row may reach one row below its bottom, and edges fall on either pixel.
    std::vector<Box> boxes;
    for (size_t i = 0; i < form.GetChildCount(); ++i) {
        const gui::Widget& w = *form.GetChild(i);
        if (&w == name) boxes.push_back(BoxOf(w, 3));
        else if (&w == levels) boxes.push_back(BoxOf(w, 1, int(levels->GetRowHeight())));
        else boxes.push_back(BoxOf(w, 1));
    }
    const auto strays = Strays(pixels, boxes);
    EXPECT_TRUE(strays.empty()) << strays.size() << " pixels outside every widget, the first at (" << strays[0].first
                                << ", " << strays[0].second << ")";

    // Texts were drawn: the yellow captions, the white title, the green console lines.
    EXPECT_GT(CountNear(pixels, BoxOf(*form.FindChild("NameCaption")), 0xffffd040), 10);
    EXPECT_GT(CountNear(pixels, BoxOf(*form.FindChild("Title")), 0xffffffff), 20);
    EXPECT_GT(CountNear(pixels, BoxOf(*console), 0xffa0ffa0), 20);
    // The long hint reaches its box's right edge and stops there.
    const gui::Widget& hint = *form.FindChild("Hint");
    EXPECT_GT(CountNear(pixels, {hint.GetRight() - 40, hint.GetTop(), hint.GetRight() + 1, hint.GetBottom() + 1},
                        0xffffffff, 60),
              3);
    // The focused field's black frame, the selected row's blue band.
    EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, name->GetLeft() - 1, name->GetTop() + 10), 0xff000000, 8));
    const int selectedTop = levels->GetTop() + int(levels->GetRowHeight()) + 2;
    EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, levels->GetRight() - 3, selectedTop), 0xff4040b0, 40))
        << std::hex << Pixel(pixels, levels->GetRight() - 3, selectedTop);
}

TEST_F(WidgetDrawTest, TheFocusedButtonIsAWhiteShape)
{
    gui::Form form;
    form.AddWidget("Button", "Okay", {{"Bounds", "(10, 138, 10, 42)"}, {"Image", "button_ok.png"}});
    form.AddWidget("Button", "Cancel", {{"Bounds", "(10, 138, 60, 92)"}, {"Image", "button_cancel.png"}});
    ASSERT_EQ(form.GetFocused(), form.FindChild("Okay"));
    const std::vector<uint32_t> pixels = DrawFrame(form);
    EXPECT_EQ(CountNear(pixels, {14, 14, 134, 38}, 0xffffffff, 2), 120 * 24) << "the focused plate is all white";
    EXPECT_LT(CountNear(pixels, {14, 64, 134, 88}, 0xffffffff, 2), 200) << "the other shows its picture";
    EXPECT_EQ(Device()->GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(kTopModulate));
}

TEST_F(WidgetDrawTest, TheCaretShowsInTheFocusedFieldOnly)
{
    gui::Form form;
    form.AddWidget("Edit", "First", {{"Bounds", "(100, 300, 100, 120)"}});
    form.AddWidget("Edit", "Second", {{"Bounds", "(100, 300, 200, 220)"}});
    auto* second = form.FindChildAs<gui::Edit>("Second");
    form.SetFocus(second);
    // An empty field puts its caret 4 to 6 units from its left edge.
    const std::vector<uint32_t> pixels = DrawFrame(form);
    EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, 105, 210), 0xff000000, 8));
    EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, 105, 110), 0xffd0d0d0, 8));
    EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, 99, 210), 0xff000000, 8)) << "the focus frame";
    EXPECT_EQ(Pixel(pixels, 99, 110), kBackground);
}

TEST_F(WidgetDrawTest, ALabelStartsAtItsTopLeftCorner)
{
    gui::Form form;
    form.AddWidget("Label", "Caption", {{"Bounds", "(200, 400, 100, 130)"}, {"Text", "Wg"}, {"Font.Color", "0xffffff00"}});
    const std::vector<uint32_t> pixels = DrawFrame(form);
    int minX = 640, minY = 480, yellow = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = Pixel(pixels, x, y);
            if (p == kBackground) continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            if (testsupport::ColorNear(p, 0xffffff00, 30)) ++yellow;
        }
    EXPECT_GE(minX, 200);
    EXPECT_LE(minX, 203);
    EXPECT_GE(minY, 100);
    EXPECT_LE(minY, 105);
    EXPECT_GT(yellow, 10);
}

TEST_F(WidgetDrawTest, AnEmptyMessageWindowDrawsItsBackgroundOnlyWithoutATimeout)
{
    gui::MessageWindow window(5);
    window.SetBounds(100, 200, 100, 200);
    window.SetBackgroundColor(0xff00ff00);
    EXPECT_EQ(Pixel(DrawFrame(window), 150, 150), 0xff00ff00u);
    window.SetMessageTimeout(3000.0f);
    EXPECT_EQ(Pixel(DrawFrame(window), 150, 150), kBackground);
}

TEST_F(WidgetDrawTest, AnImageNamedTwiceHoldsOneReference)
{
    TextureManager& cache = m_graphics->GetTextureManager();
    {
        gui::Image image;
        image.SetText("RedCrate.png");
        image.SetText("RedCrate.png");
        ASSERT_TRUE(cache.Find("RedCrate.png"));
        EXPECT_EQ(cache.Find("RedCrate.png")->refCount, 1);
        EXPECT_EQ(image.GetText(), "");
        image.SetText("dirt.png");
        EXPECT_EQ(cache.Find("RedCrate.png"), nullptr) << "the first picture is given back";
        EXPECT_EQ(cache.Find("dirt.png")->refCount, 1);
    }
    EXPECT_EQ(cache.Find("dirt.png"), nullptr);
}

}  // namespace
