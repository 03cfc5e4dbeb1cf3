/*
 * Starts the graphics device under different configuration files and checks what it then holds:
 * settings, effects, fog, index lists, screenshots and presented frames. Settings and effects are
 * taken up at start, so a test writes its files first, calls StartGraphics, and only then looks at
 * Device(). A test that starts more than once drops m_graphics in between. Results are read from
 * device state, from pixels of the back buffer, or from the log text. The last test works without
 * the fixture, because it needs the failures that come before any device exists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "GraphicsFixture.h"
#include "app/Application.h"
#include "app/ConfigFile.h"
#include "app/MenuState.h"
#include "platform/Window.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/TextureLoader.h"
#include "render/IndexBuffer.h"
#include "support/FileSizeLimit.h"

using namespace platform::gfx;
using rendertest::GraphicsTest;
using testsupport::ColorNear;

namespace {

// The number of names is compared with the number of loaded effects, so an effect added to the
// shipped configuration must be added here as well.
const char* kShippedEffects[] = {"default", "shared", "shield", "billboard", "smoke", "flare", "spark", "pointsprite",
                                 "scrap", "shadow", "shadowprepare", "shadowgraphics", "shadowdraw", "skybox",
                                 "checkpt"};

// Lets one search find "ERROR" and "Error" alike. The cast matters because tolower is undefined
// for negative char values.
std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST_F(GraphicsTest, StartsWithDefaultsAndEveryShippedEffectLoadsCleanly)
{
    ASSERT_TRUE(StartGraphics()) << LogText();
    const GraphicsSettings& s = m_graphics->GetSettings();
    EXPECT_EQ(s, GraphicsSettings{});  // no gfxconfig.txt: 640 x 480, windowed, immediate, shadows on
    ASSERT_TRUE(Device());
    EXPECT_EQ(Device()->BackBufferWidth(), 640);
    EXPECT_EQ(Device()->BackBufferHeight(), 480);
    EXPECT_FALSE(Device()->Params().vsync);
    // Params tells what was asked for, SwapInterval what is in force, so both are checked.
    EXPECT_EQ(Device()->SwapInterval(), 0);  // no frame cap

    for (const char* name : kShippedEffects) {
        EffectHandle h;
        EXPECT_TRUE(m_graphics->GetShadingManager().Find(h, name)) << name;
    }
    EXPECT_EQ(m_graphics->GetShadingManager().Count(), std::size(kShippedEffects));
    const std::string log = Lower(LogText());
    EXPECT_EQ(log.find("error"), std::string::npos) << LogText();
    EXPECT_EQ(log.find("unable"), std::string::npos) << LogText();
    // Compares addresses: the current effect must be the default effect's own handle, not an equal
    // copy.
    EXPECT_EQ(m_graphics->GetCurrentEffect(), &m_graphics->GetDefaultEffect());
    EXPECT_TRUE(m_graphics->GetDefaultEffect());
    EXPECT_TRUE(m_graphics->GetSharedEffect());
    EXPECT_TRUE(m_graphics->GetShieldEffect());
    EXPECT_TRUE(m_graphics->GetSkyBox().GetEffect());
    // The sky colour and its fog.
    EXPECT_EQ(Device()->GetRenderState(RenderState::FogColor), 0xFFCEC77Bu);
    EXPECT_EQ(Device()->GetRenderState(RenderState::FogTableMode), uint32_t(kFogExp2));
    EXPECT_EQ(Device()->GetRenderState(RenderState::Lighting), 0u);
}

TEST_F(GraphicsTest, SettingsComeFromTheFileOnlyWithTheirOwnTypes)
{
    std::ofstream("data/config/gfxconfig.txt") << "int width = 320; int height = 240; bool waitvsync = true;\n"
                                                  "bool enableshadows = false; int texturequality = 3;\n";
    ASSERT_TRUE(StartGraphics());
    EXPECT_EQ(Device()->BackBufferWidth(), 320);
    EXPECT_EQ(Device()->BackBufferHeight(), 240);
    EXPECT_TRUE(Device()->Params().vsync);
    EXPECT_FALSE(m_graphics->GetSettings().enableshadows);
    EXPECT_EQ(m_graphics->GetSettings().texturequality, 3);
    m_graphics.reset();

    // A float width and an int fullscreen are not the declared types: the defaults stay.
    std::ofstream("data/config/gfxconfig.txt") << "float width = 800.0; int fullscreen = 1; int height = 200;\n";
    ASSERT_TRUE(StartGraphics());
    EXPECT_EQ(m_graphics->GetSettings().width, 640);
    EXPECT_FALSE(m_graphics->GetSettings().fullscreen);
    EXPECT_EQ(m_graphics->GetSettings().height, 200);

    // What is saved is what is in force, and loads back the same.
    m_graphics->SaveConfig();
    ConfigFile file;
    ASSERT_TRUE(file.Load("data/config/gfxconfig.txt"));
    GraphicsSettings read;
    // Sizes that are not in force, so a ReadFrom that changed nothing could not pass for a good
    // one.
    read.width = read.height = 1;
    read.ReadFrom(file);
    EXPECT_EQ(read, m_graphics->GetSettings());
}

TEST_F(GraphicsTest, SizesTheDisplayCannotShowStartAt640By480)
{
    DisplayMode display;
    ASSERT_TRUE(GetDisplayMode(display));
    // One pixel more than the display has, the smallest width that is too wide: 1921 on a display
    // of 1920.
    const std::string wide = std::to_string(display.width + 1);
    const std::string tall = std::to_string(display.height + 1);
    // Most cases have one bad side and one good one. The good side is dropped too: 400 x 0 starts
    // at 640 x 480, not at 400 x 480.
    const std::string files[] = {
        "int width = 0; int height = 300;",
        "int width = 400; int height = 0;",
        "int width = -640; int height = 480;",
        "int width = " + wide + "; int height = 300;",
        "int width = 400; int height = " + tall + ";",
        "int width = 20000; int height = 20000;",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        // Emptied for each start, so the message found below belongs to this file and not to an
        // earlier one.
        m_log.str("");
        std::ofstream("data/config/gfxconfig.txt") << text << "\n";
        ASSERT_TRUE(StartGraphics()) << LogText();
        EXPECT_EQ(Device()->BackBufferWidth(), 640);
        EXPECT_EQ(Device()->BackBufferHeight(), 480);
        EXPECT_EQ(m_graphics->GetSettings().width, 640);
        EXPECT_EQ(m_graphics->GetSettings().height, 480);
        EXPECT_NE(LogText().find("starting at 640 x 480"), std::string::npos) << LogText();
        m_graphics.reset();
    }

    // The display's own size is a size it offers.
    m_log.str("");
    std::ofstream("data/config/gfxconfig.txt")
        << "int width = " << display.width << "; int height = " << display.height << ";\n";
    // The upper bound is inclusive, so this start must keep the size and log no fallback.
    ASSERT_TRUE(StartGraphics()) << LogText();
    EXPECT_EQ(Device()->BackBufferWidth(), display.width);
    EXPECT_EQ(Device()->BackBufferHeight(), display.height);
    EXPECT_EQ(LogText().find("starting at 640 x 480"), std::string::npos) << LogText();
}

TEST_F(GraphicsTest, SkyColourSetsFogAndTheSharedSkyColour)
{
    ASSERT_TRUE(StartGraphics());
    m_graphics->SetSkyColor(255, 0, 0);
    m_graphics->ApplySkyColor();
    EXPECT_EQ(Device()->GetRenderState(RenderState::FogColor), 0xFFFF0000u);
    EXPECT_EQ(Device()->GetRenderState(RenderState::FogTableMode), uint32_t(kFogExp2));
    EXPECT_FLOAT_EQ(Device()->GetRenderStateF(RenderState::FogDensity), 0.003f);
    // Set through the sky box's effect, seen by the others.
    Vector4 sky;
    ASSERT_EQ(m_graphics->GetSharedEffect()->GetVector("skycolor", sky), kOk);
    EXPECT_EQ(sky, Vector4(1.0f, 0.0f, 0.0f, 0.5f));

    // A white quad one fog length away (density 0.003, 333 units) shows exp(-1) of itself.
    struct V {
        float x, y, z;
        uint32_t c;
    };
    // 0.003 * 333.3 is 1, and squaring it changes nothing, so plain and squared exponential fog
    // agree at this distance. The mode is therefore checked through its render state above, and
    // the pixel checks the density and the colour.
    const float d = 1000.0f / 3.0f;
    // The quad reaches 333 units each way, while the view at that depth shows about 243 to the
    // side and 182 up, so it covers the whole target.
    V quad[4] = {{-d, -d, d, 0xFFFFFFFF}, {-d, d, d, 0xFFFFFFFF}, {d, -d, d, 0xFFFFFFFF}, {d, d, d, 0xFFFFFFFF}};
    Device()->SetTransform(TransformType::Projection, MatrixPerspectiveFovLH(1.0f, 640.0f / 480.0f, 1.0f, 5000.0f));
    Device()->SetFVF(kFvfXyz | kFvfDiffuse);
    Device()->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    Device()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(V));
    // White keeps exp(-1), about 0.37, of itself and takes the rest from red fog. Red stays at 255
    // while green and blue fall to 94, which gives 0xFFFF5E5E.
    const uint32_t gb = uint32_t(std::lround(255.0f * std::exp(-1.0f)));
    const uint32_t got = Pixel(Read(), 320, 240);
    EXPECT_TRUE(ColorNear(got, 0xFFFF0000u | gb << 8 | gb, 3)) << std::hex << got;

    // Linear fog keeps its fixed range whatever density is asked for.
    m_graphics->SetFog(0xFF00FF00, kFogLinear, true, 0.5f);
    EXPECT_FLOAT_EQ(Device()->GetRenderStateF(RenderState::FogStart), 400.0f);
    EXPECT_FLOAT_EQ(Device()->GetRenderStateF(RenderState::FogEnd), 750.0f);
    EXPECT_FLOAT_EQ(Device()->GetRenderStateF(RenderState::FogDensity), 0.003f);
    EXPECT_EQ(Device()->GetRenderState(RenderState::RangeFogEnable), 1u);
}

TEST_F(GraphicsTest, MissingEffectsBreakNoDrawAndNoSkyColour)
{
    // Replaces the list of effects with a single entry, so the default, shared and sky box effects
    // cannot be found. Starting still succeeds, and their handles just test false.
    std::ofstream("data/Effects/effectsconfig.txt") << "billboard data/Effects/billboard.fx\n";
    ASSERT_TRUE(StartGraphics());
    EXPECT_FALSE(m_graphics->GetDefaultEffect());
    EXPECT_FALSE(m_graphics->GetSharedEffect());
    EXPECT_FALSE(m_graphics->GetSkyBox().GetEffect());
    m_graphics->SetSkyColor(1, 2, 3);
    m_graphics->ApplySkyColor();
    // The fog colour goes to the device even with no effect to receive the sky colour.
    EXPECT_EQ(Device()->GetRenderState(RenderState::FogColor), 0xFF010203u);
    EXPECT_FALSE(m_graphics->GetSkyBox().Render(Vector3(0, 0, 0)));
}

TEST_F(GraphicsTest, IndexListsCountTheirPrimitives)
{
    ASSERT_TRUE(StartGraphics());
    // Nine indices make 9 / 3 = 3 triangles as a list, but 9 - 2 = 7 as a strip or a fan, where
    // each index after the second adds one.
    const uint16_t nine[9] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    IndexBuffer list, strip, fan, odd, empty;
    ASSERT_TRUE(list.Create(4, 9, nine));
    ASSERT_TRUE(strip.Create(5, 9, nine));
    ASSERT_TRUE(fan.Create(6, 9, nine));
    ASSERT_TRUE(odd.Create(2, 9, nine));
    ASSERT_TRUE(empty.Create(4, 0, nullptr));
    EXPECT_EQ(list.PrimitiveCount(), 3);
    EXPECT_EQ(strip.PrimitiveCount(), 7);
    EXPECT_EQ(fan.PrimitiveCount(), 7);
    // Create accepts a type that is none of the three, but the buffer then reports -1 as its
    // primitive type.
    EXPECT_EQ(odd.PrimitiveType(), -1);
    EXPECT_EQ(empty.PrimitiveCount(), 0);
    EXPECT_EQ(empty.Buffer(), nullptr);

    // A list drawn from a stream: the triangles appear; an empty list draws nothing.
    struct V {
        float x, y, z, rhw;
        uint32_t c;
    };
    // Positions are already in pixels. The first two triangles of the list fill the square from 0,
    // 0 to 100, 100; the third has all its corners on y = 100 and so covers nothing.
    V v[5] = {{0, 0, 0.5f, 1, 0xFF00FF00}, {100, 0, 0.5f, 1, 0xFF00FF00}, {0, 100, 0.5f, 1, 0xFF00FF00},
              {100, 100, 0.5f, 1, 0xFF00FF00}, {200, 100, 0.5f, 1, 0xFF00FF00}};
    VertexBuffer vb;
    ASSERT_TRUE(vb.CreateVertices(Device(), 5, sizeof(V), kUsageWriteOnly, kFvfXyzRhw | kFvfDiffuse));
    std::memcpy(vb.Lock(), v, sizeof v);
    vb.Unlock();
    // With culling off, the pixel check does not depend on the winding of the triangles.
    Device()->SetRenderState(RenderState::CullMode, kCullNone);
    Device()->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    Device()->SetStreamSource(vb.Get(), 0, sizeof(V));
    Device()->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    const uint64_t before = Device()->DrawCount();
    // An empty list has no buffer to bind, so it must return before reaching the device; the
    // unchanged draw count shows that it does.
    empty.Draw(5);
    EXPECT_EQ(Device()->DrawCount(), before);
    list.Draw(5);
    EXPECT_EQ(Device()->DrawCount(), before + 1);
    EXPECT_EQ(Pixel(Read(), 50, 50), 0xFF00FF00u);
}

TEST_F(GraphicsTest, ScreenshotsAreWrittenAsBmp)
{
    ASSERT_TRUE(StartGraphics());
    Device()->Clear(kClearTarget, 0xFF204060, 1.0f, 0);
    ASSERT_TRUE(m_graphics->SaveScreenshot("qor_0.bmp"));
    Image img;
    std::string error;
    ASSERT_TRUE(LoadImageFile("qor_0.bmp", img, error)) << error;
    EXPECT_EQ(img.Width(), 640);
    EXPECT_EQ(img.Height(), 480);
    // Red and blue differ in the clear colour, so a file written with the two swapped would show
    // 0x60 first.
    EXPECT_EQ(img.surfaces[0][0].rgba[0], 0x20);
    EXPECT_EQ(img.surfaces[0][0].rgba[2], 0x60);
    EXPECT_FALSE(m_graphics->SaveScreenshot("no/such/folder/qor_1.bmp"));
    EXPECT_FALSE(m_graphics->SaveScreenshot(""));

    // A screenshot cut short by a full disk is reported and leaves the picture that was there.
    const std::string before = testsupport::ReadWholeFile("qor_0.bmp");
    // A new colour makes the comparison below mean something: had the old file been overwritten,
    // its bytes would differ.
    Device()->Clear(kClearTarget, 0xFFFFFFFF, 1.0f, 0);
    {
        // Far below what the picture needs: 640 x 480 at three bytes a pixel is 921,600 bytes, so
        // the write breaks off early. The inner block ends the limit before the files are looked
        // at.
        testsupport::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(m_graphics->SaveScreenshot("qor_0.bmp"));
        EXPECT_FALSE(m_graphics->SaveScreenshot("qor_0.png"));
    }
    EXPECT_TRUE(testsupport::ReadWholeFile("qor_0.bmp") == before);  // (too long to print)
    // There was no PNG before the failed write, and no partial one may stay behind.
    EXPECT_FALSE(std::filesystem::exists("qor_0.png"));
}

TEST_F(GraphicsTest, TheMenuFrameIsClearedAndPresentedAtTheWindowsSize)
{
    std::ofstream("data/config/gfxconfig.txt") << "int width = 400; int height = 300;\n";
    ASSERT_TRUE(StartGraphics());
    int w = 0, h = 0;
    // The client area, without borders, must match the configured size, or the frame would be
    // stretched when presented.
    platform::GetClientSize(m_window.Get(), w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    MenuState menu;
    const uint64_t presented = Device()->PresentCount();
    menu.Update();
    menu.Update();
    // Each Update presents exactly one frame, and the scene it opened is closed again by the time
    // it returns.
    EXPECT_EQ(Device()->PresentCount(), presented + 2);
    EXPECT_FALSE(Device()->InScene());
    const auto p = Read();
    EXPECT_EQ(p.size(), 400u * 300u);
    // Opposite corners show that the clear reached the full 400 x 300 and not just a part of it.
    EXPECT_EQ(Pixel(p, 0, 0), menu.GetClearColor());
    EXPECT_EQ(Pixel(p, 399, 299), menu.GetClearColor());
}

TEST(GraphicsStartupTest, FailuresSetTheApplicationsErrorText)
{
    // Must exist before the graphics start, since Init leaves its error text in the application.
    Application app;
    {
        // No window class registered: the video system is down.
        GraphicsDevice graphics;
        // Another test in the same process may have brought video up already, and then this
        // failure cannot be produced. Skipping leaves the whole test, so the second half does not
        // run either.
        if (platform::gfx::VideoAvailable()) GTEST_SKIP() << "video is up in this process";
        EXPECT_FALSE(graphics.Init(nullptr, false));
        EXPECT_EQ(app.GetErrorText(), "Failed to create Direct3D interface.");
        EXPECT_EQ(graphics.GetDevice(), nullptr);
    }
    // Opening a window brings the video system up, which moves the next failure one step further
    // along.
    testsupport::GfxTestWindow window;
    QOR_REQUIRE_GFX_WINDOW(window);
    GraphicsDevice graphics;
    // Video is up but the application has no window to draw on.
    EXPECT_FALSE(graphics.Init(nullptr, false));
    // The whole text is compared, so the message from the first attempt must be gone and the two
    // new lines must stand in this order.
    EXPECT_EQ(app.GetErrorText(), "Video card does not support hardware acceleration.\nFailed to create Direct3D device.");
    EXPECT_EQ(graphics.GetDevice(), nullptr);
}
