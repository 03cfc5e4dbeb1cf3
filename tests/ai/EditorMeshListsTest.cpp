// What the navigation-mesh editor draws, as lists: the cell triangles (fans, small cells
// skipped), the vertex normals, the cells outside the tilt range in their two greens, the route
// walk that always ends, and the ordered selection.
#include "ai/editor/EditorMeshLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/NavMesh.h"

namespace {

using U = std::vector<std::uint32_t>;

NavCell Cell(std::vector<std::uint16_t> corners, Vector3 normal)
{
    NavCell c;
    c.vertices = std::move(corners);
    c.normal = normal;
    return c;
}

// Seven corners; a cell of two corners, a level triangle, a level pentagon and a 45-degree one.
NavMesh Mesh()
{
    NavMesh mesh;
    for (int i = 0; i < 7; ++i) {
        NavVertex v;
        v.position = Vector3(float(i), 0.0f, float(i % 2));
        mesh.vertices.push_back(v);
    }
    const float s = std::sqrt(0.5f);
    mesh.cells.push_back(Cell({0, 1}, {0, 1, 0}));
    mesh.cells.push_back(Cell({0, 1, 2}, {0, 1, 0}));
    mesh.cells.push_back(Cell({2, 3, 4, 5, 6}, {0, 1, 0}));
    mesh.cells.push_back(Cell({4, 5, 6}, {s, s, 0}));
    return mesh;
}

TEST(EditorMeshLists, CellsAreFansAndCellsOfTwoCornersHaveNone)
{
    const NavMesh mesh = Mesh();
    EXPECT_EQ(editormesh::CellTriangles(mesh), (U{0, 1, 2, 2, 3, 4, 2, 4, 5, 2, 5, 6, 4, 5, 6}));
    EXPECT_EQ(editormesh::CellTriangles(mesh, {0, 3, 9}), (U{4, 5, 6}));
}

TEST(EditorMeshLists, VertexNormalsAverageTheirCellsAndAnUnusedCornerPointsUp)
{
    NavMesh mesh = Mesh();
    mesh.vertices.push_back(NavVertex{});
    const std::vector<Vector3> n = editormesh::VertexNormals(mesh);
    ASSERT_EQ(n.size(), 8u);
    EXPECT_NEAR(n[0].y, 1.0f, 1e-6f);
    // Corner 4: two level cells and the tilted one.
    const float length = std::sqrt(n[4].x * n[4].x + n[4].y * n[4].y);
    EXPECT_NEAR(length, 1.0f, 1e-5f);
    EXPECT_GT(n[4].x, 0.0f);
    EXPECT_EQ(n[7].y, 1.0f);
}

TEST(EditorMeshLists, TiltRangeSelectsCellsAndTheTiltListTakesTheDarkerCopy)
{
    const NavMesh mesh = Mesh();
    EXPECT_TRUE(editormesh::TiltTriangles(mesh, 0.0f, 180.0f, {}).empty());
    // 0 to 0: every cell that is not exactly level.
    EXPECT_EQ(editormesh::TiltTriangles(mesh, 0.0f, 0.0f, {}), (U{4, 5, 6}));
    EXPECT_EQ(editormesh::TiltTriangles(mesh, 0.0f, 0.0f, {3}), (U{11, 12, 13}));
    // A flagged cell inside the range draws nothing extra.
    EXPECT_TRUE(editormesh::TiltTriangles(mesh, 0.0f, 50.0f, {1, 3}).empty());
    // Below the minimum counts as outside too.
    EXPECT_EQ(editormesh::TiltTriangles(mesh, 30.0f, 90.0f, {}).size(), 12u);
}

TEST(EditorMeshLists, TheRouteWalkEndsAtTheGoalOrWhereTheTableBreaksAndNeverLoops)
{
    NavMesh mesh;
    mesh.vertices.resize(3);
    mesh.cells.resize(3);
    // 0 -> 1 -> 2, and a table that sends 2 back and forth with 1 on the way to 0.
    const std::uint16_t x = NavMesh::NoRoute;
    mesh.routes = {0, 1, 1, /**/ 2, 1, 2, /**/ 1, x, 2};
    const auto there = editormesh::WalkRoute(mesh, 0, 2);
    EXPECT_TRUE(there.reached);
    EXPECT_EQ(there.cells, (std::vector<int>{0, 1, 2}));
    const auto broken = editormesh::WalkRoute(mesh, 2, 1);
    EXPECT_FALSE(broken.reached);
    EXPECT_EQ(broken.cells, (std::vector<int>{2}));
    const auto looping = editormesh::WalkRoute(mesh, 1, 0);  // 1 -> 2 -> 1 -> ...
    EXPECT_FALSE(looping.reached);
    EXPECT_LE(looping.cells.size(), 4u);
    EXPECT_TRUE(editormesh::WalkRoute(mesh, 0, 7).cells.empty());
}

TEST(EditorMeshLists, SelectionListsStayOrderedWithoutDuplicates)
{
    std::vector<int> list;
    for (int cell : {7, 3, 7, 5, 3}) editormesh::InsertCell(list, cell);
    EXPECT_EQ(list, (std::vector<int>{3, 5, 7}));
    editormesh::EraseCell(list, 5);
    editormesh::EraseCell(list, 9);
    EXPECT_EQ(list, (std::vector<int>{3, 7}));
    EXPECT_TRUE(editormesh::HoldsCell(list, 7));
}

}  // namespace
