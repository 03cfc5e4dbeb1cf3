// The options screens drawn through the GL device as the desktop draws them, with pictures saved
// under build/screenshots/, and the video screen against the real device: a new display size
// made through the screen keeps every model, texture, font and level drawing, and a size the
// device cannot take leaves the game in the mode it had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/ImageWriter.h"
#include "render/Font.h"
#include "render/Frustum.h"
#include "render/GraphicsDevice.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ModelScene.h"
#include "render/TextureHandle.h"
#include "sound/SoundManager.h"
#include "support/FileSizeLimit.h"
#include "support/LevelData.h"
#include "support/Screenshot.h"
#include "ui/Desktop.h"
#include "ui/DrawQuad.h"
#include "ui/ListView.h"
#include "ui/ScrollBox.h"
#include "ui/screens/AudioForm.h"
#include "ui/screens/ControlsForm.h"
#include "ui/screens/MouseForm.h"
#include "ui/screens/OptionsForm.h"
#include "ui/screens/VideoForm.h"
#include "world/LevelManager.h"

namespace fs = std::filesystem;
using namespace gui;

namespace {

constexpr uint32_t kClear = 0xff203040u;
constexpr uint32_t kMagenta = 0xffff00ffu;

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 255) - int((b >> shift) & 255);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

class OptionsDraw : public modeltest::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path staged = fs::path(QOR_RUN_DIR) / "data";
        for (const char* folder : {"Textures", "Models", "forms"})
            fs::copy(staged / folder, m_dir.Path() / "data" / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        testsupport::CopyGeneratedLevel("Test_Big", m_dir.Path() / "data");
        // The application first, so the device is made and made again through it.
        m_app = std::make_unique<Application>();
        m_timer = std::make_unique<Timer>();
        m_events = std::make_unique<EventManager>();
        m_input = std::make_unique<InputManager>();
        m_sound = std::make_unique<SoundManager>();
        m_sound->Initialize(44100, platform::audio::Output::Loopback);
        m_desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(Start(true));
        m_app->SetClientSize(640, 480);
        ASSERT_TRUE(m_desktop->Init(640, 480));
        m_font = std::make_unique<Font>("Verdana", 10, Font::kBold);
        m_font->BuildGlyphTexture(Device());
        m_font->CreateDrawResources();
        DefaultFont = m_font.get();
    }
    void TearDown() override
    {
        if (m_desktop) m_desktop->PopAll(false);
        if (m_events) m_events->Dispatch();
        m_levels.reset();
        m_desktop.reset();
        DefaultFont = nullptr;
        m_font.reset();
        m_sound.reset();
        m_input.reset();
        m_events.reset();
        m_timer.reset();
        ModelSceneTest::TearDown();
        m_app.reset();
    }

public:
    template <typename F, typename... Args>
    F& Open(bool covers, Args&&... args)
    {
        return uitest::OpenForm<F>(covers, std::forward<Args>(args)...);
    }
protected:
    static void Press(Form& form, const char* control) { uitest::PressControl(form, control); }
    // The windows over a cleared frame.
    std::vector<uint32_t> WindowsFrame()
    {
        m_events->Dispatch();
        Clear(0xff000000u);
        Device()->BeginScene();
        m_desktop->Draw();
        Device()->EndScene();
        return Read();
    }
    void Shot(const char* name) { testsupport::SaveScreenshot(*m_graphics, name); }

    std::unique_ptr<Application> m_app;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<InputManager> m_input;
    std::unique_ptr<SoundManager> m_sound;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Font> m_font;
    std::unique_ptr<LevelManager> m_levels;
};

TEST_F(OptionsDraw, EachOptionsScreenAndTheBindDialogAreDrawn)
{
    struct Picture {
        const char* file;
        std::function<void(OptionsDraw&)> open;
    } pictures[] = {
        {"options_menu.png", [](OptionsDraw& t) { t.Open<OptionsForm>(true); }},
        {"options_audio.png", [](OptionsDraw& t) { t.Open<AudioForm>(true); }},
        {"options_controls.png", [](OptionsDraw& t) { t.Open<ControlsForm>(true); }},
        {"options_bind_dialog.png",
         [](OptionsDraw& t) {
             auto& controls = t.Open<ControlsForm>(true);
             controls.SetBind(19, 9);  // Chat on "R", shown in the table behind the dialog
             controls.GetList()->SelectItem(9);
         }},
        {"options_mouse.png", [](OptionsDraw& t) { t.Open<MouseForm>(true); }},
        {"options_video.png", [](OptionsDraw& t) { t.Open<VideoForm>(true); }},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.file);
        p.open(*this);
        const std::vector<uint32_t> frame = WindowsFrame();
        // The panel, its plates and the boxes cover the middle of the screen.
        int lit = 0;
        for (int y = 100; y < 400; y += 4)
            for (int x = 160; x < 480; x += 4)
                if (Pixel(frame, x, y) != 0xff000000u) ++lit;
        EXPECT_GT(lit, 3000);
        Shot(p.file);
        m_desktop->PopAll(false);
        m_events->Dispatch();
    }
    EXPECT_EQ(LogText().find("Failed to load form"), std::string::npos) << LogText();
    EXPECT_EQ(LogText().find("has no control"), std::string::npos) << LogText();
}

