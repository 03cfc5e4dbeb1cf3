#pragma once

#include "platform/gfx/Types.h"

namespace platform::gfx {
class Device;
}

namespace gui {

// The device the interface draws on, or null without one (then widgets draw nothing).
platform::gfx::Device* InterfaceDevice();

// Keeps what a widget draws inside a rectangle of the interface space (640 by 480 units, mapped
// onto the viewport): a long text in a small field is cut at the field's edge instead of running
// over its neighbours. Nested scopes clip to the overlap; the device's own scissor state comes back
// when the scope ends. Without a device it does nothing.
class ClipRect {
public:
    ClipRect(platform::gfx::Device* device, float left, float top, float right, float bottom);
    ~ClipRect();
    ClipRect(const ClipRect&) = delete;
    ClipRect& operator=(const ClipRect&) = delete;

    // The scissor rectangle in pixels that the interface rectangle becomes on a viewport.
    static platform::gfx::Rect ToPixels(const platform::gfx::Viewport& viewport, float left, float top, float right,
                                        float bottom);

private:
    platform::gfx::Device* m_device = nullptr;
    uint32_t m_savedEnable = 0;
    platform::gfx::Rect m_savedRect;
};

}  // namespace gui
