/*
 * Turns the cells of a navigation mesh into triangles for collision and maps a hit triangle back
 * to its cell. A build drops the old geom first, so a refused mesh leaves none behind, then
 * gathers both arrays in locals and moves them into the members. Cell lookup reads that same
 * triangle array, so a triangle number holds only until the next build or destroy.
 */
#include "ai/NavTriMeshGeom.h"

#include "ai/NavMesh.h"
#include "app/Log.h"
#include "world/CollisionCategory.h"

// The geom goes before the arrays it reads.
NavTriMeshGeom::~NavTriMeshGeom() { NavTriMeshGeom::Destroy(); }

bool NavTriMeshGeom::BuildFromNavMesh(Space* space, const NavMesh& mesh)
{
    Destroy();
    if (mesh.cells.size() > NavMesh::MaxCells) {
        qlog::Printf("{NavTriMeshGeom::BuildFromNavMesh} %zu cells are more than 16-bit indices can name.\n",
                     mesh.cells.size());
        return false;
    }
    std::vector<std::uint32_t> triangles;
    for (std::size_t c = 0; c < mesh.cells.size(); ++c) {
        const std::vector<std::uint16_t>& corners = mesh.cells[c].vertices;
        // A cell of one or two corners covers nothing; its count less two would wrap around.
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            // Corners 4, 7, 9, 2 of cell 5 give the words 4, 7, 9, 5 and 4, 9, 2, 5.
            triangles.insert(triangles.end(), {corners[0], corners[k], corners[k + 1],
                                               static_cast<std::uint32_t>(c)});
        }
    }
    if (triangles.empty()) {
        qlog::Write("{NavTriMeshGeom::BuildFromNavMesh} The navigation mesh has no cells to collide with.\n");
        return false;
    }
    std::vector<float> positions;
    positions.reserve(mesh.vertices.size() * 3);
    for (const NavVertex& vertex : mesh.vertices)
        positions.insert(positions.end(), {vertex.position.x, vertex.position.y, vertex.position.z});

    // The arrays must sit in the members before the geom is created, because it reads them in
    // place.
    m_positions = std::move(positions);
    m_triangles = std::move(triangles);
    // The corner indices and positions are checked by the collision mesh itself.
    if (!Create(space, m_positions.data(), 12, static_cast<std::uint32_t>(mesh.vertices.size()),
                m_triangles.data(), TriangleCount() * 3, TriangleStride)) {
        m_positions.clear();
        m_triangles.clear();
        return false;
    }
    SetData(GeomSolid, nullptr);
    SetCollisionBits(CatNavMesh, MaskNavMesh);
    return true;
}

void NavTriMeshGeom::Destroy()
{
    TriMeshGeom::Destroy();
    m_positions.clear();
    m_triangles.clear();
}

std::int32_t NavTriMeshGeom::GetCell(std::int32_t triangle) const
{
    if (triangle < 0 || static_cast<std::uint32_t>(triangle) >= TriangleCount()) return -1;
    // The cell is the fourth word of its triangle: triangle 2 finds it at 2 * 4 + 3 = 11.
    return static_cast<std::int32_t>(m_triangles[std::size_t(triangle) * WordsPerTriangle + 3] & 0xffffu);
}
