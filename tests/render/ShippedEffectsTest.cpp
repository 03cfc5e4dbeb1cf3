/*
 * Renders quads with the default effect and the sky box, then reads pixels back and compares them
 * with colours worked out by hand. SetUp writes a cube texture, starts the graphics and puts the
 * starting matrices into the shared effect. The tests then change World or View there and expect
 * the next draw to follow, without setting matrices on the drawing effect itself. The cube has to
 * be on disk before the graphics start, since the sky box texture is loaded during device
 * creation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GraphicsFixture.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/DdsFile.h"
#include "platform/gfx/Effect.h"
#include "render/TextureHandle.h"

using namespace platform::gfx;
using rendertest::GraphicsTest;
using testsupport::ColorNear;

namespace {

// The model vertex: position, normal, colour, u, v (36 bytes).
struct ModelVertex {
    // The order and the lack of padding must agree with kModelFvf, because the array goes to
    // DrawPrimitiveUP raw with sizeof(ModelVertex) as its stride: 12 + 12 + 4 + 8 = 36 bytes.
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u, v;
};
constexpr uint32_t kModelFvf = kFvfXyz | kFvfNormal | kFvfDiffuse | kFvfTex1;

class ShippedEffectsTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it is tested again before
        // m_graphics is touched.
        if (IsSkipped()) return;
        // A sky cube whose faces are told apart by colour: +x red, -x green, +y blue, -y yellow,
        // +z white, -z black.
        const uint8_t faces[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 255, 255}, {0, 0, 0}};
        Image cube;
        cube.type = TextureType::Cube;
        for (const auto& f : faces) {
            ImageLevel l;
            l.width = l.height = 4;
            for (int i = 0; i < 16; ++i) l.rgba.insert(l.rgba.end(), {f[0], f[1], f[2], 255});
            cube.surfaces.push_back({l});
        }
        WriteTexture("SkyBoxCube.dds", WriteDds(cube));
        ASSERT_TRUE(StartGraphics());
        m_graphics->SetSkyColor(0, 0, 0);
        m_graphics->ApplySkyColor();
        // Fog would blend the drawn colours with the fog colour and spoil the pixel comparisons.
        Device()->SetRenderState(RenderState::FogEnable, 0);
        m_projection = MatrixPerspectiveFovLH(1.0f, 640.0f / 480.0f, 1.0f, 1000.0f);
        Effect* shared = m_graphics->GetSharedEffect().Get();
        shared->SetMatrix("View", Matrix4());
        shared->SetMatrix("Projection", m_projection);
        shared->SetMatrix("ViewProjection", m_projection);
        shared->SetMatrix("World", Matrix4());
    }

    // Reads the frame back at the call, so it must follow the draw; (320, 240) is the middle of
    // the 640 x 480 target.
    uint32_t Centre() { return Pixel(Read(), 320, 240); }

    Matrix4 m_projection;
};

}  // namespace

TEST_F(ShippedEffectsTest, TheDefaultEffectDrawsLitTexturedModelsThroughTheSharedMatrices)
{
    Effect* shared = m_graphics->GetSharedEffect().Get();
    // The sun straight behind the eye, full light, no ambient.
    shared->SetVector("lightdir", Vector4(0.0f, 0.0f, 1.0f, 1.0f));
    shared->SetVector("lightdiffuse", Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    shared->SetVector("ambient", Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    const ModelVertex quad[4] = {{-1, -1, 5, 0, 0, -1, 0xFF00FF00, 0, 1}, {-1, 1, 5, 0, 0, -1, 0xFF00FF00, 0, 0},
                                 {1, -1, 5, 0, 0, -1, 0xFF00FF00, 1, 1}, {1, 1, 5, 0, 0, -1, 0xFF00FF00, 1, 0}};
    Effect* e = m_graphics->GetDefaultEffect().Get();
    ASSERT_TRUE(e);
    Device()->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    Device()->SetFVF(kModelFvf);
    e->SetTexture("diffuse", nullptr);
    unsigned passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), kOk);
    for (unsigned p = 0; p < passes; ++p) {
        e->BeginPass(p);
        Device()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(ModelVertex));
        e->EndPass();
    }
    e->End();
    // The normal (0, 0, -1) faces straight against the light direction (0, 0, 1), so the diffuse
    // factor is 1 and the green of the vertices comes through undimmed.
    EXPECT_TRUE(ColorNear(Centre(), 0xFF00FF00, 2)) << std::hex << Centre();

    // Moved by the shared world matrix: off to the right, the centre stays black.
    shared->SetMatrix("World", MatrixTranslation(3.0f, 0.0f, 0.0f));
    Device()->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    e->Begin(&passes, 0);
    e->BeginPass(0);
    Device()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(ModelVertex));
    e->EndPass();
    e->End();
    const auto p = Read();
    EXPECT_EQ(Pixel(p, 320, 240), 0xFF000000u);
    // At depth 5 half the screen width covers 5 * tan(0.5) * 4/3, about 3.64 units, or 88 pixels a
    // unit. The moved quad spans x 2 to 4, so it starts near pixel 496 and runs past the right
    // edge; 560 lies well inside it.
    EXPECT_TRUE(ColorNear(Pixel(p, 320 + 240, 240), 0xFF00FF00, 2)) << std::hex << Pixel(p, 560, 240);
}

TEST_F(ShippedEffectsTest, TheSkyBoxShowsTheCubeFaceTheViewLooksAt)
{
    SkyBox& sky = m_graphics->GetSkyBox();
    ASSERT_TRUE(sky.HasMesh());
    ASSERT_TRUE(sky.GetTexture().Get());
    struct Case {
        Matrix4 view;
        uint32_t expected;
    };
    const Vector3 eye(0, 0, 0);
    // Looking along +y needs another up vector: with (0, 1, 0) it would be parallel to the view
    // direction and the view matrix would have no defined right axis.
    const Case cases[] = {
        {MatrixLookAtLH(eye, Vector3(0, 0, 1), Vector3(0, 1, 0)), 0xFFFFFFFF},
        {MatrixLookAtLH(eye, Vector3(1, 0, 0), Vector3(0, 1, 0)), 0xFFFF0000},
        {MatrixLookAtLH(eye, Vector3(-1, 0, 0), Vector3(0, 1, 0)), 0xFF00FF00},
        {MatrixLookAtLH(eye, Vector3(0, 1, 0), Vector3(0, 0, -1)), 0xFF0000FF},
        {MatrixLookAtLH(eye, Vector3(0, 0, -1), Vector3(0, 1, 0)), 0xFF000000},
    };
    // The sky colour is black at a quarter: the faces show three quarters of themselves.
    for (const Case& c : cases) {
        m_graphics->GetSharedEffect()->SetMatrix("View", c.view);
        // Grey matches none of the expected colours, so a sky that draws nothing fails even in the
        // case that expects black.
        Device()->Clear(kClearTarget | kClearZBuffer, 0xFF808080, 1.0f, 0);
        ASSERT_TRUE(sky.Render(eye));
        const uint32_t e = c.expected;
        // Scales the channels one by one and keeps alpha full: white gives 255 * 3 / 4 = 191, so
        // 0xFFBFBFBF is wanted.
        const uint32_t want = 0xFF000000u | (((e >> 16) & 0xFF) * 3 / 4) << 16 | (((e >> 8) & 0xFF) * 3 / 4) << 8 |
                              ((e & 0xFF) * 3 / 4);
        EXPECT_TRUE(ColorNear(Centre(), want, 3)) << std::hex << Centre() << " want " << want;
    }
}
