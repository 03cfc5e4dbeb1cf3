#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Buffer.h"
#include "platform/gfx/Types.h"

namespace platform::gfx {
class Device;
}

// What a VertexBuffer holds, as the device was asked for it.
struct BufferDescription {
    bool index = false;        // an index buffer rather than a vertex buffer
    uint32_t format = 0;       // the vertex format, or 16 / 32 for the index size
    uint32_t usage = 0;
    platform::gfx::Pool pool = platform::gfx::Pool::Default;
    uint32_t size = 0;         // bytes
};

// The holder of one device buffer of vertices or indices, with its capacity in elements, the
// elements filled so far and whether it is locked. Deleting the holder unlocks and releases it.
class VertexBuffer {
public:
    VertexBuffer() = default;
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // A vertex buffer of count elements of elementSize bytes. False (holding nothing) when the
    // device is missing or cannot make it.
    bool CreateVertices(platform::gfx::Device* device, uint32_t count, uint32_t elementSize, uint32_t usage,
                        uint32_t fvf, platform::gfx::Pool pool = platform::gfx::Pool::Default);
    bool CreateIndices(platform::gfx::Device* device, uint32_t count, platform::gfx::IndexFormat format,
                       uint32_t usage, platform::gfx::Pool pool = platform::gfx::Pool::Default);

    // Locks count elements from first (count 0: to the end); null on failure. Sets the locked flag.
    void* Lock(uint32_t first = 0, uint32_t count = 0, uint32_t flags = 0);
    void Unlock();
    void Release();

    platform::gfx::Buffer* Get() const { return m_buffer.get(); }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t Used() const { return m_used; }
    void SetUsed(uint32_t used) { m_used = used; }
    bool IsLocked() const { return m_locked; }
    uint32_t ElementSize() const { return m_capacity ? m_description.size / m_capacity : 0; }
    const BufferDescription& Description() const { return m_description; }

private:
    std::unique_ptr<platform::gfx::Buffer> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
    bool m_locked = false;
    BufferDescription m_description;
};

// Deletes the holder (if any) and empties the pointer.
void DeleteBuffer(std::unique_ptr<VertexBuffer>& holder);
