#pragma once

#include <cstdint>
#include <memory>

#include "render/VertexBuffer.h"

struct TriangleGroup;

// A list of 16-bit indices drawn as one call: a triangle list (4), strip (5) or fan (6), or -1 for
// a type the device does not draw.
class IndexBuffer {
public:
    static constexpr int kTriangleList = 4;
    static constexpr int kTriangleStrip = 5;
    static constexpr int kTriangleFan = 6;
    static constexpr int kUnknown = -1;

    // Stores the list and derives the primitive count: a list count / 3, a strip count - 2, a fan
    // count - 2 (a fan of n indices is n - 2 triangles). A count of 0 makes nothing and draws
    // nothing. False when the buffer cannot be made or filled.
    bool Create(int type, uint32_t count, const uint16_t* indices);
    // A triangle list of the group's triangles, three indices each in order.
    bool CreateFromTriangles(const TriangleGroup& group);

    // Draws the stored primitives from the vertex stream the caller has set, with base vertex 0;
    // nothing when there is no buffer or nothing to draw.
    void Draw(uint32_t vertexCount) const;

    int PrimitiveType() const { return m_type; }
    int PrimitiveCount() const { return m_primitiveCount; }
    uint32_t IndexCount() const { return m_indexCount; }
    VertexBuffer* Buffer() const { return m_buffer.get(); }

private:
    int m_type = kUnknown;
    int m_primitiveCount = 0;
    uint32_t m_indexCount = 0;
    std::unique_ptr<VertexBuffer> m_buffer;
};
