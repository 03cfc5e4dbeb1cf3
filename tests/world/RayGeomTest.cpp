#include "PhysicsTestSupport.h"

#include "world/CollideGeoms.h"
#include "world/CollisionCategory.h"
#include "world/RayGeom.h"
#include "world/TriMeshGeom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using physics_test::MakeFloor;
using physics_test::RecordingObject;

namespace {

// The floor's two triangles at y = 0 (0: x > z, 1: x < z) and a third one below, at y = -1.
class RayMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ray.Create(nullptr));
        ASSERT_TRUE(mesh.Create(nullptr, vertices, 12, 7, indices, 9, 12));
    }

    void Aim(float x, float z)
    {
        ASSERT_TRUE(ray.Set({x, 5, z}, {0, -1, 0}));
        ASSERT_TRUE(ray.SetLength(100));
    }

    const float vertices[21] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1,
                                -1, -1, -1, 1, -1, -1, 0, -1, 1};
    const std::uint32_t indices[9] = {0, 2, 1, 0, 3, 2, 4, 6, 5};
    RayGeom ray;
    TriMeshGeom mesh;
};

TEST_F(RayMeshTest, ReportsTheNearestTriangleInEitherArgumentOrder)
{
    EXPECT_EQ(ray.GetHitTriangle(), -1);
    EXPECT_TRUE(ray.GetClosestHit());
    struct Case {
        float x, z;
        std::int32_t triangle;
    };
    for (const Case& c : {Case{0.5f, -0.5f, 0}, Case{-0.5f, 0.5f, 1}, Case{0.6f, 0.3f, 0}}) {
        Aim(c.x, c.z);
        EXPECT_EQ(CollideGeoms(ray, mesh), 1);
        EXPECT_EQ(ray.GetHitTriangle(), c.triangle) << "ray first, at " << c.x << ", " << c.z;
        Aim(-c.x, -c.z);  // somewhere else first, so a stale value cannot pass
        CollideGeoms(mesh, ray);
        Aim(c.x, c.z);
        EXPECT_EQ(CollideGeoms(mesh, ray), 1);
        EXPECT_EQ(ray.GetHitTriangle(), c.triangle) << "mesh first, at " << c.x << ", " << c.z;
    }
    // A miss after a hit leaves -1, not the old triangle.
    Aim(3, 3);
    EXPECT_EQ(CollideGeoms(ray, mesh), 0);
    EXPECT_EQ(ray.GetHitTriangle(), -1);
}

TEST_F(RayMeshTest, WithoutClosestHitEveryTriangleReachesTheCallback)
{
    std::vector<std::int32_t> reported;
    ray.SetHitCallback([&](std::int32_t t) { reported.push_back(t); });
    ray.SetClosestHit(false);
    Aim(0.5f, -0.5f);
    EXPECT_EQ(CollideGeoms(mesh, ray), 2);
    EXPECT_EQ(reported, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(ray.GetHitTriangle(), 2);  // the last one reported
}

TEST(RayGeomTest, CellRayReadsTheNavigationCellInTheWorldPass)
{
    // The navigation mesh's 16-byte triangles carry the cell number in their fourth word; the
    // hit triangle is the cell under the ray because there is one triangle per cell.
    PhysicsWorld world;
    auto level = MakeFloor(world.GetSpace(), 10.0f, -0.5f);
    const float vertices[] = {-2, 0, -2, 2, 0, -2, 2, 0, 2, -2, 0, 2};
    const std::uint32_t cells[] = {0, 2, 1, 0, 0, 3, 2, 1};
    TriMeshGeom navMesh;
    ASSERT_TRUE(navMesh.Create(world.GetSpace(), vertices, 12, 4, cells, 6, 16));
    navMesh.SetCollisionBits(CatNavMesh, MaskNavMesh);
    RecordingObject sensor(NetObject::TypeSensor);
    RayGeom ray;
    ASSERT_TRUE(ray.Create(world.GetSpace()));
    ray.SetData(GeomSolid, &sensor);
    ray.SetCollisionBits(CatCellRay, MaskCellRay);
    ray.SetLength(5);

    ray.Set({-1, 2, 1}, {0, -1, 0});
    world.StepFrame(16);
    EXPECT_EQ(ray.GetHitTriangle(), 1);
    ASSERT_EQ(sensor.contacts.size(), 1u);  // the navigation mesh only, never the level
    EXPECT_EQ(sensor.contacts[0].other, nullptr);
    EXPECT_NEAR(sensor.contacts[0].position.y, 0.0f, 1e-5f);

    ray.Set({1, 2, -1}, {0, -1, 0});
    world.StepFrame(16);
    EXPECT_EQ(ray.GetHitTriangle(), 0);

    // Off the navigation mesh but over the level: no cell.
    ray.Set({5, 2, 5}, {0, -1, 0});
    world.StepFrame(16);
    EXPECT_EQ(ray.GetHitTriangle(), -1);
    EXPECT_EQ(sensor.contacts.size(), 2u);
}

}  // namespace
