#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/DeviceResource.h"
#include "platform/gfx/Types.h"

namespace platform::gfx {

// A vertex or index buffer. Writes go to a copy in memory and reach the GL buffer at Unlock; a
// dynamic buffer locked with kLockDiscard is orphaned (given fresh storage) so the draws that
// still read the old contents never stall.
class Buffer : public DeviceResource {
public:
    enum class Kind { Vertex, Index };

    Buffer(Device* device, Kind kind, uint32_t size, uint32_t usage, uint32_t fvf, IndexFormat format, Pool pool);
    ~Buffer() override;

    Kind GetKind() const { return m_kind; }
    uint32_t Size() const { return m_size; }
    uint32_t Usage() const { return m_usage; }
    uint32_t Fvf() const { return m_fvf; }
    IndexFormat Format() const { return m_format; }
    uint32_t IndexSize() const { return m_format == IndexFormat::Index32 ? 4 : 2; }
    Pool GetPool() const { return m_pool; }

    // Opens bytes offset .. offset + size (size 0: to the end) for writing. Fails on a range outside
    // the buffer, a buffer already locked, or a device that is gone.
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result Unlock();
    bool IsLocked() const { return m_locked; }

    // Internal to the layer.
    unsigned GlName() const { return m_name; }
    const uint8_t* Contents() const { return m_shadow.data(); }
    // An index buffer's bounds: no index written into it lies outside lowest .. highest. They
    // are taken as each write is unlocked, so a draw whose whole buffer lies inside the vertices
    // needs no look at its own indices.
    uint32_t LowestIndex() const { return m_lowestIndex; }
    uint32_t HighestIndex() const { return m_highestIndex; }

private:
    void OnDeviceGone() override;
    void BoundIndices(uint32_t offset, uint32_t size);

    Kind m_kind;
    uint32_t m_size;
    uint32_t m_usage;
    uint32_t m_fvf;
    IndexFormat m_format;
    Pool m_pool;
    unsigned m_name = 0;
    std::vector<uint8_t> m_shadow;
    bool m_locked = false;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockSize = 0;
    uint32_t m_lockFlags = 0;
    // A new buffer holds zeros.
    uint32_t m_lowestIndex = 0;
    uint32_t m_highestIndex = 0;
};

}  // namespace platform::gfx
