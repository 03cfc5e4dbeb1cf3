/*
 * Looks the name up in the device's shading manager; without a device it fails.
 */
#include "render/EffectHandle.h"

#include "render/GraphicsDevice.h"
#include "render/ShadingManager.h"

bool EffectHandle::Load(std::string_view name)
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    return gd && gd->GetShadingManager().Find(*this, name);
}
