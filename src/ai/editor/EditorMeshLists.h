#pragma once

#include <cstdint>
#include <vector>

#include "math/Vector3.h"

class NavMesh;

// What the navigation-mesh editor draws, worked out as plain lists: the triangles of cells, the
// vertex normals, the cells outside the tilt range, the walk along the route table, and the
// ordered cell lists of the selection.
namespace editormesh {

// The triangles of the cells, as a fan from each cell's first corner (0, k, k+1); a cell of
// fewer than three corners has none. All cells, or only those listed.
std::vector<std::uint32_t> CellTriangles(const NavMesh& mesh);
std::vector<std::uint32_t> CellTriangles(const NavMesh& mesh, const std::vector<int>& only);

// Per corner the normalised sum of the normals of the cells using it; (0, 1, 0) when no cell
// uses it or the sum is zero.
std::vector<Vector3> VertexNormals(const NavMesh& mesh);

// A cell's tilt in radians: the angle of its normal from straight up.
float CellTilt(const Vector3& normal);

// The triangles of every cell whose tilt is strictly below min or strictly above max (degrees);
// those of the cells in tiltList index the second copy of the corners (index + corner count).
std::vector<std::uint32_t> TiltTriangles(const NavMesh& mesh, float minDegrees, float maxDegrees,
                                         const std::vector<int>& tiltList);

// The cells from `from` towards `to` along the route table, `from` first, at most one step per
// cell of the mesh; reached tells whether the walk got to `to`.
struct RouteWalk {
    std::vector<int> cells;
    bool reached = false;
};
RouteWalk WalkRoute(const NavMesh& mesh, int from, int to);

// Ascending lists without duplicates.
void InsertCell(std::vector<int>& list, int cell);
void EraseCell(std::vector<int>& list, int cell);
bool HoldsCell(const std::vector<int>& list, int cell);

}  // namespace editormesh
