#pragma once

#include "world/TriMeshGeom.h"

#include <cstdint>
#include <vector>

class BinaryLevelFile;

// The level's collision mesh. It keeps its own copy of the vertex positions and owns its index
// array (three 32-bit vertex indices per triangle), so it does not depend on the level file that
// it was built from staying loaded. It is set to the level category with the level's collide mask
// (everything except the navigation mesh and the cell rays).
class LevelTriMeshGeom : public TriMeshGeom {
public:
    LevelTriMeshGeom() = default;
    ~LevelTriMeshGeom() override;

    // vertices: vertexCount records of vertexStride bytes, each starting with its float position.
    // A rebuild replaces the previous mesh. False (logged) when the mesh is refused.
    bool Build(Space* space, const void* vertices, std::uint32_t vertexStride,
               std::uint32_t vertexCount, std::vector<std::uint32_t> indices);
    // Every triangle of every group of a loaded level, as the races and the editors collide
    // with it. False (logged) when the mesh is refused.
    bool BuildFromLevel(Space* space, const BinaryLevelFile& level);

    void Destroy() override;

    const std::vector<float>& GetPositions() const { return m_positions; }
    const std::vector<std::uint32_t>& GetIndices() const { return m_indices; }

private:
    std::vector<float> m_positions;
    std::vector<std::uint32_t> m_indices;
};
