/*
 * Gives one world matrix to both the device's fixed-function transform and the shared effect, and
 * does nothing without a device.
 */
#include "render/SetWorldMatrix.h"

#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/GraphicsDevice.h"

void SetWorldMatrix(const Matrix4& world)
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    if (!device) return;
    device->SetTransform(platform::gfx::TransformType::World, world);
    if (platform::gfx::Effect* shared = gd->GetSharedEffect().Get()) {
        shared->SetMatrix("World", world);
        // The view is read back from the device, so it must be set before this call.
        shared->SetMatrix("WorldView", world * device->GetTransform(platform::gfx::TransformType::View));
    }
}
