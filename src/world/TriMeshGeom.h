#pragma once

#include "world/Geom.h"

#include <ode/collision_trimesh.h>

#include <cstdint>

// A triangle mesh over arrays that the caller keeps alive for the geom's life: float positions
// (x, y, z first in each vertex) and triangles of three 32-bit vertex indices, each array with its
// own stride in bytes. The arrays are checked before the library sees them: an empty mesh, an
// index count that is not whole triangles, an index past the last vertex, a stride too short or
// not a multiple of 4, or a position that is not finite is logged and refused.
class TriMeshGeom : public Geom {
public:
    TriMeshGeom() = default;
    ~TriMeshGeom() override;

    bool Create(Space* space, const void* vertices, std::uint32_t vertexStride,
                std::uint32_t vertexCount, const void* indices, std::uint32_t indexCount,
                std::uint32_t triangleStride);

    // Destroys the geom and its mesh data.
    void Destroy() override;

    dTriMeshDataID GetMeshData() const { return m_meshData; }

private:
    dTriMeshDataID m_meshData = nullptr;
};
