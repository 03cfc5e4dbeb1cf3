#include <gtest/gtest.h>

#include <cstring>

#include "GraphicsFixture.h"
#include "platform/gfx/DdsFile.h"
#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/Texture.h"
#include "render/TextureHandle.h"
#include "render/TextureManager.h"

using namespace platform::gfx;
using rendertest::GraphicsTest;

namespace {

// A solid 4 x 4 picture of one ARGB colour.
std::vector<uint32_t> Solid(uint32_t argb)
{
    return std::vector<uint32_t>(16, argb);
}

Image CubeImage(int size)
{
    Image img;
    img.type = TextureType::Cube;
    for (int face = 0; face < 6; ++face) {
        ImageLevel l;
        l.width = l.height = size;
        for (int i = 0; i < size * size; ++i) {
            l.rgba.push_back(uint8_t(40 * face));
            l.rgba.push_back(uint8_t(255 - 40 * face));
            l.rgba.push_back(0);
            l.rgba.push_back(255);
        }
        img.surfaces.push_back({l});
    }
    return img;
}

class TextureCacheTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(WriteImageFile("data/Textures/red.png", 4, 4, Solid(0xFFFF0000)));
        ASSERT_TRUE(WriteImageFile("data/Textures/Green.TGA", 4, 4, Solid(0xFF00FF00)));
        WriteTexture("SkyBoxCube.dds", WriteDds(CubeImage(8)));
        ASSERT_TRUE(StartGraphics());
    }
    TextureManager& Cache() { return m_graphics->GetTextureManager(); }
};

}  // namespace

TEST_F(TextureCacheTest, HandlesShareOneCountedEntry)
{
    TextureHandle a, b;
    ASSERT_TRUE(a.Load("red.png"));
    ASSERT_TRUE(b.Load("red.png"));
    EXPECT_EQ(a.Entry(), b.Entry());
    EXPECT_EQ(a.Entry()->refCount, 2);
    EXPECT_EQ(a.Get()->Type(), TextureType::Texture2D);
    EXPECT_EQ(a.Get()->Levels(), 3);  // a full chain of a 4 x 4 picture
    a.Release();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_NE(b.Get(), nullptr);
    ASSERT_NE(Cache().Find("red.png"), nullptr);
    b.Release();
    EXPECT_EQ(Cache().Find("red.png"), nullptr);
    b.Release();  // an empty handle: nothing happens

    // The name is looked up as given; the file is found without regard to case.
    TextureHandle g("green.tga");
    EXPECT_TRUE(g.Get());

    // Asking for a cube under a name loaded as 2D gives the 2D entry.
    TextureHandle flat, cube;
    ASSERT_TRUE(flat.Load("red.png", 1, 0));
    ASSERT_TRUE(cube.Load("red.png", 1, 1));
    EXPECT_EQ(cube.Get()->Type(), TextureType::Texture2D);

    // A missing file, a name leaving the folder, a cube from a flat picture: nothing is cached.
    const size_t count = Cache().Count();
    TextureHandle none;
    EXPECT_FALSE(none.Load("missing.png"));
    EXPECT_FALSE(none.Load("../Effects/default.fx"));
    ASSERT_TRUE(WriteImageFile("data/Textures/blue.png", 4, 4, Solid(0xFF0000FF)));
    EXPECT_FALSE(none.Load("blue.png", 1, 1));
    EXPECT_FALSE(none.Load(std::string(300, 'x')));
    EXPECT_EQ(Cache().Count(), count);
}

TEST_F(TextureCacheTest, ARefusedTextureFileIsLoggedWithItsReasonAndNotCached)
{
    // A BMP header claiming 4096 x 4096 over six bytes of pixels.
    std::vector<uint8_t> bmp(60, 0);
    const uint32_t fields[][2] = {{2, 60}, {10, 54}, {14, 40}, {18, 4096}, {22, 4096}};
    bmp[0] = 'B';
    bmp[1] = 'M';
    for (const auto& [offset, value] : fields) std::memcpy(&bmp[offset], &value, 4);
    bmp[26] = 1;
    bmp[28] = 24;
    WriteTexture("lying.bmp", bmp);
    const size_t count = Cache().Count();
    TextureHandle none;
    EXPECT_FALSE(none.Load("lying.bmp"));
    EXPECT_FALSE(none.Load("missing.png"));
    EXPECT_EQ(Cache().Count(), count);
    const std::string log = LogText();
    EXPECT_NE(log.find("TextureManager: "), std::string::npos) << log;
    EXPECT_NE(log.find("lying.bmp: cannot decode the image: BMP: the file holds fewer pixels"), std::string::npos)
        << log;
    // A missing file is left to the caller to report.
    EXPECT_EQ(log.find("missing.png"), std::string::npos) << log;
}

