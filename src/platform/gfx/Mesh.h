#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Types.h"

namespace platform::gfx {

class Buffer;
class Device;

// One vertex of the shape meshes: position and normal.
struct MeshVertex {
    Float3 position;
    Float3 normal;
};

// A triangle list of 16-bit indices over its vertices, every triangle wound clockwise seen from
// outside (the device's front faces).
struct MeshGeometry {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// A box of the given side lengths centred on the origin: each face has four vertices of its own
// carrying the face's normal; 24 vertices, 12 triangles.
MeshGeometry BoxGeometry(float width, float height, float depth);
// A sphere of the given radius around the origin with its poles on the z axis: slices around,
// stacks from pole to pole; one vertex at each pole and (stacks - 1) rings of slices vertices,
// 2 x slices x (stacks - 1) triangles. Empty for fewer than 3 slices or 2 stacks, or a size
// beyond 16-bit indices.
MeshGeometry SphereGeometry(float radius, unsigned slices, unsigned stacks);

// Shape geometry in device buffers, drawn as one triangle list.
class Mesh {
public:
    static constexpr uint32_t kFvf = kFvfXyz | kFvfNormal;

    // Null when the device is missing, the geometry is empty or the buffers cannot be made.
    static std::unique_ptr<Mesh> Create(Device* device, const MeshGeometry& geometry);
    static std::unique_ptr<Mesh> CreateBox(Device* device, float width, float height, float depth);
    static std::unique_ptr<Mesh> CreateSphere(Device* device, float radius, unsigned slices, unsigned stacks);

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    // Sets the vertex format, the stream and the indices and draws the whole mesh (the only
    // subset, 0), with the device's current states and transforms. Fails once the device is gone.
    Result DrawSubset(uint32_t subset);

    uint32_t VertexCount() const { return m_vertexCount; }
    uint32_t FaceCount() const { return m_faceCount; }

private:
    std::unique_ptr<Buffer> m_vertices;
    std::unique_ptr<Buffer> m_indices;
    uint32_t m_vertexCount = 0;
    uint32_t m_faceCount = 0;
};

}  // namespace platform::gfx
