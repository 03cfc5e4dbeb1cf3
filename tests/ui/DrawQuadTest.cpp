/*
 * Checks the quad drawing by reading pixels back from a real device, and the interface fonts by
 * their texture and draw resources. A last test runs the same calls with no device started by a
 * fixture.
 */
#include <gtest/gtest.h>

#include "math/MatrixHelpers.h"
#include "render/Font.h"
#include "render/GraphicsFixture.h"
#include "ui/DrawQuad.h"

namespace {

using namespace platform::gfx;

class DrawQuadTest : public rendertest::GraphicsTest {};

// In the interface space (640 by 480 units on a 640 by 480 target, y downwards, texel centres on
// pixel centres) a quad fills exactly its rectangle.
TEST_F(DrawQuadTest, FillsItsRectangleInTheInterfaceSpace)
{
    ASSERT_TRUE(StartGraphics());
    auto* device = Device();
    device->SetTransform(TransformType::Projection, MatrixOrthoOffCenterLH(0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1.0f));
    // The half-unit shift moves the quad's 100 to 200 span to 99.5 to 199.5, which covers pixels
    // 100 to 199.
    device->SetTransform(TransformType::World, MatrixTranslation(-0.5f, -0.5f, 0.0f));
    device->SetTransform(TransformType::View, IdentityMatrix);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::Lighting, 0);
    device->SetRenderState(RenderState::CullMode, kCullNone);
    device->Clear(kClearTarget | kClearZBuffer, 0xff000000, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, nullptr);
    device->SetFVF(gui::QuadVertexFormat());
    // The arguments run left, right, top, bottom, as the pixels probed below show.
    gui::DrawQuad(100.0f, 200.0f, 50.0f, 150.0f, 0xffff0000);
    device->EndScene();

    const auto pixels = Read();
    const uint32_t red = 0xffff0000, black = 0xff000000;
    // The four corner pixels and one inside must be red. The outside probes then check each edge,
    // standing one pixel further off at the right and bottom.
    for (auto [x, y] : {std::pair{100, 50}, {199, 50}, {100, 149}, {199, 149}, {150, 100}})
        EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, x, y), red)) << x << "," << y;
    for (auto [x, y] : {std::pair{99, 100}, {201, 100}, {150, 49}, {150, 151}})
        EXPECT_TRUE(testsupport::ColorNear(Pixel(pixels, x, y), black)) << x << "," << y;
}

TEST_F(DrawQuadTest, InterfaceFontsComeReadyToDraw)
{
    ASSERT_TRUE(StartGraphics());
    const auto font = gui::CreateInterfaceFont("Verdana", 10, Font::kBold);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->GetTexture(), nullptr);
    EXPECT_TRUE(font->HasDrawResources());
}

// A plain TEST has no graphics fixture, so drawing must return quietly and font creation must give
// null.
TEST(DrawQuadWithoutDeviceTest, DoesNothing)
{
    gui::DrawQuad(0.0f, 10.0f, 0.0f, 10.0f, 0xffffffff);
    EXPECT_EQ(gui::CreateInterfaceFont("Verdana", 10, 0), nullptr);
}

}  // namespace