// A window of the game's own over its scene: a texture of one colour in the lower left and a
// line of text in the lower right, drawn in the interface's state as the desktop gives it.
class HandlesWindow : public Form {
public:
    explicit HandlesWindow(const TextureHandle& texture) : m_texture(texture) {}
    void Draw() override
    {
        platform::gfx::Device* device = GraphicsDevice::Instance()->GetDevice();
        device->SetFVF(QuadVertexFormat());
        device->SetTexture(0, m_texture.Get());
        DrawQuad(16.0f, 112.0f, 380.0f, 464.0f, 0xffffffffu);
        DefaultFont->DrawTextAligned(420.0f, 420.0f, 0xffffffffu, "WWWWWWWW", 0);
    }

private:
    const TextureHandle& m_texture;
};

// What the game has on the device: the level, a model, a texture of its own colour and text in
// the default font, each drawn through the handle taken before any change of mode.
class VideoModeChange : public OptionsDraw {
protected:
    void SetUp() override
    {
        OptionsDraw::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::vector<uint32_t> magenta(16 * 16, kMagenta);
        ASSERT_TRUE(platform::gfx::WriteImageFile("data/Textures/testmagenta.png", 16, 16, magenta));
        ASSERT_TRUE(m_texture.Load("testmagenta.png"));
        ASSERT_TRUE(m_model.Load("BlueCrate"));
        m_levels = std::make_unique<LevelManager>();
        ASSERT_TRUE(m_levels->Load("Test_Big"));
        Vector3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
        for (const FileVertex& v : m_levels->Vertices()) {
            low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
            high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
        }
        m_centre = {(low.x + high.x) * 0.5f, high.y, (low.z + high.z) * 0.5f};
        Open<HandlesWindow>(false, m_texture);
    }
    void TearDown() override
    {
        if (m_desktop) m_desktop->PopAll(false);
        m_model.Release();
        m_texture.Release();
        OptionsDraw::TearDown();
    }

    // One game frame: the level from above, the model in front of the camera, then the windows.
    std::vector<uint32_t> Scene(bool withModel)
    {
        Clear(kClear);
        Device()->BeginScene();
        const Vector3 eye = m_centre + Vector3{0.0f, 60.0f, -120.0f};
        const Vector3 target = m_centre + Vector3{0.0f, -40.0f, 0.0f};
        LookAt(eye, target);
        Frustum frustum;
        frustum.Build(m_view, m_projection);
        m_levels->Render(frustum);
        if (withModel) m_model->Draw(eye + Normalize(target - eye) * 12.0f, IdentityMatrix);
        m_desktop->Draw();
        Device()->EndScene();
        return Read();
    }
    // Where a point of the interface space lands on the back buffer.
    std::pair<int, int> At(int x, int y) const
    {
        return {x * Device()->BackBufferWidth() / 640, y * Device()->BackBufferHeight() / 480};
    }
    // Each handle shows in the frame: the level covers the top, the model changes what is drawn,
    // the texture keeps its colour and the text has white in it.
    void ExpectEveryHandleDraws(const char* when)
    {
        SCOPED_TRACE(when);
        const std::vector<uint32_t> frame = Scene(true);
        const std::vector<uint32_t> bare = Scene(false);
        int level = 0, model = 0, white = 0;
        for (int y = 0; y < 480; y += 4)
            for (int x = 0; x < 640; x += 4) {
                const auto [px, py] = At(x, y);
                const uint32_t c = Pixel(frame, px, py);
                if (y < 200 && c != kClear) ++level;
                if (c != Pixel(bare, px, py)) ++model;
                if (x >= 420 && y >= 416 && y < 440 && Near(c, 0xffffffffu, 40)) ++white;
            }
        EXPECT_GT(level, 640 / 4 * 200 / 4 / 2) << "the level";
        EXPECT_GT(model, 50) << "the model";
        EXPECT_GT(white, 4) << "the font";
        const auto [tx, ty] = At(64, 422);
        EXPECT_TRUE(Near(Pixel(frame, tx, ty), kMagenta, 8)) << std::hex << Pixel(frame, tx, ty) << " the texture";
    }
    // The video screen set to a size and confirmed; true when it closed.
    bool ChooseSize(int width, int height, bool addIfMissing = false)
    {
        auto& video = Open<VideoForm>(true);
        auto* box = video.FindChildAs<ScrollBox>("Resolution");
        EXPECT_NE(box, nullptr);
        if (!box) return false;
        int index = -1;
        for (size_t i = 0; i < box->GetItems().size(); ++i)
            if (box->GetItems()[i].value == VideoForm::ValueOf({width, height})) index = int(i);
        if (index < 0 && addIfMissing) {
            box->AddItem({std::to_string(width) + "x" + std::to_string(height), VideoForm::ValueOf({width, height})});
            index = int(box->GetItems().size()) - 1;
        }
        EXPECT_GE(index, 0) << width << "x" << height << " is not offered";
        box->SetIndex(index);
        Press(video, "Okay");
        m_events->Dispatch();
        return m_desktop->GetTopWindow() != &video;
    }

