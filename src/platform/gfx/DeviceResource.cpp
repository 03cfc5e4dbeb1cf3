/*
 * Enrols a resource with its device on construction and removes it on destruction, skipping both
 * for a null device.
 */
#include "platform/gfx/DeviceResource.h"

#include "platform/gfx/Device.h"

namespace platform::gfx {

DeviceResource::DeviceResource(Device* device) : m_device(device)
{
    if (m_device) m_device->Register(this);
}

DeviceResource::~DeviceResource()
{
    if (m_device) m_device->Unregister(this);
}

}  // namespace platform::gfx
