#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Vector3.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"

class Model;
struct FileVertex;
struct MeshBlock;

// A vertex as the device draws it: position, normal, ARGB colour and one texture coordinate pair
// whose v is flipped from the file's (the file counts v from the bottom of the image).
struct ModelVertex {
    Vector3 position;
    Vector3 normal;
    std::uint32_t colour = 0xFFFFFFFFu;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(ModelVertex) == 36);

// One drawable mesh of a model: its vertices in one buffer and one triangle list per group, group
// i drawn with material i of the model.
class ModelMesh {
public:
    // Position, normal, diffuse colour and one texture coordinate pair.
    static constexpr std::uint32_t kFvf = 0x152;
    static constexpr std::uint32_t kStride = sizeof(ModelVertex);

    ModelMesh() = default;
    ModelMesh(ModelMesh&&) = default;
    ModelMesh& operator=(ModelMesh&&) = default;

    // Builds the buffers from a mesh block (whose indices the reader has checked). A block without
    // vertices or triangles makes a mesh that draws nothing. False, holding nothing, when a buffer
    // cannot be made or filled.
    bool Create(const MeshBlock& block);
    // Frees the device buffers (the device is going away, or the model is).
    void Release();

    // Draws every group with the graphics device's current effect, from the world transform that
    // is set already. A group without a material of the model draws untextured.
    void Draw(const Model& model) const;

    std::uint32_t VertexCount() const { return m_vertexCount; }
    std::uint32_t GroupCount() const { return static_cast<std::uint32_t>(m_groups.size()); }
    bool HasBuffers() const { return m_vertices != nullptr; }
    const VertexBuffer* Vertices() const { return m_vertices.get(); }
    const IndexBuffer& Group(std::uint32_t i) const { return m_groups[i]; }

    // The device vertex made from a file vertex.
    static ModelVertex ToDeviceVertex(const FileVertex& vertex);

private:
    std::unique_ptr<VertexBuffer> m_vertices;
    std::uint32_t m_vertexCount = 0;
    std::vector<IndexBuffer> m_groups;
};