TEST_F(TextureCacheTest, TheSkyBoxCubeLoadsOnceAcrossDeviceRecreations)
{
    // Loaded by ReloadResources at every creation: its count must not grow.
    const TextureEntry* sky = Cache().Find("SkyBoxCube.dds");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->type, 1);
    ASSERT_TRUE(sky->texture);
    EXPECT_EQ(sky->texture->Type(), TextureType::Cube);
    EXPECT_EQ(sky->texture->Levels(), 1);
    EXPECT_EQ(sky->refCount, 1);
    ASSERT_TRUE(m_graphics->Create(m_graphics->GetSettings()));
    ASSERT_TRUE(m_graphics->Create(m_graphics->GetSettings()));
    EXPECT_EQ(Cache().Find("SkyBoxCube.dds")->refCount, 1);
    EXPECT_TRUE(m_graphics->GetSkyBox().HasMesh());
}

TEST_F(TextureCacheTest, ReleaseAndReloadKeepEveryEntryRight)
{
    TextureHandle red("red.png"), green("green.tga");
    Texture* oldRed = red.Get();
    ASSERT_TRUE(oldRed);

    Cache().ReleaseAll();
    EXPECT_EQ(red.Get(), nullptr);
    EXPECT_EQ(green.Get(), nullptr);
    // With every texture null, releasing one handle must remove its own entry, not another.
    green.Release();
    EXPECT_EQ(Cache().Find("green.tga"), nullptr);
    ASSERT_NE(Cache().Find("red.png"), nullptr);

    // A texture loaded between the release and the reload is not loaded (and leaked) again.
    TextureHandle late("green.tga");
    Texture* lateTexture = late.Get();
    ASSERT_TRUE(lateTexture);
    Cache().ReloadAll(Device());
    EXPECT_EQ(late.Get(), lateTexture);
    EXPECT_NE(red.Get(), nullptr);

    // A handle loaded again gives its first reference back.
    TextureHandle again("red.png");
    EXPECT_EQ(Cache().Find("red.png")->refCount, 2);
    again.Load("red.png");
    EXPECT_EQ(Cache().Find("red.png")->refCount, 2);
    again.Load("green.tga");
    EXPECT_EQ(Cache().Find("red.png")->refCount, 1);
    EXPECT_EQ(Cache().Find("green.tga")->refCount, 2);
}

TEST_F(TextureCacheTest, ADeviceMadeWithNewSettingsStillDrawsEveryTexture)
{
    TextureHandle red("red.png");
    TextureEntry* entry = red.Entry();
    Texture* before = red.Get();
    GraphicsSettings bigger = m_graphics->GetSettings();
    bigger.width = 320;
    bigger.height = 200;
    ASSERT_TRUE(m_graphics->Create(bigger));
    EXPECT_EQ(Device()->BackBufferWidth(), 320);
    EXPECT_EQ(red.Entry(), entry);
    ASSERT_NE(red.Get(), nullptr);
    EXPECT_EQ(red.Get()->GetDevice(), Device());
    (void)before;

    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v;
    };
    V quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {99.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                 {-0.5f, 99.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {99.5f, 99.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    Device()->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    Device()->SetTexture(0, red.Get());
    Device()->SetFVF(kFvfXyzRhw | kFvfDiffuse | kFvfTex1);
    ASSERT_EQ(Device()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(V)), kOk);
    auto p = Read();
    EXPECT_EQ(Pixel(p, 50, 50), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 150, 50), 0xFF000000u);
    // The effects came back too, with the shared values they held.
    EXPECT_TRUE(m_graphics->GetDefaultEffect());
    EXPECT_EQ(m_graphics->GetShadingManager().Count(), 15u);
}

TEST_F(TextureCacheTest, AFailedRecreationFallsBackToTheSettingsThatWorked)
{
    TextureHandle red("red.png");
    const GraphicsSettings working = m_graphics->GetSettings();
    GraphicsSettings impossible = working;
    impossible.width = -5;
    EXPECT_FALSE(m_graphics->Create(impossible));
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(m_graphics->GetSettings(), working);
    EXPECT_EQ(Device()->BackBufferWidth(), working.width);
    EXPECT_NE(red.Get(), nullptr);
    EXPECT_NE(LogText().find("Failed to create Direct3D device."), std::string::npos);
}