    TextureHandle m_texture;
    ModelHandle m_model;
    Vector3 m_centre;
};

TEST_F(VideoModeChange, ANewSizeKeepsEveryHandleDrawingAndTheOldSizeDrawsTheSameAgain)
{
    ExpectEveryHandleDraws("at the start");
    const std::vector<uint32_t> before = Scene(true);

    // The largest size the display offers, then back to 640 by 480, each through the screen.
    std::vector<platform::gfx::DisplayMode> modes = platform::gfx::GetDisplayModes();
    ASSERT_FALSE(modes.empty());
    const platform::gfx::DisplayMode largest = modes.back();
    ASSERT_TRUE(largest.width > 640 || largest.height > 480) << "the display offers one size only";
    ASSERT_TRUE(ChooseSize(largest.width, largest.height));
    EXPECT_EQ(Device()->BackBufferWidth(), largest.width);
    EXPECT_EQ(Device()->BackBufferHeight(), largest.height);
    EXPECT_EQ(m_app->GetClientWidth(), largest.width);
    const std::string saved = testsupport::ReadWholeFile("data/config/gfxconfig.txt");
    EXPECT_NE(saved.find("int width = " + std::to_string(largest.width) + ";"), std::string::npos) << saved;
    ExpectEveryHandleDraws("at the new size");

    // The screen opens at the size in use, so OK without a change keeps it.
    ASSERT_TRUE(ChooseSize(largest.width, largest.height));
    auto& video = Open<VideoForm>(true);
    EXPECT_EQ(video.FindChildAs<ScrollBox>("Resolution")->GetCurrentItem()->value,
              VideoForm::ValueOf({largest.width, largest.height}));
    Press(video, "Default");
    Press(video, "Okay");
    m_events->Dispatch();
    EXPECT_EQ(Device()->BackBufferWidth(), 640);
    EXPECT_EQ(Device()->BackBufferHeight(), 480);
    ExpectEveryHandleDraws("back at 640 by 480");
    const std::vector<uint32_t> after = Scene(true);
    int differ = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (!Near(before[i], after[i], 2)) ++differ;
    EXPECT_LT(differ, 10) << "the frame is drawn as it was before the changes";
}

TEST_F(VideoModeChange, ASizeTheDeviceCannotTakeKeepsTheModeAndSaysSo)
{
    std::ofstream("data/config/gfxconfig.txt") << "int width = 640;\n";
    const std::string savedBefore = testsupport::ReadWholeFile("data/config/gfxconfig.txt");
    const std::vector<uint32_t> before = Scene(true);
    EXPECT_FALSE(ChooseSize(20000, 20000, true)) << "the screen stays open";
    auto* video = dynamic_cast<VideoForm*>(m_desktop->GetTopWindow());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(Device()->BackBufferWidth(), 640);
    EXPECT_EQ(Device()->BackBufferHeight(), 480);
    EXPECT_EQ(m_graphics->GetSettings().width, 640);
    EXPECT_EQ(video->FindChild("Status")->GetText(),
              "20000x20000 could not be set: still 640x480.");
    EXPECT_EQ(video->FindChildAs<ScrollBox>("Resolution")->GetCurrentItem()->text, "640x480");
    EXPECT_EQ(testsupport::ReadWholeFile("data/config/gfxconfig.txt"), savedBefore) << "nothing is saved";
    WindowsFrame();
    Shot("options_video_failed.png");

    Press(*video, "Cancel");
    m_events->Dispatch();
    ExpectEveryHandleDraws("after the failed change");
    const std::vector<uint32_t> after = Scene(true);
    int differ = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (!Near(before[i], after[i], 2)) ++differ;
    EXPECT_LT(differ, 10) << "the frame is drawn as it was before";
}

}  // namespace
