#pragma once

#include <memory>

#include "world/DebugShapeDrawer.h"

namespace platform::gfx {
class Device;
class Mesh;
}  // namespace platform::gfx

// The drawing side of the physics debug view: the unit box and unit sphere meshes on the
// device, drawn translucent in the shape's colour, and the rays as lines. The graphics device
// owns one and builds its meshes with every new device; the physics world draws through it
// while the HUD's debug view is on.
class PhysicsDebugDrawer final : public DebugShapeDrawer {
public:
    static constexpr unsigned kSphereSlices = 10;
    static constexpr unsigned kSphereStacks = 8;

    PhysicsDebugDrawer();
    ~PhysicsDebugDrawer() override;
    PhysicsDebugDrawer(const PhysicsDebugDrawer&) = delete;
    PhysicsDebugDrawer& operator=(const PhysicsDebugDrawer&) = delete;

    // The box of side 1 and the sphere of radius 1 on the device; false (drawing only lines)
    // when they cannot be made. Nothing is drawn without a device.
    bool CreateMeshes(platform::gfx::Device* device);
    // Before the device goes.
    void ReleaseMeshes();
    bool HasMeshes() const { return m_box && m_sphere; }

    // Lighting off, depth writes off, culling off, alpha blending (source alpha over inverse
    // source alpha), colour and alpha of stage 0 from the texture factor, no texture.
    void BeginShapes() override;
    void DrawUnitSphere(const Matrix4& world, std::uint32_t colour) override;
    void DrawUnitBox(const Matrix4& world, std::uint32_t colour) override;
    void DrawLine(const Vector3& from, const Vector3& to, std::uint32_t colour) override;
    // Blending off, depth writes on, counter-clockwise culling, stage 0 colour and alpha from the
    // texture again; lighting stays off and the stage's alpha operation stays as it was set.
    void EndShapes() override;

private:
    void DrawMesh(platform::gfx::Mesh* mesh, const Matrix4& world, std::uint32_t colour);

    platform::gfx::Device* m_device = nullptr;
    std::unique_ptr<platform::gfx::Mesh> m_box;
    std::unique_ptr<platform::gfx::Mesh> m_sphere;
};
