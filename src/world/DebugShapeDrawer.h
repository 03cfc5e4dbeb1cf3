#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"

#include <cstdint>

// What the physics world's debug drawing hands to the renderer: translucent unit shapes placed
// by a world matrix in the renderer's row-vector layout (scale, then rotation, then translation)
// and lines in world space. Colours are 0xAARRGGBB. Begin sets the drawing states (no lighting,
// no depth writes, no culling, alpha blending, colour and alpha from the shape colour, no
// texture); End restores them.
class DebugShapeDrawer {
public:
    virtual ~DebugShapeDrawer() = default;

    virtual void BeginShapes() = 0;
    // The sphere of radius 1 (10 slices, 8 stacks).
    virtual void DrawUnitSphere(const Matrix4& world, std::uint32_t colour) = 0;
    // The box of side 1 centred on the origin.
    virtual void DrawUnitBox(const Matrix4& world, std::uint32_t colour) = 0;
    virtual void DrawLine(const Vector3& from, const Vector3& to, std::uint32_t colour) = 0;
    virtual void EndShapes() = 0;

protected:
    DebugShapeDrawer() = default;
    DebugShapeDrawer(const DebugShapeDrawer&) = default;
    DebugShapeDrawer& operator=(const DebugShapeDrawer&) = default;
};
