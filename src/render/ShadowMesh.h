#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/Vector3.h"
#include "render/VertexBuffer.h"

// One face of a shadow mesh: its three welded vertices and its unnormalised normal
// (P2 - P1) x (P1 - P0), twice the triangle's area long.
struct ShadowFace {
    std::array<std::uint16_t, 3> index{};
    Vector3 normal;
};

// A vertex of a shadow volume: where it is and the normal of the face it belongs to, which tells
// the volume effect whether to push it away from the light.
struct ShadowVertex {
    Vector3 position;
    Vector3 normal;
};
static_assert(sizeof(ShadowVertex) == 24);

// The shadow volume of one model, built once from its main mesh: the welded positions and faces,
// the volume's vertices (three per face, two more per open edge) and its triangle list, which
// joins the two copies of every edge with a zero-area quad for the effect to stretch. The lists
// stay in memory so the device buffers can be made again on a new device.
class ShadowMesh {
public:
    // Position and normal.
    static constexpr std::uint32_t kFvf = 0x12;
    static constexpr std::uint32_t kStride = sizeof(ShadowVertex);

    std::vector<Vector3> welded;
    std::vector<ShadowFace> faces;
    std::vector<ShadowVertex> volumeVertices;
    std::vector<std::uint16_t> volumeIndices;
    // Edges that only one face has (a mesh that is not closed).
    std::uint32_t openEdgeCount = 0;

    // Makes the device buffers from the volume lists. A volume without triangles makes none and
    // succeeds: it casts no shadow. False (logged) when a buffer cannot be made or filled.
    bool CreateBuffers();
    void ReleaseBuffers();
    // Lists and buffers.
    void Clear();

    bool HasBuffers() const { return m_vertices && m_indices; }
    VertexBuffer* Vertices() const { return m_vertices.get(); }
    VertexBuffer* Indices() const { return m_indices.get(); }
    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(volumeVertices.size()); }
    std::uint32_t IndexCount() const { return static_cast<std::uint32_t>(volumeIndices.size()); }

private:
    std::unique_ptr<VertexBuffer> m_vertices;
    std::unique_ptr<VertexBuffer> m_indices;
};
