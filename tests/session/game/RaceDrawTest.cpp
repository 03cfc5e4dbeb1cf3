// The next gate as the camera has the race draw it: a glowing sphere through "checkpt".
#include <gtest/gtest.h>

#include <memory>

#include "math/MatrixHelpers.h"
#include "render/GraphicsFixture.h"
#include "session/game/RaceLevel.h"
#include "world/PhysicsWorld.h"

namespace {

using platform::gfx::TransformType;

class RaceDrawTest : public rendertest::GraphicsTest {
protected:
    void TearDown() override
    {
        m_race.reset();
        m_world.reset();
        GraphicsTest::TearDown();
    }

    // One frame looking down +z from the origin at a gate 60 ahead; the centre pixel.
    std::uint32_t DrawGateAhead(int index, int& result)
    {
        platform::gfx::Device* device = Device();
        device->SetTransform(TransformType::View, MatrixLookAtLH(ZeroVector, UnitZ, UnitY));
        device->SetTransform(TransformType::Projection, MatrixPerspectiveFovLH(0.7853982f, 4.0f / 3.0f, 0.5f, 1000.0f));
        device->Clear(platform::gfx::kClearTarget | platform::gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        result = m_race->DrawCheckpoint(index);
        device->EndScene();
        const auto pixels = Read();
        return Pixel(pixels, 320, 240) & 0x00FFFFFFu;
    }

    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<RaceLevel> m_race;
};

TEST_F(RaceDrawTest, TheGateGlowsWhereItStands)
{
    ASSERT_TRUE(StartGraphics());
    m_world = std::make_unique<PhysicsWorld>();
    m_race = std::make_unique<RaceLevel>();
    EXPECT_EQ(LogText().find("Failed to load checkpoint shader"), std::string::npos);
    m_race->AddCheckpoint({0, 0, 60}, 0);

    int result = -1;
    const std::uint32_t lit = DrawGateAhead(0, result);
    EXPECT_FALSE(platform::Failed(result));
    EXPECT_NE(lit, 0u);
    // Red and green over blue: the gate's gold.
    EXPECT_GT((lit >> 16) & 0xFF, lit & 0xFF);

    // No such gate: nothing drawn, the count returned.
    EXPECT_EQ(DrawGateAhead(1, result), 0u);
    EXPECT_EQ(result, 1);
}

TEST_F(RaceDrawTest, WithoutItsEffectTheGateIsNotDrawn)
{
    // A race made before the effects exist finds no "checkpt".
    m_world = std::make_unique<PhysicsWorld>();
    m_race = std::make_unique<RaceLevel>();
    EXPECT_NE(LogText().find("Failed to load checkpoint shader 'checkpt'.\n"), std::string::npos);
    ASSERT_TRUE(StartGraphics());
    m_race->AddCheckpoint({0, 0, 60}, 0);
    int result = -1;
    EXPECT_EQ(DrawGateAhead(0, result), 0u);
    EXPECT_EQ(result, 0);
}

}  // namespace
