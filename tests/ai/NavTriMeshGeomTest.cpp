#include "NavMeshTestSupport.h"

#include "ai/NavTriMeshGeom.h"
#include "world/PhysicsTestSupport.h"
#include "world/RayGeom.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

using namespace navtest;

namespace {

// Seen from above: cell 0 a square of four corners on x < 0 (two triangles), cell 1 a line of
// two corners (no triangle), cells 2 and 3 the two triangles of the square on x > 0.
NavMesh Field()
{
    NavMesh mesh;
    mesh.vertices = {Vertex({-4, 0, -4}, {0}), Vertex({0, 0, -4}, {0, 2, 3}), Vertex({0, 0, 4}, {0, 2}),
                     Vertex({-4, 0, 4}, {0}), Vertex({4, 0, -4}, {1, 3}), Vertex({4, 0, 4}, {1, 2, 3})};
    mesh.cells = {Cell({0, 3, 2, 1}, {2, 3}, {-2, 0, 0}), Cell({4, 5}, {}, {4, 0, 0}),
                  Cell({1, 2, 5}, {0, 3}, {1.3f, 0, 1.3f}), Cell({1, 5, 4}, {0, 2}, {2.7f, 0, -1.3f})};
    return mesh;
}

TEST(NavTriMeshGeomTest, ACellRayOverTheLevelAndTheNavigationMeshReturnsTheCell)
{
    PhysicsWorld world;
    // The level lies just above the navigation mesh: were it to answer a cell ray, its triangle
    // would be the nearer one.
    auto level = physics_test::MakeFloor(world.GetSpace(), 10.0f, 0.2f);
    NavTriMeshGeom navMesh;
    ASSERT_TRUE(navMesh.BuildFromNavMesh(world.GetSpace(), Field()));
    EXPECT_EQ(navMesh.TriangleCount(), 4u);
    EXPECT_EQ(dGeomGetCategoryBits(navMesh.GetId()), CatNavMesh);
    EXPECT_EQ(dGeomGetCollideBits(navMesh.GetId()), MaskNavMesh);

    physics_test::RecordingObject sensor(NetObject::TypeSensor);
    RayGeom ray;
    ASSERT_TRUE(ray.Create(world.GetSpace()));
    ray.SetData(GeomSolid, &sensor);
    ray.SetCollisionBits(CatCellRay, MaskCellRay);
    ASSERT_TRUE(ray.SetLength(5));

    struct Case {
        float x, z;
        std::int32_t cell;
    };
    for (const Case& c : {Case{-1, 3, 0}, Case{-3, -3, 0}, Case{1, 2, 2}, Case{3, -3, 3}, Case{8, 8, -1}}) {
        ASSERT_TRUE(ray.Set({c.x, 2, c.z}, {0, -1, 0}));
        const std::size_t touched = sensor.contacts.size();
        world.StepFrame(16);
        EXPECT_EQ(navMesh.GetCell(ray.GetHitTriangle()), c.cell) << c.x << ", " << c.z;
        if (c.cell >= 0) {
            ASSERT_EQ(sensor.contacts.size(), touched + 1);  // one contact: the navigation mesh
            EXPECT_NEAR(sensor.contacts.back().position.y, 0.0f, 1e-5f);
        } else {
            EXPECT_EQ(sensor.contacts.size(), touched);  // over the level alone: nothing
        }
    }
}

TEST(NavTriMeshGeomTest, TrianglesCarryTheirCellAndABadMeshLeavesNoGeom)
{
    NavTriMeshGeom geom;
    ASSERT_TRUE(geom.BuildFromNavMesh(nullptr, Field()));
    EXPECT_EQ(geom.GetTriangles(),
              (std::vector<std::uint32_t>{0, 3, 2, 0, 0, 2, 1, 0, 1, 2, 5, 2, 1, 5, 4, 3}));
    EXPECT_EQ(geom.GetCell(-1), -1);
    EXPECT_EQ(geom.GetCell(4), -1);

    // A rebuild replaces the mesh.
    NavMesh one = Field();
    one.cells.resize(1);
    ASSERT_TRUE(geom.BuildFromNavMesh(nullptr, one));
    EXPECT_EQ(geom.TriangleCount(), 2u);

    NavMesh broken = Field();
    broken.cells[2].vertices[1] = 6;  // no such corner
    const std::string log = CaptureLog([&] { EXPECT_FALSE(geom.BuildFromNavMesh(nullptr, broken)); });
    EXPECT_NE(log.find("vertex index past the last vertex"), std::string::npos) << log;
    EXPECT_EQ(geom.GetId(), nullptr);
    EXPECT_EQ(geom.TriangleCount(), 0u);

    CaptureLog([&] { EXPECT_FALSE(geom.BuildFromNavMesh(nullptr, NavMesh())); });
    EXPECT_EQ(geom.GetId(), nullptr);
}

}  // namespace
