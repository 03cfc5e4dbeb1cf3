/*
 * Backs a vertex or index buffer with a full copy in memory and a GL buffer of the same size. Lock
 * hands out a pointer into the copy and records the range and flags; Unlock uses that record to
 * refresh the index bounds and upload. A GL name of zero marks a buffer whose creation failed or
 * whose device is gone, and Lock then refuses. Binding goes through GL_COPY_WRITE_BUFFER, which no
 * draw reads, so vertex and index bindings stay as they were.
 */
#include "platform/gfx/Buffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/Device.h"

namespace platform::gfx {

namespace {

GLenum GlUsage(uint32_t usage)
{
    return (usage & kUsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

}  // namespace

Buffer::Buffer(Device* device, Kind kind, uint32_t size, uint32_t usage, uint32_t fvf, IndexFormat format, Pool pool)
    : DeviceResource(device), m_kind(kind), m_size(size), m_usage(usage), m_fvf(fvf), m_format(format), m_pool(pool)
{
    m_shadow.assign(size, 0);
    glGenBuffers(1, &m_name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), m_shadow.data(), GlUsage(usage));
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR && m_name) {
        glDeleteBuffers(1, &m_name);
        m_name = 0;
    }
}

Buffer::~Buffer()
{
    if (Device* d = GetDevice()) {
        d->ForgetBuffer(this);
        if (m_name) {
            d->MakeCurrent();
            glDeleteBuffers(1, &m_name);
        }
    }
}

void Buffer::OnDeviceGone()
{
    // Dropped without a GL delete. An open lock is cancelled too, so a later Unlock returns
    // kInvalidCall.
    m_name = 0;
    m_locked = false;
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (data) *data = nullptr;
    if (!data || !m_name || m_locked) return kInvalidCall;
    if (size == 0) {
        if (offset > m_size) return kInvalidCall;
        size = m_size - offset;
    }
    // Comparing with m_size - offset avoids a sum that could wrap: offset 0xFFFFFFF0 plus size
    // 0x20 would come out as 0x10.
    if (offset > m_size || size > m_size - offset) return kInvalidCall;
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    *data = m_shadow.data() + offset;
    return kOk;
}

void Buffer::BoundIndices(uint32_t offset, uint32_t size)
{
    const uint32_t width = IndexSize();
    // The whole indices the written bytes touch.
    const uint32_t first = offset / width;
    // Rounded up in 64 bits and cut to the whole indices in the buffer. With 2-byte indices,
    // offset 3 and size 2 give first 1 and end 3, as bytes 3 and 4 belong to indices 1 and 2.
    const uint32_t end = std::min<uint64_t>((uint64_t(offset) + size + width - 1) / width, m_size / width);
    if (first >= end) return;
    uint32_t lowest = UINT32_MAX, highest = 0;
    const uint8_t* data = m_shadow.data();
    for (uint32_t i = first; i < end; ++i) {
        uint32_t v;
        if (width == 4) {
            std::memcpy(&v, data + size_t(i) * 4, 4);
        } else {
            uint16_t s;
            std::memcpy(&s, data + size_t(i) * 2, 2);
            v = s;
        }
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // Only a write that touches every index may narrow the bounds.
    if (first == 0 && end == m_size / width) {
        m_lowestIndex = lowest;
        m_highestIndex = highest;
    } else {
        // The rest keeps what it held: the bounds can only widen.
        m_lowestIndex = std::min(m_lowestIndex, lowest);
        m_highestIndex = std::max(m_highestIndex, highest);
    }
}

Result Buffer::Unlock()
{
    if (!m_locked) return kInvalidCall;
    m_locked = false;
    if (m_kind == Kind::Index && !(m_lockFlags & kLockReadOnly) && m_lockSize > 0) BoundIndices(m_lockOffset, m_lockSize);
    if (!m_name || (m_lockFlags & kLockReadOnly) || m_lockSize == 0) return kOk;
    GetDevice()->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    if ((m_lockFlags & kLockDiscard) && (m_usage & kUsageDynamic)) {
        // Fresh storage: draws still reading the old contents keep theirs.
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_size), m_shadow.data(), GL_DYNAMIC_DRAW);
    } else {
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_lockOffset), GLsizeiptr(m_lockSize), m_shadow.data() + m_lockOffset);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return kOk;
}

}  // namespace platform::gfx
