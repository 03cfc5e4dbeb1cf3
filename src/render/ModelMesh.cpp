/*
 * Turns a mesh block into device buffers and draws them. Create fills one vertex buffer, then an
 * index buffer for each group; Draw binds the vertices once and goes through the groups, each with
 * the texture of the material at its own index. Draw sets neither the effect nor the world
 * transform, so the caller must have both in place.
 */
#include "render/ModelMesh.h"

#include <cstring>

#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/GraphicsDevice.h"
#include "render/Model.h"
#include "render/ModelFile.h"

ModelVertex ModelMesh::ToDeviceVertex(const FileVertex& vertex)
{
    ModelVertex out;
    out.position = vertex.position;
    out.normal = vertex.normal;
    out.colour = vertex.colour;
    out.u = vertex.u;
    // A file v of 0.25 becomes 0.75.
    out.v = 1.0f - vertex.v;
    return out;
}

bool ModelMesh::Create(const MeshBlock& block)
{
    Release();
    const std::uint32_t count = block.VertexCount();
    if (count > 0) {
        GraphicsDevice* gd = GraphicsDevice::Instance();
        // Kept local until it is filled: an early return then frees it and leaves the mesh empty,
        // as Release left it.
        auto vertices = std::make_unique<VertexBuffer>();
        if (!vertices->CreateVertices(gd ? gd->GetDevice() : nullptr, count, kStride, platform::gfx::kUsageWriteOnly,
                                      kFvf))
            return false;
        auto* out = static_cast<ModelVertex*>(vertices->Lock());
        if (!out) return false;
        for (std::uint32_t i = 0; i < count; ++i) out[i] = ToDeviceVertex(block.vertices[i]);
        vertices->SetUsed(count);
        vertices->Unlock();
        m_vertices = std::move(vertices);
        m_vertexCount = count;
    }
    m_groups.resize(block.groups.size());
    for (std::size_t g = 0; g < block.groups.size(); ++g) {
        // Triangles without vertices to index would only be read out of bounds.
        if (count == 0 && block.groups[g].TriangleCount() > 0) {
            Release();
            return false;
        }
        // If a later group fails, the vertex buffer and the groups already built are dropped too,
        // so no half-built mesh is left.
        if (!m_groups[g].CreateFromTriangles(block.groups[g])) {
            Release();
            return false;
        }
    }
    return true;
}

void ModelMesh::Release()
{
    m_vertices.reset();
    m_vertexCount = 0;
    m_groups.clear();
}

void ModelMesh::Draw(const Model& model) const
{
    // A block without vertices leaves m_vertices null, even when it has groups.
    if (!m_vertices || m_groups.empty()) return;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    EffectHandle* current = gd ? gd->GetCurrentEffect() : nullptr;
    platform::gfx::Effect* effect = current ? current->Get() : nullptr;
    if (!device || !effect) return;

    unsigned passes = 0;
    // Begin also reports how many passes to run. Nothing below returns early, so a Begin that
    // succeeds is matched by End.
    if (platform::Failed(effect->Begin(&passes, 0))) return;
    device->SetStreamSource(m_vertices->Get(), 0, kStride);
    const platform::gfx::ParamHandle diffuse = effect->GetParameterByName("diffuse");
    const auto& materials = model.Materials();
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // A group past the file's materials has none: it draws untextured.
        platform::gfx::Texture* texture = g < materials.size() ? materials[g].texture.Get() : nullptr;
        // Set even when null, or the group would keep the texture of the one before.
        if (diffuse != platform::gfx::kNoParam) effect->SetTexture(diffuse, texture);
        for (unsigned p = 0; p < passes; ++p) {
            effect->BeginPass(p);
            m_groups[g].Draw(m_vertexCount);
            effect->EndPass();
        }
    }
    effect->End();
}
