/*
 * Makes the level's collision mesh out of a packed copy of the vertex positions. BuildFromLevel
 * flattens all triangle groups into one index list and passes it to Build, which fills the member
 * arrays and gives Create pointers into them. The arrays must stay unchanged while the geom
 * exists, so Destroy removes the geom before it clears them.
 */
#include "world/LevelTriMeshGeom.h"

#include "app/Log.h"
#include "world/BinaryLevelFile.h"

#include <cstring>

// The geom goes before the arrays it reads.
LevelTriMeshGeom::~LevelTriMeshGeom() { LevelTriMeshGeom::Destroy(); }

bool LevelTriMeshGeom::Build(Space* space, const void* vertices, std::uint32_t vertexStride,
                             std::uint32_t vertexCount, std::vector<std::uint32_t> indices)
{
    // Moving new arrays in below frees the storage the previous geom reads, so that geom goes
    // first. A refused build therefore leaves no mesh at all.
    Destroy();
    if (!vertices || vertexStride < 12) {
        qlog::Line("ERROR: LevelTriMeshGeom::Build refused a vertex array without positions");
        return false;
    }
    std::vector<float> positions(std::size_t{vertexCount} * 3);
    const auto* bytes = static_cast<const unsigned char*>(vertices);
    // With a stride of 32, vertex 2 is read at byte 64 and fills floats 6 to 8.
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        std::memcpy(&positions[std::size_t{v} * 3], bytes + std::size_t{v} * vertexStride, 12);

    m_positions = std::move(positions);
    m_indices = std::move(indices);
    if (!Create(space, m_positions.data(), 12, vertexCount, m_indices.data(),
                static_cast<std::uint32_t>(m_indices.size()), 12)) {
        m_positions.clear();
        m_indices.clear();
        return false;
    }
    SetData(GeomSolid, nullptr);
    SetCollisionBits(CatLevel, MaskLevel);
    return true;
}

void LevelTriMeshGeom::Destroy()
{
    TriMeshGeom::Destroy();
    m_positions.clear();
    m_indices.clear();
}

bool LevelTriMeshGeom::BuildFromLevel(Space* space, const BinaryLevelFile& level)
{
    std::vector<std::uint32_t> indices;
    for (const TriangleGroup& group : level.Groups())
        for (const FileTriangle& t : group.triangles) indices.insert(indices.end(), t.index.begin(), t.index.end());
    const auto& vertices = level.Vertices();
    return Build(space, vertices.data(), sizeof(FileVertex), static_cast<std::uint32_t>(vertices.size()),
                 std::move(indices));
}
