#pragma once

#include "platform/gfx/DeviceResource.h"
#include "platform/gfx/DeviceState.h"

namespace platform::gfx {

// A snapshot of part of the device state: either all of it (Device::CreateStateBlock) or the
// states set between Device::BeginStateBlock and Device::EndStateBlock. Capture refreshes the
// snapshot from the device; Apply sets those states on the device again.
class StateBlock : public DeviceResource {
public:
    StateBlock(Device* device, const DeviceState& values, const StateMask& mask);
    ~StateBlock() override;

    Result Capture();
    Result Apply();

    const DeviceState& Values() const { return m_values; }
    const StateMask& Mask() const { return m_mask; }

private:
    friend class Device;
    void OnDeviceGone() override {}

    DeviceState m_values;
    StateMask m_mask;
};

}  // namespace platform::gfx
