/*
 * Turns a NavMesh into flat index, normal and route lists for the editor and leaves the mesh
 * unchanged. The triangle lists share one fan helper, so every three indices in a row form a
 * triangle. The cell-list helpers keep their vectors sorted, and TiltTriangles relies on that
 * order when it looks cells up by binary search.
 */
#include "ai/editor/EditorMeshLists.h"

#include <algorithm>
#include <cmath>

#include "ai/NavMesh.h"

namespace editormesh {

namespace {

void AppendFan(const NavMesh& mesh, std::size_t cell, std::uint32_t offset, std::vector<std::uint32_t>& out)
{
    const auto& corners = mesh.cells[cell].vertices;
    // Corners 4, 7, 9, 12 with offset 0 give 4 7 9 and 4 9 12. The test is k + 1 < size because
    // size - 1 would wrap around for a cell without corners.
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        out.push_back(corners[0] + offset);
        out.push_back(corners[k] + offset);
        out.push_back(corners[k + 1] + offset);
    }
}

}  // namespace

std::vector<std::uint32_t> CellTriangles(const NavMesh& mesh)
{
    std::vector<std::uint32_t> out;
    out.reserve(mesh.cells.size() * 3);
    for (std::size_t i = 0; i < mesh.cells.size(); ++i) AppendFan(mesh, i, 0, out);
    return out;
}

std::vector<std::uint32_t> CellTriangles(const NavMesh& mesh, const std::vector<int>& only)
{
    std::vector<std::uint32_t> out;
    for (int cell : only)
        if (cell >= 0 && std::size_t(cell) < mesh.cells.size()) AppendFan(mesh, std::size_t(cell), 0, out);
    return out;
}

std::vector<Vector3> VertexNormals(const NavMesh& mesh)
{
    std::vector<Vector3> sums(mesh.vertices.size(), Vector3(0.0f, 0.0f, 0.0f));
    for (const NavCell& cell : mesh.cells)
        for (std::uint16_t v : cell.vertices)
            if (v < sums.size()) sums[v] = sums[v] + cell.normal;
    for (Vector3& n : sums) {
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = length > 0.0f ? Vector3(n.x / length, n.y / length, n.z / length) : Vector3(0.0f, 1.0f, 0.0f);
    }
    return sums;
}

float CellTilt(const Vector3& normal)
{
    // Rounding can leave y just past 1, where acos would return NaN.
    return std::acos(std::clamp(normal.y, -1.0f, 1.0f));
}

std::vector<std::uint32_t> TiltTriangles(const NavMesh& mesh, float minDegrees, float maxDegrees,
                                         const std::vector<int>& tiltList)
{
    constexpr float kRadiansPerDegree = 0.017453292f;
    const float low = minDegrees * kRadiansPerDegree;
    const float high = maxDegrees * kRadiansPerDegree;
    // With 100 corners, corner 5 of a listed cell becomes index 105, its twin in the second copy.
    const std::uint32_t second = std::uint32_t(mesh.vertices.size());
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < mesh.cells.size(); ++i) {
        const float tilt = CellTilt(mesh.cells[i].normal);
        if (tilt >= low && tilt <= high) continue;
        AppendFan(mesh, i, HoldsCell(tiltList, int(i)) ? second : 0, out);
    }
    return out;
}

RouteWalk WalkRoute(const NavMesh& mesh, int from, int to)
{
    RouteWalk walk;
    const int count = int(mesh.cells.size());
    if (from < 0 || to < 0 || from >= count || to >= count) return walk;
    int current = from;
    walk.cells.push_back(current);
    // The step limit ends the walk even if the route table runs in a circle. When from equals to,
    // the loop is skipped and the walk is that one cell, reached. A missing route returns the
    // cells walked so far.
    for (int steps = 0; steps < count && current != to; ++steps) {
        const std::uint16_t next = mesh.NextCell(std::uint32_t(current), std::uint32_t(to));
        if (next == NavMesh::NoRoute || next >= count) return walk;
        current = next;
        walk.cells.push_back(current);
    }
    walk.reached = current == to;
    return walk;
}

void InsertCell(std::vector<int>& list, int cell)
{
    // Finds the first entry not below cell, so putting 5 into 2, 7 gives 2, 5, 7.
    auto at = std::lower_bound(list.begin(), list.end(), cell);
    if (at == list.end() || *at != cell) list.insert(at, cell);
}

void EraseCell(std::vector<int>& list, int cell)
{
    auto at = std::lower_bound(list.begin(), list.end(), cell);
    if (at != list.end() && *at == cell) list.erase(at);
}

bool HoldsCell(const std::vector<int>& list, int cell)
{
    return std::binary_search(list.begin(), list.end(), cell);
}

}  // namespace editormesh
