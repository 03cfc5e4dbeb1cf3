/*
 * Draws text with Font on a real 320 x 200 device and judges it by the pixels that come back. The
 * fixture gives each test its own window and device, Make builds a font ready to draw, and Clear
 * and Read bracket a drawing so that CoverageOf can tell text from background. The usual order is
 * clear, draw, measure, read, then compare the touched pixels with the measured box. Nothing is
 * presented, since the checks read the back buffer itself. The raster test at the top stands apart
 * and needs no device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "math/MatrixHelpers.h"
#include "platform/FontRaster.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/Texture.h"
#include "render/Font.h"
#include "support/GfxTestWindow.h"

using namespace platform::gfx;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// Text is whatever differs from this exact value, so blended glyph edges count as text too, and a
// string drawn in this colour would go unseen.
constexpr uint32_t kBackground = 0xFF203040;

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the device is created, which takes the window's handle.
        QOR_REQUIRE_GFX_WINDOW(m_window);
        std::string error;
        DeviceParams params;
        params.width = kWidth;
        params.height = kHeight;
        m_device = Device::Create(m_window.Get(), params, error);
        ASSERT_TRUE(m_device) << error;
    }

    // The glyph texture comes first because it hands the font its device; CreateDrawResources
    // fails on a font that has none, as the last test shows. Failures here are EXPECTs, so the
    // font is returned even then.
    std::unique_ptr<Font> Make(const char* face, int points, uint32_t flags)
    {
        auto f = std::make_unique<Font>(face, points, flags);
        EXPECT_EQ(f->BuildGlyphTexture(m_device.get()), platform::kOk);
        EXPECT_EQ(f->CreateDrawResources(), platform::kOk);
        return f;
    }

    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> p;
        EXPECT_TRUE(m_device->ReadBackBuffer(p));
        return p;
    }

    void Clear() { m_device->Clear(kClearTarget | kClearZBuffer, kBackground, 1.0f, 0); }

    testsupport::GfxTestWindow m_window{kWidth, kHeight};
    std::unique_ptr<Device> m_device;
};

// Pixels that differ from the background, and whether any lies outside the box.
struct Coverage {
    int inside = 0;
    int outside = 0;
};

// The box is half open: left and top belong to it, right and bottom do not, so 20 to 30 spans ten
// columns. p must hold kWidth * kHeight pixels, row by row from the top.
Coverage CoverageOf(const std::vector<uint32_t>& p, int left, int top, int right, int bottom)
{
    Coverage c;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (p[size_t(y) * kWidth + size_t(x)] == kBackground) continue;
            if (x >= left && x < right && y >= top && y < bottom) ++c.inside;
            else ++c.outside;
        }
    return c;
}

}  // namespace

TEST(FontRasterTest, TheGameFacesResolveToInstalledFonts)
{
    for (const char* face : {"Verdana", "Arial", "Arial Black", "Small Fonts"}) {
        auto raster = platform::FontRaster::Open(face, 13, false, false);
        ASSERT_TRUE(raster) << face;
        EXPECT_FALSE(raster->File().empty()) << face;
        int w = 0, h = 0;
        EXPECT_TRUE(raster->Measure('W', w, h)) << face;
        EXPECT_GT(w, 3) << face;
        EXPECT_GE(h, 13) << face;
    }
    // Arial's metric twin is installed.
    EXPECT_EQ(platform::FontRaster::Open("Arial", 13, false, false)->Family(), "Liberation Sans");
    // Bold is wider than regular.
    int regular = 0, bold = 0, h = 0;
    // The raster is a temporary that lives until the end of the statement, long enough for Measure
    // to fill in the width.
    platform::FontRaster::Open("Verdana", 13, false, false)->Measure('m', regular, h);
    platform::FontRaster::Open("Verdana", 13, true, false)->Measure('m', bold, h);
    EXPECT_GT(bold, regular);
    // Size zero gives no raster at all, rather than one with empty glyphs.
    EXPECT_FALSE(platform::FontRaster::Open("Verdana", 0, false, false));
}

TEST_F(FontTest, GlyphTexturesGrowUntilAllGlyphsFit)
{
    auto small = Make("Verdana", 10, Font::kBold);
    ASSERT_TRUE(small->GetTexture());
    EXPECT_EQ(small->TextScale(), 1.0f);
    EXPECT_EQ(small->TextureWidth(), small->TextureHeight());
    EXPECT_LE(small->TextureWidth(), 256);
    auto big = Make("Verdana", 60, 0);
    // Six times the point size needs roughly 36 times the area. A side four times as long gives
    // only 16 times, so this is a modest lower bound: a small texture of 128 asks for at least 512
    // here.
    EXPECT_GE(big->TextureWidth(), 4 * small->TextureWidth());
    // Every glyph lies inside its texture.
    for (int c = 32; c <= 126; ++c) {
        // The four values are left, top, right and bottom as fractions of the texture. Only the
        // height must be more than zero; the width is not checked.
        const float* t = big->TexCoords(static_cast<unsigned char>(c));
        EXPECT_GE(t[0], 0.0f);
        EXPECT_LE(t[2], 1.0f);
        EXPECT_LE(t[3], 1.0f);
        EXPECT_LT(t[1], t[3]);
    }
}

TEST_F(FontTest, MeasuringTakesTheWidestLineAndSkipsBytesOutsideTheTable)
{
    auto font = Make("Verdana", 10, Font::kBold);
    // Starting at -1 shows that the call writes both results: empty text has no width but is still
    // one line high.
    int w = -1, h = -1;
    ASSERT_EQ(font->MeasureTextPixels("", &w, &h), platform::kOk);
    const int line = h;
    EXPECT_GT(line, 10);
    EXPECT_EQ(w, 0);
    int shortW = 0, longW = 0;
    font->MeasureTextPixels("ab", &shortW, &h);
    font->MeasureTextPixels("abcdef", &longW, &h);
    // The longest line is tried last and then first, so keeping only the width of the final line,
    // or of the opening one, would fail one of the two checks.
    font->MeasureTextPixels("ab\nabcdef", &w, &h);
    EXPECT_EQ(w, longW);
    EXPECT_EQ(h, 2 * line);
    font->MeasureTextPixels("abcdef\nab", &w, &h);
    EXPECT_EQ(w, longW);
    // Bytes 127 and above (player names come from the network) and control bytes add nothing.
    font->MeasureTextPixels("a\x7f\x80\xff\x01\tb", &w, &h);
    // Only the a and the b are left to count, hence the width of "ab"; the tab adds nothing
    // either.
    EXPECT_EQ(w, shortW);
    EXPECT_EQ(h, line);
    EXPECT_EQ(font->MeasureTextPixels(nullptr, &w, &h), platform::kFail);
    EXPECT_EQ(font->MeasureTextPixels("x", nullptr, &h), platform::kFail);
}

TEST_F(FontTest, ScreenTextChangesOnlyThePixelsItCoversAndRestoresTheState)
{
    auto font = Make("Verdana", 10, Font::kBold);
    // Both states are given known values before drawing, so that the checks further down can tell
    // whether DrawText put them back.
    m_device->SetRenderState(RenderState::ZEnable, 1);
    m_device->SetRenderState(RenderState::CullMode, kCullClockwise);
    Clear();
    const char* text = "Qor 2 fast";
    const uint64_t draws = m_device->DrawCount();
    ASSERT_EQ(font->DrawText(20, 30, 0xFFFFFFFF, text, 0), platform::kOk);
    // Ten characters fit in one batch, so the whole string costs a single draw call.
    EXPECT_EQ(m_device->DrawCount(), draws + 1);
    int w = 0, h = 0;
    font->MeasureTextPixels(text, &w, &h);
    const int s = font->Spacing();
    // Glyphs may reach past the measured width by the font's spacing, so the box is widened by
    // that on both sides, plus a pixel of slack all round.
    const Coverage c = CoverageOf(Read(), 20 - s - 1, 30 - 1, 20 + w + s + 1, 30 + h + 1);
    EXPECT_GT(c.inside, 60);
    EXPECT_EQ(c.outside, 0);
    // The caller's states are back.
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(m_device->GetRenderState(RenderState::CullMode), uint32_t(kCullClockwise));
    EXPECT_EQ(m_device->GetRenderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(m_device->GetTexture(0), nullptr);

    // Bytes outside the table neither draw nor move the pen.
    Clear();
    font->DrawText(20, 30, 0xFFFFFFFF, "AB", 0);
    const auto plain = Read();
    Clear();
    // The literal is split before the B because B is a hex digit: written together, the compiler
    // would read \x05B as one escape.
    font->DrawText(20, 30, 0xFFFFFFFF, "A\x80\xff\x7f\x05" "B", 0);
    EXPECT_EQ(Read(), plain);

    // Centred in the viewport.
    Clear();
    font->DrawText(0, 0, 0xFFFFFFFF, "M", Font::kCenterX | Font::kCenterY);
    font->MeasureTextPixels("M", &w, &h);
    // With both centring flags and a position of 0, 0, the text sits around 160, 100. A glyph 12
    // wide would span x from 154 to 166 before the slack is added.
    const Coverage centred = CoverageOf(Read(), (kWidth - w) / 2 - s - 2, (kHeight - h) / 2 - 2,
                                        (kWidth + w) / 2 + s + 2, (kHeight + h) / 2 + 2);
    EXPECT_GT(centred.inside, 10);
    EXPECT_EQ(centred.outside, 0);
}

TEST_F(FontTest, LongTextIsDrawnInBatchesWithoutLosingCharacters)
{
    // 100 visible characters on four lines: more than one batch of the vertex buffer.
    auto font = Make("Arial", 9, 0);
    const std::string line = "abcdefghijklmnopqrstuvwxy";
    const std::string text = line + "\n" + line + "\n" + line + "\n" + line;
    Clear();
    const uint64_t draws = m_device->DrawCount();
    ASSERT_EQ(font->DrawText(2, 2, 0xFFFFFFFF, text.c_str(), 0), platform::kOk);
    EXPECT_GE(m_device->DrawCount(), draws + 2);
    const auto whole = Read();
    // Setting this variable to a file name saves the picture for a look by eye; the checks do not
    // depend on it.
    if (std::getenv("QOR_FONT_DUMP")) platform::gfx::WriteImageFile(std::getenv("QOR_FONT_DUMP"), kWidth, kHeight, whole);
    // The same lines drawn one by one, each in one batch, give the same picture.
    int w = 0, h = 0;
    font->MeasureTextPixels("x", &w, &h);
    Clear();
    // Each line is placed a measured line height below the last. The pictures match only if
    // DrawText steps by that same height at a newline.
    for (int i = 0; i < 4; ++i) font->DrawText(2, 2.0f + float(i * h), 0xFFFFFFFF, line.c_str(), 0);
    EXPECT_EQ(Read(), whole);
    const Coverage c = CoverageOf(whole, 0, 0, kWidth, 2 + 4 * h);
    EXPECT_GT(c.inside, 400);
}

TEST_F(FontTest, ASmallDeviceRendersSmallerGlyphsDrawnAtTheirNominalSize)
{
    auto normal = Make("Verdana", 24, 0);
    int nw = 0, nh = 0;
    normal->MeasureTextPixels("Hello", &nw, &nh);
    // Half the side the full-size glyphs needed, so the next font cannot fit without shrinking
    // them. The first font has to be built before this, as its texture sets the limit.
    m_device->LimitMaxTextureSize(normal->TextureWidth() / 2);
    auto reduced = Make("Verdana", 24, 0);
    EXPECT_LT(reduced->TextScale(), 1.0f);
    EXPECT_EQ(reduced->TextureWidth(), normal->TextureWidth() / 2);
    int rw = 0, rh = 0;
    reduced->MeasureTextPixels("Hello", &rw, &rh);
    // Shrunken glyphs are rounded to whole pixels more coarsely, so the sizes need only be close.
    // The margins are integer divisions: a height of 29 allows 5 pixels either way.
    EXPECT_NEAR(rh, nh, nh / 5);
    EXPECT_NEAR(rw, nw, nw / 4);
}

TEST_F(FontTest, AlignedAndWorldTextAndAFontWithoutDevice)
{
    auto font = Make("Arial", 12, 0);
    m_device->SetRenderState(RenderState::Lighting, 0);
    m_device->SetRenderState(RenderState::ZEnable, 0);
    m_device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    m_device->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    m_device->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    // One unit is one pixel and y runs downwards, which makes 160, 100 the middle of the target
    // for the aligned text.
    m_device->SetTransform(TransformType::Projection, MatrixOrthoOffCenterLH(0, kWidth, kHeight, 0, 0, 1));
    Clear();
    ASSERT_EQ(font->DrawTextAligned(160, 100, 0xFFFF0000, "Mid", Font::kCenterX | Font::kCenterY), platform::kOk);
    int w = 0, h = 0;
    font->MeasureTextPixels("Mid", &w, &h);
    const int s = font->Spacing();
    Coverage c = CoverageOf(Read(), 160 - w / 2 - s - 2, 100 - h / 2 - 2, 160 + w / 2 + s + 2, 100 + h / 2 + 2);
    EXPECT_GT(c.inside, 20);
    EXPECT_EQ(c.outside, 0);

    // A name tag in front of the camera.
    m_device->SetTransform(TransformType::Projection,
                           MatrixPerspectiveFovLH(1.0f, float(kWidth) / kHeight, 0.1f, 100.0f));
    m_device->SetTransform(TransformType::World, MatrixTranslation(0.0f, 0.0f, 10.0f));
    Clear();
    ASSERT_EQ(font->DrawText3D("Tag", Font::kCenterX | Font::kCenterY), platform::kOk);
    // At distance 10 with a field of view of 1 radian, 200 rows span about 10.9 units, or some 18
    // pixels per unit. The box of 120 x 60 pixels therefore allows a tag about 6.5 by 3.3 units.
    c = CoverageOf(Read(), kWidth / 2 - 60, kHeight / 2 - 30, kWidth / 2 + 60, kHeight / 2 + 30);
    EXPECT_GT(c.inside, 10);
    EXPECT_EQ(c.outside, 0);

    font->ReleaseGlyphTexture();
    // The draw resources were not released, so losing the glyph texture alone is enough to make
    // drawing fail.
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFF, "x", 0), platform::kFail);
    Font never("Verdana", 10, 0);
    EXPECT_EQ(never.DrawText(0, 0, 0xFFFFFFFF, "x", 0), platform::kFail);
    EXPECT_EQ(never.DrawText3D("x", 0), platform::kFail);
    EXPECT_EQ(never.CreateDrawResources(), platform::kFail);
}
