/*
 * Puts 16-bit indices into a device buffer and draws them with one indexed call. Creation comes
 * first and settles the primitive type and count that drawing relies on. A failed creation leaves
 * the primitive count at 0, so a later draw does nothing.
 */
#include "render/IndexBuffer.h"

#include <cstring>
#include <vector>

#include "platform/gfx/Device.h"
#include "render/FileRecords.h"
#include "render/GraphicsDevice.h"

bool IndexBuffer::Create(int type, uint32_t count, const uint16_t* indices)
{
    m_buffer.reset();
    m_indexCount = count;
    m_primitiveCount = 0;
    m_type = (type == kTriangleList || type == kTriangleStrip || type == kTriangleFan) ? type : kUnknown;
    // An empty list counts as success, and is accepted before the pointer is looked at, so an
    // empty group may pass null.
    if (count == 0) return true;
    if (!indices) return false;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    auto buffer = std::make_unique<VertexBuffer>();
    if (!buffer->CreateIndices(gd ? gd->GetDevice() : nullptr, count, platform::gfx::IndexFormat::Index16,
                               platform::gfx::kUsageWriteOnly))
        return false;
    void* data = buffer->Lock(0, 0, platform::gfx::kLockNoSysLock);
    if (!data) return false;
    buffer->SetUsed(count);
    std::memcpy(data, indices, size_t(count) * 2);
    buffer->Unlock();
    m_buffer = std::move(buffer);
    // Seven list indices give 2 triangles with one index left over; seven strip or fan indices
    // give 5. Below two indices the count is 0, since the unsigned subtraction would wrap.
    if (m_type == kTriangleList) m_primitiveCount = int(count / 3);
    else if (m_type == kTriangleStrip || m_type == kTriangleFan) m_primitiveCount = count >= 2 ? int(count - 2) : 0;
    return true;
}

bool IndexBuffer::CreateFromTriangles(const TriangleGroup& group)
{
    std::vector<uint16_t> indices;
    indices.reserve(size_t(group.TriangleCount()) * 3);
    for (const FileTriangle& t : group.triangles) indices.insert(indices.end(), t.index.begin(), t.index.end());
    return Create(kTriangleList, uint32_t(indices.size()), indices.data());
}

void IndexBuffer::Draw(uint32_t vertexCount) const
{
    if (m_primitiveCount <= 0 || !m_buffer || !m_buffer->Get() || m_type == kUnknown) return;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    if (!device) return;
    device->SetIndices(m_buffer->Get());
    device->DrawIndexedPrimitive(platform::gfx::PrimitiveType(m_type), 0, 0, vertexCount, 0,
                                 uint32_t(m_primitiveCount));
}
