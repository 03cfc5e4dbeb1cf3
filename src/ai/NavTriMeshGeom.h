#pragma once

#include "world/TriMeshGeom.h"

#include <cstdint>
#include <vector>

class NavMesh;
class Space;

// The navigation mesh as a collision mesh, which only the cell rays meet: a ray's hit triangle
// names the cell under a car. It keeps its own copy of the corner positions and owns its
// triangles of 16 bytes: three 32-bit corner indices, then the cell's index as a 16-bit number
// in the low half of the fourth word.
class NavTriMeshGeom : public TriMeshGeom {
public:
    static constexpr std::uint32_t TriangleStride = 16;
    static constexpr std::uint32_t WordsPerTriangle = TriangleStride / 4;

    NavTriMeshGeom() = default;
    ~NavTriMeshGeom() override;

    // Replaces the previous mesh: one triangle per cell (a fan from the first corner for a cell
    // of more corners), in cell order; a cell of fewer than three corners is passed over. The
    // geom is enabled as the navigation mesh that meets the cell rays only. False (logged, no
    // geom) when the mesh has no triangle or the collision mesh refuses it.
    bool BuildFromNavMesh(Space* space, const NavMesh& mesh);

    void Destroy() override;

    // The cell of a triangle that a ray reported; -1 for none (a miss is -1 too).
    std::int32_t GetCell(std::int32_t triangle) const;

    std::uint32_t TriangleCount() const { return static_cast<std::uint32_t>(m_triangles.size() / WordsPerTriangle); }
    const std::vector<std::uint32_t>& GetTriangles() const { return m_triangles; }

private:
    std::vector<float> m_positions;
    std::vector<std::uint32_t> m_triangles;
};
