#include "PhysicsTestSupport.h"

#include "world/CollideGeoms.h"
#include "world/CollisionCategory.h"
#include "world/RayGeom.h"

#include <ode/ode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A level file's vertex record: the position first, then normal, colour and texture
// coordinates (44 bytes).
struct FileVertex {
    float position[3];
    float rest[8];
};
static_assert(sizeof(FileVertex) == 44);

TEST(LevelTriMeshGeomTest, KeepsItsOwnCopyOfTheLevelsTriangles)
{
    PhysicsWorld world;
    std::vector<FileVertex> table(4);
    const float corners[4][3] = {{-5, 1, -5}, {5, 1, -5}, {5, 1, 5}, {-5, 1, 5}};
    for (int v = 0; v < 4; ++v) {
        std::memcpy(table[v].position, corners[v], sizeof corners[v]);
        for (float& f : table[v].rest) f = 99.0f;
    }
    LevelTriMeshGeom level;
    ASSERT_TRUE(level.Build(world.GetSpace(), table.data(), sizeof(FileVertex), 4, {0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(level.GetIndices().size(), 6u);
    EXPECT_EQ(level.GetPositions().size(), 12u);
    EXPECT_EQ(dGeomGetCategoryBits(level.GetId()), CollisionBits{CatLevel});
    EXPECT_EQ(dGeomGetCollideBits(level.GetId()), MaskLevel);
    EXPECT_EQ(level.GetData().owner, nullptr);
    // The level file may be reloaded while the mesh lives.
    table.assign(4, FileVertex{});

    RayGeom ray;
    ASSERT_TRUE(ray.Create(nullptr));
    ray.Set({-2, 3, 2}, {0, -1, 0});
    ASSERT_EQ(CollideGeoms(ray, level), 1);
    EXPECT_EQ(ray.GetHitTriangle(), 1);

    // A rebuild with a refused mesh leaves no mesh rather than half of one.
    ASSERT_FALSE(physics_test::CaptureLog([&] {
                     EXPECT_FALSE(level.Build(world.GetSpace(), corners, 12, 4, {0, 1, 7}));
                 }).empty());
    EXPECT_EQ(level.GetId(), nullptr);
    EXPECT_TRUE(level.GetIndices().empty());
    EXPECT_EQ(CollideGeoms(ray, level), 0);
}

}  // namespace
