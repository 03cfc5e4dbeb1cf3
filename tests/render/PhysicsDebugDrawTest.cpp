// The physics debug view on the screen: translucent boxes and spheres in the colour of their
// state, rays as lines, through the call the in-game states make after the scene.
#include <gtest/gtest.h>

#include <numbers>

#include "GraphicsFixture.h"
#include "math/MatrixHelpers.h"
#include "render/PhysicsDebugDrawer.h"
#include "world/BoxGeom.h"
#include "world/PhysicsWorld.h"
#include "world/RayGeom.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

namespace {

using namespace platform::gfx;

// Seen from the origin along +z with a quarter-turn field of view on 640 x 480, a point
// (x, y, 10) lands on pixel (320 + 24 x, 240 - 24 y).
class PhysicsDebugDrawTest : public rendertest::GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(StartGraphics());
        m_world = std::make_unique<PhysicsWorld>();
    }
    void TearDown() override
    {
        m_world.reset();
        GraphicsTest::TearDown();
    }

    // One frame: cleared black, the debug view of the world, read back.
    std::vector<uint32_t> DrawFrame()
    {
        platform::gfx::Device* device = Device();
        device->SetTransform(TransformType::View, MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
        device->SetTransform(TransformType::Projection,
                             MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 640.0f / 480.0f, 1.0f, 100.0f));
        device->BeginScene();
        device->Clear(kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
        m_world->DebugDraw({0, 0, 0}, true);
        device->EndScene();
        return Read();
    }

    std::unique_ptr<PhysicsWorld> m_world;
};

// The colour times alpha 128 over black, once for the front face and once more for the back
// (no culling, no depth writes): 0.752 of the colour.
uint32_t TwoLayers(uint32_t r, uint32_t g, uint32_t b)
{
    const float k = 128.0f / 255.0f * (1.0f + 127.0f / 255.0f);
    return Argb(0xFF, uint32_t(r * k + 0.5f), uint32_t(g * k + 0.5f), uint32_t(b * k + 0.5f));
}

TEST_F(PhysicsDebugDrawTest, BoxesSpheresAndRaysShowInTheirColours)
{
    BoxGeom box;  // no body: green
    ASSERT_TRUE(box.Create(m_world->GetSpace(), 2, 2, 2));
    box.SetPosition({-2.5f, 1.5f, 10});
    RigidBody body;  // asleep: red-brown
    ASSERT_TRUE(body.Create());
    SphereGeom sphere;
    ASSERT_TRUE(sphere.Create(m_world->GetSpace(), 1.0f));
    sphere.SetBody(&body);
    body.SetPosition({2.5f, 1.5f, 10});
    body.Sleep();
    RayGeom ray;  // along x at y = -2, six long
    ASSERT_TRUE(ray.Create(m_world->GetSpace()));
    ray.Set({-3, -2, 10}, {1, 0, 0});
    ray.SetLength(6);

    const auto p = DrawFrame();
    EXPECT_PRED3(testsupport::ColorNear, Pixel(p, 260, 204), TwoLayers(32, 196, 32), 3);
    EXPECT_PRED3(testsupport::ColorNear, Pixel(p, 380, 204), TwoLayers(128, 64, 64), 3);
    EXPECT_EQ(Pixel(p, 320, 204), 0xFF000000u);  // between them
    EXPECT_EQ(Pixel(p, 260, 240), 0xFF000000u);  // below the box

    // The line: one pixel thick, once blended, from x = -3 to 3 (pixels 248 to 392).
    const uint32_t line = Argb(0xFF, 16, 98, 16);
    int lineRows = 0;
    for (int y = 280; y <= 296; ++y)
        if (testsupport::ColorNear(Pixel(p, 320, y), line, 3)) ++lineRows;
    EXPECT_GE(lineRows, 1);
    EXPECT_LE(lineRows, 2);
    EXPECT_EQ(Pixel(p, 320, 270), 0xFF000000u);
    EXPECT_EQ(Pixel(p, 230, 288), 0xFF000000u);  // before its origin
    EXPECT_EQ(Pixel(p, 410, 288), 0xFF000000u);  // past its end
}

TEST_F(PhysicsDebugDrawTest, LeavesTheStatesTheSceneExpects)
{
    BoxGeom box;
    ASSERT_TRUE(box.Create(m_world->GetSpace(), 1, 1, 1));
    box.SetPosition({0, 0, 10});
    DrawFrame();
    platform::gfx::Device* device = Device();
    EXPECT_EQ(device->GetRenderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device->GetRenderState(RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(device->GetRenderState(RenderState::CullMode), kCullCounterClockwise);
    EXPECT_EQ(device->GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(device->GetTextureStageState(0, TextureStageState::ColorArg1), kTaTexture);
    EXPECT_EQ(device->GetTextureStageState(0, TextureStageState::AlphaArg1), kTaTexture);
    EXPECT_EQ(device->GetTextureStageState(0, TextureStageState::ColorOp), kTopModulate);
}

// The meshes belong to the device: a device made again (new video settings) gets its own.
TEST_F(PhysicsDebugDrawTest, DrawsAgainOnADeviceMadeAgain)
{
    BoxGeom box;
    ASSERT_TRUE(box.Create(m_world->GetSpace(), 2, 2, 2));
    box.SetPosition({0, 0, 10});
    ASSERT_TRUE(m_graphics->GetPhysicsDebugDrawer().HasMeshes());
    GraphicsSettings settings = m_graphics->GetSettings();
    settings.waitvsync = !settings.waitvsync;
    ASSERT_TRUE(m_graphics->Create(settings));
    EXPECT_TRUE(m_graphics->GetPhysicsDebugDrawer().HasMeshes());
    const auto p = DrawFrame();
    EXPECT_PRED3(testsupport::ColorNear, Pixel(p, 320, 240), TwoLayers(32, 196, 32), 3);
}

}  // namespace
