/*
 * Wraps one device buffer and counts in elements where the device counts in bytes. Either create
 * method first releases what was held, so a failed creation leaves the holder empty. Lock and
 * Unlock must alternate, since a second Lock is refused while the first is open.
 */
#include "render/VertexBuffer.h"

#include "platform/gfx/Device.h"

VertexBuffer::~VertexBuffer()
{
    Release();
}

bool VertexBuffer::CreateVertices(platform::gfx::Device* device, uint32_t count, uint32_t elementSize, uint32_t usage,
                                  uint32_t fvf, platform::gfx::Pool pool)
{
    Release();
    // The product is checked in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32.
    if (!device || count == 0 || elementSize == 0 || uint64_t(count) * elementSize > UINT32_MAX) return false;
    m_buffer = device->CreateVertexBuffer(count * elementSize, usage, fvf, pool);
    if (!m_buffer) return false;
    m_capacity = count;
    m_description = BufferDescription{false, fvf, usage, pool, count * elementSize};
    return true;
}

bool VertexBuffer::CreateIndices(platform::gfx::Device* device, uint32_t count, platform::gfx::IndexFormat format,
                                 uint32_t usage, platform::gfx::Pool pool)
{
    Release();
    const uint32_t size = format == platform::gfx::IndexFormat::Index32 ? 4 : 2;
    if (!device || count == 0 || uint64_t(count) * size > UINT32_MAX) return false;
    m_buffer = device->CreateIndexBuffer(count * size, usage, format, pool);
    if (!m_buffer) return false;
    m_capacity = count;
    // Bytes to bits: 2 becomes 16 and 4 becomes 32.
    m_description = BufferDescription{true, size * 8, usage, pool, count * size};
    return true;
}

void* VertexBuffer::Lock(uint32_t first, uint32_t count, uint32_t flags)
{
    if (!m_buffer || m_locked || first > m_capacity) return nullptr;
    const uint32_t element = ElementSize();
    if (count == 0) count = m_capacity - first;
    // Subtracting cannot wrap because first is at most the capacity by now, while first + count
    // could.
    if (count > m_capacity - first) return nullptr;
    void* data = nullptr;
    if (platform::Failed(m_buffer->Lock(first * element, count * element, &data, flags))) return nullptr;
    m_locked = true;
    return data;
}

void VertexBuffer::Unlock()
{
    if (!m_buffer || !m_locked) return;
    m_buffer->Unlock();
    m_locked = false;
}

void VertexBuffer::Release()
{
    // The buffer must be unlocked while it still exists; this also clears the flag, so the holder
    // can be filled again.
    Unlock();
    m_buffer.reset();
    m_capacity = 0;
    m_used = 0;
    m_description = BufferDescription{};
}

void DeleteBuffer(std::unique_ptr<VertexBuffer>& holder)
{
    holder.reset();
}
