/*
 * Builds an ODE triangle mesh from caller arrays. Create drops any old mesh, lets CheckMesh walk
 * the arrays, then makes the mesh data and the geom on top of it. The two are released in the
 * reverse order.
 */
#include "world/TriMeshGeom.h"

#include "app/Log.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

namespace {

bool CheckMesh(const void* vertices, std::uint32_t vertexStride, std::uint32_t vertexCount,
               const void* indices, std::uint32_t indexCount, std::uint32_t triangleStride)
{
    const char* problem = nullptr;
    if (!vertices || !indices || vertexCount == 0 || indexCount == 0) {
        problem = "an empty mesh";
    } else if (indexCount % 3 != 0) {
        problem = "an index count that is not whole triangles";
    } else if (vertexStride < 12 || vertexStride % 4 != 0 || triangleStride < 12 ||
               triangleStride % 4 != 0) {
        // A record is three 4-byte values, so 12 is the least: a stride of 16 passes, 14 does not.
        problem = "a stride shorter than its record or not a multiple of 4";
    } else if (vertexCount > 0x7fffffffu || indexCount > 0x7fffffffu) {
        // The counts are later cast to int for the library, and anything larger would turn
        // negative.
        problem = "a mesh too large";
    }
    // The arrays are read only once the pointers, counts and strides have passed.
    if (!problem) {
        const auto* vertexBytes = static_cast<const unsigned char*>(vertices);
        for (std::uint32_t v = 0; v < vertexCount && !problem; ++v) {
            float position[3];
            // The offset is computed as size_t because 400,000,000 vertices of 12 bytes already
            // overflow 32 bits. Copying the bytes out puts no alignment demand on the caller's
            // array.
            std::memcpy(position, vertexBytes + std::size_t{v} * vertexStride, sizeof position);
            for (float c : position) {
                if (!std::isfinite(c)) problem = "a vertex position that is not finite";
            }
        }
        const auto* triangleBytes = static_cast<const unsigned char*>(indices);
        for (std::uint32_t t = 0; t < indexCount / 3 && !problem; ++t) {
            std::uint32_t triangle[3];
            std::memcpy(triangle, triangleBytes + std::size_t{t} * triangleStride, sizeof triangle);
            for (std::uint32_t index : triangle) {
                // With 4 vertices the last good index is 3, so an index of 4 is refused.
                if (index >= vertexCount) problem = "a vertex index past the last vertex";
            }
        }
    }
    if (problem) {
        qlog::Printf("ERROR: TriMeshGeom::Create refused %s (%u vertices, %u indices)\n", problem,
                     vertexCount, indexCount);
        return false;
    }
    return true;
}

}  // namespace

TriMeshGeom::~TriMeshGeom() { TriMeshGeom::Destroy(); }

bool TriMeshGeom::Create(Space* space, const void* vertices, std::uint32_t vertexStride,
                         std::uint32_t vertexCount, const void* indices, std::uint32_t indexCount,
                         std::uint32_t triangleStride)
{
    TriMeshGeom::Destroy();
    dSpaceID spaceId = nullptr;
    if (!BeginCreate(space, "TriMeshGeom::Create", spaceId)) return false;
    if (!CheckMesh(vertices, vertexStride, vertexCount, indices, indexCount, triangleStride))
        return false;
    m_meshData = dGeomTriMeshDataCreate();
    // The library keeps pointers into both arrays instead of copying them.
    dGeomTriMeshDataBuildSingle(m_meshData, vertices, static_cast<int>(vertexStride),
                                static_cast<int>(vertexCount), indices,
                                static_cast<int>(indexCount), static_cast<int>(triangleStride));
    Adopt(dCreateTriMesh(spaceId, m_meshData, nullptr, nullptr, nullptr));
    return true;
}

void TriMeshGeom::Destroy()
{
    // The geom refers to the mesh data, so it has to go first.
    Geom::Destroy();
    if (m_meshData) {
        dGeomTriMeshDataDestroy(m_meshData);
        m_meshData = nullptr;
    }
}
