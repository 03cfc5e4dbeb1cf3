/*
 * Surrounds the eye with a cube whose texture is looked up by direction. Load takes hold of the
 * texture and the effect and has BuildMesh fill the two buffers; Render then needs the device, the
 * effect and both buffers before it draws anything. ReleaseMesh drops the buffers alone, so that
 * BuildMesh can make them again on another device while the handles are kept.
 */
#include "render/SkyBox.h"

#include <cstring>

#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/GraphicsDevice.h"

namespace {

// Each corner's texture coordinate repeats its position. Interpolated over a face it gives the
// direction from the cube's centre, which is what a cube texture lookup takes.
constexpr SkyBox::SkyVertex kCorners[8] = {
    {{1, 1, 1}, {1, 1, 1}},     {{1, -1, 1}, {1, -1, 1}},   {{-1, -1, 1}, {-1, -1, 1}}, {{-1, 1, 1}, {-1, 1, 1}},
    {{1, 1, -1}, {1, 1, -1}},   {{1, -1, -1}, {1, -1, -1}}, {{-1, -1, -1}, {-1, -1, -1}}, {{-1, 1, -1}, {-1, 1, -1}},
};

// Two triangles per face: 0, 1, 2 and 0, 2, 3 cover the face at z = 1.
constexpr uint16_t kIndices[36] = {0, 1, 2, 0, 2, 3, 4, 5, 1, 4, 1, 0, 3, 2, 6, 3, 6, 7,
                                   7, 6, 5, 7, 5, 4, 4, 0, 3, 4, 3, 7, 1, 5, 6, 1, 6, 2};

}  // namespace

SkyBox::~SkyBox()
{
    Release();
}

bool SkyBox::Load(std::string_view textureName, std::string_view effectName)
{
    const bool texture = m_texture.Load(textureName, 1, 1);
    m_effect.Release();
    const bool effect = m_effect.Load(effectName);
    const bool mesh = BuildMesh();
    return texture && effect && mesh;
}

bool SkyBox::BuildMesh()
{
    // Existing buffers are kept, so a new device needs ReleaseMesh first.
    if (HasMesh()) return true;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    // Both buffers are filled as locals and moved into the members at the very end. An early
    // return frees them and leaves HasMesh false, never half a mesh.
    auto vertices = std::make_unique<VertexBuffer>();
    auto indices = std::make_unique<VertexBuffer>();
    if (!vertices->CreateVertices(device, 8, sizeof(SkyVertex), platform::gfx::kUsageWriteOnly, kFvf) ||
        !indices->CreateIndices(device, 36, platform::gfx::IndexFormat::Index16, platform::gfx::kUsageWriteOnly))
        return false;
    void* v = vertices->Lock();
    if (!v) return false;
    std::memcpy(v, kCorners, sizeof kCorners);
    vertices->SetUsed(8);
    vertices->Unlock();
    void* i = indices->Lock();
    if (!i) return false;
    std::memcpy(i, kIndices, sizeof kIndices);
    indices->SetUsed(36);
    indices->Unlock();
    m_vertices = std::move(vertices);
    m_indices = std::move(indices);
    return true;
}

bool SkyBox::Render(const Vector3& eye)
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    platform::gfx::Effect* effect = m_effect.Get();
    if (!device || !effect || !HasMesh()) return false;
    // Centring the cube on the eye keeps the sky equally far away wherever the camera goes.
    device->SetTransform(platform::gfx::TransformType::World, MatrixTranslation(eye));
    effect->SetTexture("skybox", m_texture.Get());
    device->SetFVF(kFvf);
    device->SetStreamSource(m_vertices->Get(), 0, sizeof(SkyVertex));
    device->SetIndices(m_indices->Get());
    unsigned passes = 0;
    if (platform::Failed(effect->Begin(&passes, 0))) return false;
    for (unsigned p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        // 8 vertices and 12 triangles, which use up the 36 indices.
        device->DrawIndexedPrimitive(platform::gfx::PrimitiveType::TriangleList, 0, 0, 8, 0, 12);
        effect->EndPass();
    }
    effect->End();
    return true;
}

void SkyBox::ReleaseMesh()
{
    DeleteBuffer(m_vertices);
    DeleteBuffer(m_indices);
}

void SkyBox::Release()
{
    ReleaseMesh();
    m_texture.Release();
    m_effect.Release();
}
