/*
 * Draws translucent debug shapes with fixed-function device state. CreateMeshes stores a borrowed
 * device pointer and builds the two meshes; BeginShapes then sets the blending and texture-factor
 * state that the shape calls rely on, and EndShapes puts ordinary values back. A shape call sets
 * its colour and world transform itself, so shapes may come in any order between those two. While
 * the device pointer is null the drawing methods return at once.
 */
#include "render/PhysicsDebugDrawer.h"

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Mesh.h"

using namespace platform::gfx;

PhysicsDebugDrawer::PhysicsDebugDrawer() = default;
PhysicsDebugDrawer::~PhysicsDebugDrawer() = default;

bool PhysicsDebugDrawer::CreateMeshes(Device* device)
{
    ReleaseMeshes();
    m_device = device;
    if (!device) return false;
    m_box = Mesh::CreateBox(device, 1.0f, 1.0f, 1.0f);
    m_sphere = Mesh::CreateSphere(device, 1.0f, kSphereSlices, kSphereStacks);
    // If just one mesh fails, the result is false, but the device and the other mesh stay, so
    // lines and that other shape still draw.
    if (HasMeshes()) return true;
    qlog::Line("PhysicsDebugDrawer::CreateMeshes - cannot make the debug shape meshes");
    return false;
}

void PhysicsDebugDrawer::ReleaseMeshes()
{
    m_box.reset();
    m_sphere.reset();
    m_device = nullptr;
}

void PhysicsDebugDrawer::BeginShapes()
{
    if (!m_device) return;
    m_device->SetRenderState(RenderState::Lighting, 0);
    // Depth writes are off so that a translucent shape does not hide what is drawn behind it
    // later.
    m_device->SetRenderState(RenderState::ZWriteEnable, 0);
    m_device->SetRenderState(RenderState::CullMode, kCullNone);
    m_device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    m_device->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    m_device->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    m_device->SetTextureStageState(0, TextureStageState::ColorArg1, kTaTFactor);
    m_device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTFactor);
    m_device->SetTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
    m_device->SetTexture(0, nullptr);
}

void PhysicsDebugDrawer::DrawMesh(Mesh* mesh, const Matrix4& world, std::uint32_t colour)
{
    if (!m_device || !mesh) return;
    // The factor supplies alpha as well as colour: 0x80FF0000 blends red over the scene at about
    // half strength.
    m_device->SetRenderState(RenderState::TextureFactor, colour);
    m_device->SetTransform(TransformType::World, world);
    mesh->DrawSubset(0);
}

void PhysicsDebugDrawer::DrawUnitSphere(const Matrix4& world, std::uint32_t colour)
{
    DrawMesh(m_sphere.get(), world, colour);
}

void PhysicsDebugDrawer::DrawUnitBox(const Matrix4& world, std::uint32_t colour)
{
    DrawMesh(m_box.get(), world, colour);
}

void PhysicsDebugDrawer::DrawLine(const Vector3& from, const Vector3& to, std::uint32_t colour)
{
    if (!m_device) return;
    const float line[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
    // The end points are already world positions, so identity must replace the matrix a previous
    // shape left on the device.
    Matrix4 identity;
    identity.SetIdentity();
    m_device->SetRenderState(RenderState::TextureFactor, colour);
    m_device->SetTransform(TransformType::World, identity);
    m_device->SetFVF(kFvfXyz);
    // One line is two vertices of 12 bytes each, read from the local array during the call.
    m_device->DrawPrimitiveUP(PrimitiveType::LineList, 1, line, sizeof(float) * 3);
}

void PhysicsDebugDrawer::EndShapes()
{
    if (!m_device) return;
    // These are fixed values, not the ones BeginShapes found; a caller that had others must set
    // them again.
    m_device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    m_device->SetRenderState(RenderState::ZWriteEnable, 1);
    m_device->SetRenderState(RenderState::CullMode, kCullCounterClockwise);
    m_device->SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
    m_device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
}
