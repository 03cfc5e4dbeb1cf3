/*
 * Drives a rendering device through its Direct3D 9 style calls and checks the results by reading
 * pixels back, by return codes and by reading states again. A drawing test sets a vertex format
 * and states, clears, draws a few primitives and then compares chosen pixels from Read with
 * expected colours. Sample points sit just inside and outside an edge, or where only one outcome
 * can give that colour. States stay on m_device until they are changed, so the later steps of a
 * test build on the earlier ones and their order matters. Refused calls are checked for
 * kInvalidCall and, in places, for leaving the earlier state intact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "GfxFixture.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"

using namespace platform::gfx;
using gfxtest::DeviceTest;
using gfxtest::ScreenQuad;
using gfxtest::ScreenVertex;
using testsupport::ColorNear;

namespace {

// Background in alpha, red, green, blue order from the high byte down. No quad here is drawn in
// this colour, so a pixel equal to it means that nothing was written there.
constexpr uint32_t kClear = 0xFF102030;

// Position and colour (16 bytes).
struct ColorVertex {
    float x, y, z;
    uint32_t color;
};
// Must match the field order of ColorVertex: three position floats, then the packed colour. The
// draws pass sizeof(ColorVertex) as the stride, so a new field needs a matching flag here.
constexpr uint32_t kColorFvf = kFvfXyz | kFvfDiffuse;

// Builds a four-vertex strip centred on the z axis, in the order lower left, upper left, lower
// right, upper right. It is drawn as two triangles, which share the edge between the second and
// third vertex.
std::vector<ColorVertex> WorldQuad(float halfSize, float z, uint32_t color)
{
    // Clockwise as seen from the camera looking down +z: drawn under the default culling.
    return {{-halfSize, -halfSize, z, color}, {-halfSize, halfSize, z, color}, {halfSize, -halfSize, z, color},
            {halfSize, halfSize, z, color}};
}

// Makes an image with one surface and one level from w * h words, given row by row from the top.
// Unlike the vertex colours, each word has red in its high byte and alpha in its low byte:
// 0x0000FF80 becomes the bytes 00, 00, FF, 80, which is blue with alpha 128.
Image SolidImage(int w, int h, const std::vector<uint32_t>& rgbaWords)
{
    Image img;
    ImageLevel l;
    l.width = w;
    l.height = h;
    for (uint32_t c : rgbaWords) {
        l.rgba.push_back(uint8_t(c >> 24));
        l.rgba.push_back(uint8_t(c >> 16));
        l.rgba.push_back(uint8_t(c >> 8));
        l.rgba.push_back(uint8_t(c));
    }
    img.surfaces.push_back({l});
    return img;
}

}  // namespace

// Clears everything to one colour first, then a small viewport to another, so that each sampled
// pixel tells which of the two clears reached it last.
TEST_F(DeviceTest, ClearFillsTheViewportOnly)
{
    ASSERT_EQ(m_device->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF336699, 1.0f, 0), kOk);
    auto p = Read();
    EXPECT_EQ(Pixel(p, 0, 0), 0xFF336699u);
    EXPECT_EQ(Pixel(p, kWidth - 1, kHeight - 1), 0xFF336699u);

    // Starts at column 8, row 4 and is 16 by 8, so it covers columns 8 to 23 and rows 4 to 11.
    // Pixels (8, 4) and (23, 11) are its opposite corners; (7, 4), (24, 11) and (8, 12) lie one
    // step outside.
    Viewport vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(vp), kOk);
    // Colour writes switched off do not stop a clear.
    m_device->SetRenderState(RenderState::ColorWriteEnable, 0);
    ASSERT_EQ(m_device->Clear(kClearTarget, 0xFFFF0000, 1.0f, 0), kOk);
    p = Read();
    EXPECT_EQ(Pixel(p, 8, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 23, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 7, 4), 0xFF336699u);
    EXPECT_EQ(Pixel(p, 24, 11), 0xFF336699u);
    EXPECT_EQ(Pixel(p, 8, 12), 0xFF336699u);

    // A viewport outside the back buffer is refused and the old one stays.
    EXPECT_EQ(m_device->SetViewport(Viewport{60, 0, 10, 10, 0.0f, 1.0f}), kInvalidCall);
    // The whole viewport is compared, so a refused call that had stored even one of its fields
    // would show here.
    EXPECT_EQ(m_device->GetViewport(), vp);
    EXPECT_EQ(m_device->Present(), kOk);
    EXPECT_EQ(m_device->PresentCount(), 1u);
}

// Checks the fill rule for vertices given directly in pixels: left and top edges belong to the
// quad, right and bottom edges do not. An offset of half a pixel in the mapping to the screen
// could gain or lose a row or column at these edges.
TEST_F(DeviceTest, PreTransformedQuadCoversExactlyItsPixels)
{
    m_device->Clear(kClearTarget | kClearZBuffer, kClear, 1.0f, 0);
    m_device->BeginScene();
    m_device->SetFVF(gfxtest::kScreenFvf);
    // The edges run from 10 to 20 across and from 5 to 15 down, so the filled pixels are 10 to 19
    // and 5 to 14.
    auto quad = ScreenQuad(10, 5, 20, 15, 0xFFFF0000);
    ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(ScreenVertex)), kOk);
    m_device->EndScene();
    auto p = Read();
    EXPECT_EQ(Pixel(p, 10, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 19, 14), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 9, 5), kClear);
    EXPECT_EQ(Pixel(p, 20, 5), kClear);
    EXPECT_EQ(Pixel(p, 10, 4), kClear);
    EXPECT_EQ(Pixel(p, 10, 15), kClear);
}

// Goes through three set-ups of stage 0 in turn: the texture times the vertex colour with an alpha
// test, no texture at all, and an addition with the texture factor.
TEST_F(DeviceTest, TexturedQuadModulatesWithTheDiffuseColourAndAlphaTests)
{
    // Top row: opaque white, opaque red; bottom row: transparent green, half-transparent blue.
    auto tex = m_device->CreateTextureFromImage(
        SolidImage(2, 2, {0xFFFFFFFF, 0xFF0000FF, 0x00FF0000, 0x0000FF80}), 1);
    ASSERT_TRUE(tex);
    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    m_device->Clear(kClearZBuffer, 0, 1.0f, 0);
    m_device->SetTexture(0, tex.get());
    m_device->SetRenderState(RenderState::AlphaTestEnable, 1);
    // With a reference of 8 and greater-or-equal, the green texel with alpha 0 is dropped while
    // the blue one with alpha 128 is kept.
    m_device->SetRenderState(RenderState::AlphaRef, 8);
    m_device->SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
    m_device->SetFVF(gfxtest::kScreenFvf);
    // Half grey scales each texture channel by 128 / 255, so 255 becomes 128: white turns into
    // 0x808080, red into 0x800000 and blue into 0x000080. Blending is not switched on in this
    // test, so the half-transparent blue replaces the background instead of mixing with it.
    auto quad = ScreenQuad(0, 0, kWidth, kHeight, 0xFF808080);
    ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(ScreenVertex)), kOk);
    auto p = Read();
    EXPECT_TRUE(ColorNear(Pixel(p, 5, 5), 0xFF808080)) << std::hex << Pixel(p, 5, 5);
    EXPECT_TRUE(ColorNear(Pixel(p, kWidth - 5, 5), 0xFF800000)) << std::hex << Pixel(p, kWidth - 5, 5);
    EXPECT_EQ(Pixel(p, 5, kHeight - 5), kClear);  // alpha 0 fails the test
    EXPECT_TRUE(ColorNear(Pixel(p, kWidth - 5, kHeight - 5), 0xFF000080)) << std::hex << Pixel(p, kWidth - 5, kHeight - 5);

    // A null texture samples white: the quad shows its own colour.
    m_device->SetTexture(0, nullptr);
    m_device->SetRenderState(RenderState::AlphaTestEnable, 0);
    quad = ScreenQuad(0, 0, 8, 8, 0xFF00FF00);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(ScreenVertex));
    p = Read();
    EXPECT_EQ(Pixel(p, 3, 3), 0xFF00FF00u);

    // Stage 0 adding the texture factor to the diffuse colour.
    m_device->SetRenderState(RenderState::TextureFactor, 0xFF0000FF);
    m_device->SetTextureStageState(0, TextureStageState::ColorOp, kTopAdd);
    m_device->SetTextureStageState(0, TextureStageState::ColorArg1, kTaTFactor);
    m_device->SetTextureStageState(0, TextureStageState::ColorArg2, kTaDiffuse);
    // Red 0x80 plus the factor's blue 0xFF gives 0x8000FF. Multiplying the same two colours would
    // give black, so the result tells the two operations apart.
    quad = ScreenQuad(0, 0, 8, 8, 0xFF800000);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(ScreenVertex));
    p = Read();
    EXPECT_TRUE(ColorNear(Pixel(p, 3, 3), 0xFF8000FF)) << std::hex << Pixel(p, 3, 3);
}

// Puts vertices through the projection and checks depth testing first, then culling. The near quad
// is reused for the culling half.
TEST_F(DeviceTest, TransformedGeometryDepthTestsAndCullsCounterClockwise)
{
    // ColorVertex has no normal, and lighting is on by default; with it off, the vertex colours
    // reach the screen unchanged.
    m_device->SetRenderState(RenderState::Lighting, 0);
    m_device->SetTransform(TransformType::Projection,
                           MatrixPerspectiveFovLH(1.0f, float(kWidth) / kHeight, 1.0f, 100.0f));
    m_device->SetFVF(kColorFvf);
    m_device->Clear(kClearTarget | kClearZBuffer, kClear, 1.0f, 0);
    auto nearQuad = WorldQuad(1.0f, 5.0f, 0xFFFF0000);
    // With a field of view of 1 radian, half the visible height at depth z is z * tan(0.5), about
    // 0.546 z. The near quad therefore reaches 1 / 2.73, or 37%, of the way from the centre to the
    // top edge, and this one 4 / 5.46, or 73%. That leaves a band above the near quad where only
    // the far one shows, and a border with neither.
    auto farQuad = WorldQuad(4.0f, 10.0f, 0xFF0000FF);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, nearQuad.data(), sizeof(ColorVertex));
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, farQuad.data(), sizeof(ColorVertex));
    auto p = Read();
    EXPECT_EQ(Pixel(p, kWidth / 2, kHeight / 2), 0xFFFF0000u);  // the near quad wins though drawn first
    EXPECT_EQ(Pixel(p, kWidth / 2, 10), 0xFF0000FFu);           // the far quad is larger on screen
    EXPECT_EQ(Pixel(p, 0, 0), kClear);

    // The same triangles wound the other way are culled by default, drawn without culling.
    m_device->Clear(kClearTarget | kClearZBuffer, kClear, 1.0f, 0);
    // Swapping the last two vertices gives lower left, lower right, upper left, which runs
    // counter-clockwise. This one triangle covers only the lower left half of the quad, so the
    // samples are taken left of and below the centre.
    std::vector<ColorVertex> reversed = {nearQuad[0], nearQuad[2], nearQuad[1]};
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, reversed.data(), sizeof(ColorVertex));
    EXPECT_EQ(Pixel(Read(), kWidth / 2 - 4, kHeight / 2 + 4), kClear);
    m_device->SetRenderState(RenderState::CullMode, kCullNone);
    // No clear is needed before this draw, because the culled one left the target as it was.
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, reversed.data(), sizeof(ColorVertex));
    EXPECT_EQ(Pixel(Read(), kWidth / 2 - 4, kHeight / 2 + 4), 0xFFFF0000u);
}

// Alpha 64 against reference 128 under every compare function, and functions out of range,
// which pass everything: each state draws through a program made for it.
TEST_F(DeviceTest, EveryAlphaCompareFunctionDecides)
{
    // The low byte 0x40 is alpha 64. The quad's vertex alpha is 255, so the product that is tested
    // stays 64.
    auto tex = m_device->CreateTextureFromImage(SolidImage(1, 1, {0xFFFFFF40}), 1);
    ASSERT_TRUE(tex);
    m_device->SetTexture(0, tex.get());
    m_device->SetFVF(gfxtest::kScreenFvf);
    m_device->SetRenderState(RenderState::AlphaTestEnable, 1);
    m_device->SetRenderState(RenderState::AlphaRef, 128);
    // Each function is paired with whether the quad must appear. As 64 is below 128, less,
    // less-or-equal and not-equal let it through, while equal, greater and greater-or-equal reject
    // it.
    const std::pair<uint32_t, bool> cases[] = {{kCmpNever, false},        {kCmpLess, true},     {kCmpEqual, false},
                                               {kCmpLessEqual, true},     {kCmpGreater, false}, {kCmpNotEqual, true},
                                               {kCmpGreaterEqual, false}, {kCmpAlways, true},   {0, true},
                                               {9, true}};
    for (const auto& [func, drawn] : cases) {
        m_device->SetRenderState(RenderState::AlphaFunc, func);
        // Cleared on every pass, or a quad drawn under an earlier function would hide a rejection
        // by this one.
        m_device->Clear(kClearTarget, kClear, 1.0f, 0);
        auto quad = ScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
        // The draw must succeed even when the alpha test rejects all its pixels: the return code
        // tells whether the call was valid, not whether anything became visible.
        ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(ScreenVertex)), kOk);
        EXPECT_EQ(Pixel(Read(), 8, 8) != kClear, drawn) << "compare function " << func;
    }
}

// Draws a white quad at a known depth for each case and works out the fog from the centre pixel.
TEST_F(DeviceTest, TableFogFollowsEyeDepth)
{
    m_device->SetRenderState(RenderState::Lighting, 0);
    // The far plane at 2000 lies beyond the deepest case, 900, so that no quad is clipped away.
    m_device->SetTransform(TransformType::Projection,
                           MatrixPerspectiveFovLH(1.0f, float(kWidth) / kHeight, 1.0f, 2000.0f));
    m_device->SetFVF(kColorFvf);
    m_device->SetRenderState(RenderState::FogEnable, 1);
    m_device->SetRenderState(RenderState::FogColor, 0xFFFF0000);

    struct Case {
        uint32_t mode;
        float depth;
        // The share of the quad's own colour that is left: 1 means no fog, 0 means fog colour
        // only.
        float expectedFactor;
    };
    const Case cases[] = {
        {kFogExp2, 1000.0f / 3.0f, std::exp(-1.0f)},  // (0.003 x 333.3) squared = 1
        {kFogExp, 1000.0f / 3.0f, std::exp(-1.0f)},
        {kFogLinear, 575.0f, 0.5f},  // half way from 400 to 750
        {kFogLinear, 300.0f, 1.0f},
        {kFogLinear, 900.0f, 0.0f},
    };
    for (const Case& c : cases) {
        m_device->SetRenderState(RenderState::FogTableMode, c.mode);
        m_device->SetRenderStateF(RenderState::FogDensity, 0.003f);
        m_device->SetRenderStateF(RenderState::FogStart, 400.0f);
        m_device->SetRenderStateF(RenderState::FogEnd, 750.0f);
        m_device->Clear(kClearTarget | kClearZBuffer, kClear, 1.0f, 0);
        // Half the size equals the depth, so the quad grows with the distance and covers the
        // centre of the view in every case.
        auto quad = WorldQuad(c.depth, c.depth, 0xFFFFFFFF);
        m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(ColorVertex));
        const uint32_t got = Pixel(Read(), kWidth / 2, kHeight / 2);
        // White against red fog keeps red at 255 whatever the factor, while green and blue fall to
        // 255 times the factor. For the linear case at depth 575 the factor is (750 - 575) / (750
        // - 400) = 0.5, which gives 128; a factor of exp(-1) gives 94.
        const uint32_t gb = uint32_t(std::lround(255.0f * c.expectedFactor));
        EXPECT_TRUE(ColorNear(got, 0xFFFF0000u | gb << 8 | gb, 3))
            << "mode " << c.mode << " depth " << c.depth << ": " << std::hex << got;
    }
}

// Compares two kinds of block: one recorded between Begin and End, which holds only the states set
// in between, and one from CreateStateBlock, which takes a snapshot of the device. The steps
// depend on each other, as each Apply leaves the values that the next check starts from.
TEST_F(DeviceTest, StateBlocksRecordCaptureAndApply)
{
    ASSERT_EQ(m_device->BeginStateBlock(), kOk);
    // A second begin is refused but does not end the recording: the three states set after it
    // still land in the block.
    EXPECT_EQ(m_device->BeginStateBlock(), kInvalidCall);
    m_device->SetRenderState(RenderState::Lighting, 0);
    m_device->SetRenderState(RenderState::CullMode, kCullNone);
    m_device->SetSamplerState(0, SamplerState::AddressU, kAddressClamp);
    auto recorded = m_device->EndStateBlock();
    ASSERT_TRUE(recorded);
    // Recording does not change the device.
    EXPECT_EQ(m_device->GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(m_device->GetRenderState(RenderState::CullMode), uint32_t(kCullCounterClockwise));

    // Taken while the defaults are still in force, before the recorded block is first applied, so
    // that applying it at the end must bring lighting, depth testing and wrapping back.
    auto all = m_device->CreateStateBlock();
    // Changed after the snapshot and absent from the recorded block, so this one state tells the
    // two blocks apart.
    m_device->SetRenderState(RenderState::ZEnable, 0);
    recorded->Apply();
    EXPECT_EQ(m_device->GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(m_device->GetRenderState(RenderState::CullMode), uint32_t(kCullNone));
    EXPECT_EQ(m_device->GetSamplerState(0, SamplerState::AddressU), uint32_t(kAddressClamp));
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable), 0u);  // not in the block

    // Capture takes the current values of the block's states only.
    m_device->SetRenderState(RenderState::CullMode, kCullClockwise);
    recorded->Capture();
    // Moves the device away from the captured value. Without this, the Apply that follows would
    // have nothing to change and the check would prove nothing.
    m_device->SetRenderState(RenderState::CullMode, kCullNone);
    recorded->Apply();
    EXPECT_EQ(m_device->GetRenderState(RenderState::CullMode), uint32_t(kCullClockwise));

    all->Apply();
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(m_device->GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(m_device->GetSamplerState(0, SamplerState::AddressU), uint32_t(kAddressWrap));

    // A block holding a texture that is gone applies as "no texture".
    auto tex = m_device->CreateTexture(4, 4, 1, 0, PixelFormat::A8R8G8B8, Pool::Managed);
    ASSERT_TRUE(tex);
    m_device->SetTexture(0, tex.get());
    auto withTexture = m_device->CreateStateBlock();
    // Deleting the texture also takes it off stage 0. The block was made while the texture was
    // bound, so applying it must not put the dead pointer back.
    tex.reset();
    EXPECT_EQ(m_device->GetTexture(0), nullptr);
    withTexture->Apply();
    EXPECT_EQ(m_device->GetTexture(0), nullptr);
}

// Fills a vertex buffer through a lock, then draws the same quad with each index size and checks
// which locks and draws are refused.
TEST_F(DeviceTest, IndexedDrawsFromBuffersOf16And32BitIndices)
{
    m_device->SetFVF(gfxtest::kScreenFvf);
    auto vb = m_device->CreateVertexBuffer(4 * sizeof(ScreenVertex), kUsageWriteOnly | kUsageDynamic, gfxtest::kScreenFvf,
                                           Pool::Default);
    ASSERT_TRUE(vb);
    void* data = nullptr;
    // An offset and size of zero lock the whole buffer, which is why all four vertices can be
    // copied in below.
    ASSERT_EQ(vb->Lock(0, 0, &data, kLockDiscard), kOk);
    void* again = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &again, 0), kInvalidCall);  // already locked
    auto quad = ScreenQuad(4, 4, 12, 12, 0xFF00FF00);
    std::memcpy(data, quad.data(), 4 * sizeof(ScreenVertex));
    ASSERT_EQ(vb->Unlock(), kOk);
    // The length alone would fit, but starting at byte 8 it would end 8 bytes past the buffer.
    EXPECT_EQ(vb->Lock(8, 4 * sizeof(ScreenVertex), &data, 0), kInvalidCall);  // past the end

    for (IndexFormat format : {IndexFormat::Index16, IndexFormat::Index32}) {
        const uint32_t size = format == IndexFormat::Index32 ? 4 : 2;
        auto ib = m_device->CreateIndexBuffer(6 * size, kUsageWriteOnly, format, Pool::Default);
        ASSERT_TRUE(ib);
        // Two triangles sharing the edge between vertices 1 and 2, with the same winding as the
        // strip, so the default culling keeps both.
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), kOk);
        for (int i = 0; i < 6; ++i) {
            // The write must use the width of the buffer's format: 32-bit values in a 16-bit
            // buffer would run past its end.
            if (size == 4) static_cast<uint32_t*>(data)[i] = indices[i];
            else static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
        }
        ib->Unlock();
        m_device->Clear(kClearTarget, kClear, 1.0f, 0);
        m_device->SetStreamSource(vb.get(), 0, sizeof(ScreenVertex));
        m_device->SetIndices(ib.get());
        // The arguments are base vertex 0, lowest index 0, four vertices, first index 0 and two
        // triangles.
        ASSERT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), kOk);
        auto p = Read();
        EXPECT_EQ(Pixel(p, 4, 4), 0xFF00FF00u);
        EXPECT_EQ(Pixel(p, 11, 11), 0xFF00FF00u);
        EXPECT_EQ(Pixel(p, 12, 12), kClear);
        // An index past the vertices is refused rather than read on the GPU.
        EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 4, 0, 2), kInvalidCall);
        // Two triangles from index 3 on need indices 3 to 8, but the buffer holds only 0 to 5.
        EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 3, 2), kInvalidCall);
    }
    // A deleted buffer is no longer the stream.
    vb.reset();
    EXPECT_EQ(m_device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kInvalidCall);
}

// The draws trust the index bounds that the buffer keeps as it is written: every write, whole
// or in part, must reach them, and a base vertex may take no index outside the vertices.
TEST_F(DeviceTest, AnIndexedDrawReadsNoVertexOutsideTheStreamWhateverWasWritten)
{
    m_device->SetFVF(gfxtest::kScreenFvf);
    auto vb = m_device->CreateVertexBuffer(4 * sizeof(ScreenVertex), kUsageWriteOnly, gfxtest::kScreenFvf, Pool::Default);
    ASSERT_TRUE(vb);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), kOk);
    auto quad = ScreenQuad(4, 4, 12, 12, 0xFF00FF00);
    std::memcpy(data, quad.data(), 4 * sizeof(ScreenVertex));
    ASSERT_EQ(vb->Unlock(), kOk);

    for (IndexFormat format : {IndexFormat::Index16, IndexFormat::Index32}) {
        SCOPED_TRACE(format == IndexFormat::Index32 ? "32-bit" : "16-bit");
        const uint32_t size = format == IndexFormat::Index32 ? 4 : 2;
        // Twelve indices make two halves of two triangles each, which the draws below address with
        // a start of 0 or 6.
        auto ib = m_device->CreateIndexBuffer(12 * size, kUsageWriteOnly | kUsageDynamic, format, Pool::Default);
        ASSERT_TRUE(ib);
        // Writes indices from element at on, locked with the flags given.
        auto write = [&](uint32_t at, std::vector<uint32_t> values, uint32_t flags) {
            void* p = nullptr;
            // Offset and length are in bytes, hence the factor size. A failed ASSERT leaves only
            // this lambda, so the test itself carries on after it.
            ASSERT_EQ(ib->Lock(at * size, uint32_t(values.size()) * size, &p, flags), kOk);
            for (size_t i = 0; i < values.size(); ++i) {
                if (size == 4) static_cast<uint32_t*>(p)[i] = values[i];
                else static_cast<uint16_t*>(p)[i] = uint16_t(values[i]);
            }
            ASSERT_EQ(ib->Unlock(), kOk);
        };
        m_device->SetStreamSource(vb.get(), 0, sizeof(ScreenVertex));
        m_device->SetIndices(ib.get());
        // Draws six indices from start on and returns the result code, so that each expectation
        // below is one line.
        auto draw = [&](int32_t base, uint32_t start) {
            return m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, base, 0, 4, start, 2);
        };

        // The first half in range, the second naming vertex 9 of 4: each half as it is.
        write(0, {0, 1, 2, 2, 1, 3}, 0);
        write(6, {0, 1, 2, 2, 1, 9}, 0);
        EXPECT_EQ(draw(0, 0), kOk);
        // Only the range a draw uses may count. One maximum for the whole buffer would be 9 and
        // would refuse the valid first half as well.
        EXPECT_EQ(draw(0, 6), kInvalidCall);
        // Mended in part; then a stray index written into the first half by a partial lock.
        write(11, {3}, 0);
        EXPECT_EQ(draw(0, 6), kOk);
        // Index 4 belongs to the first half and 7 is past the four vertices, so the first half
        // becomes invalid while the second stays drawable. The no-overwrite flag must not keep the
        // write from reaching the bounds.
        write(4, {7}, kLockNoOverwrite);
        EXPECT_EQ(draw(0, 0), kInvalidCall);
        EXPECT_EQ(draw(0, 6), kOk);
        // Written whole with a discard: the old stray index is gone.
        write(0, {0, 1, 2, 2, 1, 3, 1, 2, 3, 3, 2, 1}, kLockDiscard);
        EXPECT_EQ(draw(0, 0), kOk);
        EXPECT_EQ(draw(0, 6), kOk);
        // A base vertex that moves an index past either end of the vertices.
        EXPECT_EQ(draw(1, 6), kInvalidCall);
        EXPECT_EQ(draw(-1, 6), kOk);  // 1..3 become 0..2
        EXPECT_EQ(draw(-1, 0), kInvalidCall);  // 0 would become -1
        // A read-only lock leaves the indices the GL buffer holds, and the bounds, as they were.
        void* p = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &p, kLockReadOnly), kOk);
        ASSERT_EQ(ib->Unlock(), kOk);
        EXPECT_EQ(draw(0, 0), kOk);

        // Accepted draws above have already painted the quad, so the target is cleared to make the
        // pixels prove this last draw.
        m_device->Clear(kClearTarget, kClear, 1.0f, 0);
        ASSERT_EQ(draw(0, 0), kOk);
        auto pixels = Read();
        EXPECT_EQ(Pixel(pixels, 4, 4), 0xFF00FF00u);
        EXPECT_EQ(Pixel(pixels, 11, 11), 0xFF00FF00u);
    }
}

// Works in two passes: the first writes a mark into the stencil buffer without touching the
// colours, the second draws over the whole target and is let through only where the mark is.
TEST_F(DeviceTest, StencilMasksLaterDraws)
{
    m_device->SetFVF(gfxtest::kScreenFvf);
    // Sets the stencil to 0 everywhere, which differs from the reference 1 used for the mark.
    m_device->Clear(kClearTarget | kClearStencil, kClear, 1.0f, 0);
    m_device->SetRenderState(RenderState::StencilEnable, 1);
    m_device->SetRenderState(RenderState::StencilFunc, kCmpAlways);
    m_device->SetRenderState(RenderState::StencilRef, 1);
    // Replace writes the reference value, so the stencil becomes 1 under the quad from 10 to 20.
    m_device->SetRenderState(RenderState::StencilPass, kStencilReplace);
    m_device->SetRenderState(RenderState::ColorWriteEnable, 0);
    auto mark = ScreenQuad(10, 10, 20, 20, 0xFFFFFFFF);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, mark.data(), sizeof(ScreenVertex));
    EXPECT_EQ(Pixel(Read(), 15, 15), kClear);

    m_device->SetRenderState(RenderState::ColorWriteEnable, 15);
    // The reference is still 1, so only marked pixels pass: (15, 15) turns blue and (5, 5), with
    // stencil 0, keeps the background. Keep leaves the mark itself unchanged.
    m_device->SetRenderState(RenderState::StencilFunc, kCmpEqual);
    m_device->SetRenderState(RenderState::StencilPass, kStencilKeep);
    auto all = ScreenQuad(0, 0, kWidth, kHeight, 0xFF0000FF);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, all.data(), sizeof(ScreenVertex));
    auto p = Read();
    EXPECT_EQ(Pixel(p, 15, 15), 0xFF0000FFu);
    EXPECT_EQ(Pixel(p, 5, 5), kClear);
}

// Checks flat shading on a triangle with three different corner colours, then the sum, angle and
// range of point lights.
TEST_F(DeviceTest, FlatShadingAndPointLights)
{
    m_device->SetRenderState(RenderState::Lighting, 0);
    m_device->SetRenderState(RenderState::ShadeMode, kShadeFlat);
    m_device->SetRenderState(RenderState::CullMode, kCullNone);
    m_device->SetFVF(gfxtest::kScreenFvf);
    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    // Pixel (20, 10) is well inside the triangle, where smooth shading would mix all three
    // colours. Direct3D takes the flat colour from the first vertex, whereas OpenGL by default
    // takes it from the last.
    ScreenVertex tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                           {0, 48, 0.5f, 1, 0xFF0000FF, 0, 0}};
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(ScreenVertex));
    auto p = Read();
    EXPECT_EQ(Pixel(p, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 20, 10), 0xFFFF0000u);  // the first vertex's colour everywhere

    // Two point lights (0.25 and 0.55) at the eye on a white quad facing them, lit per vertex:
    // each corner of the quad sees the light at cos = 5 / sqrt(27).
    struct LitVertex {
        float x, y, z, nx, ny, nz;
        uint32_t color;
    };
    m_device->SetRenderState(RenderState::Lighting, 1);
    m_device->SetTransform(TransformType::Projection,
                           MatrixPerspectiveFovLH(1.0f, float(kWidth) / kHeight, 1.0f, 100.0f));
    Light light;
    light.type = kLightPoint;
    light.position = {0.0f, 0.0f, 0.0f};
    light.range = 2000.0f;
    // A constant attenuation of 1 keeps the light from fading with distance, so only the angle
    // lowers the result.
    light.attenuation0 = 1.0f;
    light.diffuse = {0.25f, 0.25f, 0.25f, 1.0f};
    m_device->SetLight(0, light);
    light.diffuse = {0.55f, 0.55f, 0.55f, 1.0f};
    m_device->SetLight(1, light);
    m_device->LightEnable(0, true);
    m_device->LightEnable(1, true);
    m_device->SetFVF(kFvfXyz | kFvfNormal | kFvfDiffuse);
    LitVertex quad[4] = {{-1, -1, 5, 0, 0, -1, 0xFFFFFFFF}, {-1, 1, 5, 0, 0, -1, 0xFFFFFFFF},
                         {1, -1, 5, 0, 0, -1, 0xFFFFFFFF}, {1, 1, 5, 0, 0, -1, 0xFFFFFFFF}};
    m_device->Clear(kClearTarget | kClearZBuffer, kClear, 1.0f, 0);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(LitVertex));
    const uint32_t lit = Pixel(Read(), kWidth / 2, kHeight / 2);
    // The lights add up to 0.8 and the cosine is 5 / 5.196 = 0.962, which gives 0.770 * 255 = 196.
    // Lighting per pixel would see the centre head on and give 204, which is outside the tolerance
    // of 2.
    const uint32_t level = uint32_t(std::lround(0.8f * 5.0f / std::sqrt(27.0f) * 255.0f));
    EXPECT_TRUE(ColorNear(lit, 0xFF000000u | level * 0x010101u, 2)) << std::hex << lit;
    // Out of range, a light gives nothing.
    light.range = 1.0f;
    m_device->SetLight(0, light);
    // With light 1 off, only light 0 is left, and its range of 1 falls short of the corners at
    // distance 5.196.
    m_device->LightEnable(1, false);
    m_device->Clear(kClearTarget | kClearZBuffer, kClear, 1.0f, 0);
    m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(LitVertex));
    // Opaque black rather than the clear colour shows that the quad was drawn but received no
    // light.
    EXPECT_EQ(Pixel(Read(), kWidth / 2, kHeight / 2), 0xFF000000u);
}

TEST_F(DeviceTest, PointsTakeTheirSizeFromTheVertex)
{
    // The fields follow the order the vertex format requires: position with rhw, then point size,
    // then colour.
    struct PointVertex {
        float x, y, z, rhw, size;
        uint32_t color;
    };
    m_device->SetFVF(kFvfXyzRhw | kFvfPSize | kFvfDiffuse);
    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    // A size of 8 centred on (32, 24) spans 28 to 36 across and 20 to 28 down. Pixel (29, 21) is
    // near a corner of that square and would stay empty if the size were ignored and the point
    // drawn one pixel wide; (32, 30) is below it.
    PointVertex pt{32.0f, 24.0f, 0.5f, 1.0f, 8.0f, 0xFFFFFF00};
    ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveType::PointList, 1, &pt, sizeof(pt)), kOk);
    auto p = Read();
    EXPECT_EQ(Pixel(p, 32, 24), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(p, 29, 21), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(p, 32, 30), kClear);
}
