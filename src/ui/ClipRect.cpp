/*
 * Limits drawing to a rectangle by narrowing the device's scissor for the lifetime of an object.
 * The constructor saves the current scissor state, turns the interface rectangle into pixels with
 * ToPixels and intersects it with a scissor that is already enabled. The destructor writes the
 * saved state back, so nested objects have to end in the reverse order of their creation.
 */
#include "ui/ClipRect.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"

namespace gui {

namespace {
constexpr float kInterfaceWidth = 640.0f;
constexpr float kInterfaceHeight = 480.0f;
}  // namespace

platform::gfx::Device* InterfaceDevice()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    return graphics ? graphics->GetDevice() : nullptr;
}

platform::gfx::Rect ClipRect::ToPixels(const platform::gfx::Viewport& viewport, float left, float top, float right,
                                       float bottom)
{
    const float sx = float(viewport.width) / kInterfaceWidth;
    const float sy = float(viewport.height) / kInterfaceHeight;
    // Far outside any back buffer is as good as the edge of one; it keeps the conversion defined.
    const auto pixel = [](float v) { return int32_t(std::clamp(v, -1.0e6f, 1.0e6f)); };
    platform::gfx::Rect r;
    // Rounding outwards keeps partly covered pixels: at 1280 pixels wide the scale is 2, so 10.3
    // to 20.3 becomes 20 to 41.
    r.left = int32_t(viewport.x) + pixel(std::floor(left * sx));
    r.top = int32_t(viewport.y) + pixel(std::floor(top * sy));
    r.right = int32_t(viewport.x) + pixel(std::ceil(right * sx));
    r.bottom = int32_t(viewport.y) + pixel(std::ceil(bottom * sy));
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

ClipRect::ClipRect(platform::gfx::Device* device, float left, float top, float right, float bottom)
    : m_device(device)
{
    if (!m_device) return;
    using platform::gfx::RenderState;
    m_savedEnable = m_device->GetRenderState(RenderState::ScissorTestEnable);
    m_savedRect = m_device->State().scissor;
    platform::gfx::Rect r = ToPixels(m_device->GetViewport(), left, top, right, bottom);
    if (m_savedEnable) {
        r.left = std::max(r.left, m_savedRect.left);
        r.top = std::max(r.top, m_savedRect.top);
        // Without overlap the rectangle collapses instead of inverting: 150 to 200 inside 0 to 100
        // gives left 150 and right 150.
        r.right = std::max(r.left, std::min(r.right, m_savedRect.right));
        r.bottom = std::max(r.top, std::min(r.bottom, m_savedRect.bottom));
    }
    m_device->SetScissorRect(r);
    m_device->SetRenderState(RenderState::ScissorTestEnable, 1);
}

ClipRect::~ClipRect()
{
    if (!m_device) return;
    m_device->SetScissorRect(m_savedRect);
    m_device->SetRenderState(platform::gfx::RenderState::ScissorTestEnable, m_savedEnable);
}

}  // namespace gui
