#pragma once

namespace platform::gfx {

class Device;

// Base of everything a device creates (buffers, textures, state blocks, effects). The device
// keeps a list of its live resources; when the device is destroyed first, each is told, drops
// its GL names (they went with the context) and answers every later call with a failure.
class DeviceResource {
public:
    DeviceResource(const DeviceResource&) = delete;
    DeviceResource& operator=(const DeviceResource&) = delete;

    Device* GetDevice() const { return m_device; }

protected:
    explicit DeviceResource(Device* device);
    virtual ~DeviceResource();

    // The device is going away: forget GL names without calling GL.
    virtual void OnDeviceGone() = 0;

private:
    friend class Device;
    Device* m_device;
};

}  // namespace platform::gfx
