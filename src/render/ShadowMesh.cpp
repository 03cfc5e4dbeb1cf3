/*
 * Copies a model's shadow volume from its vertex and index lists into device buffers.
 * CreateBuffers replaces earlier buffers and leaves the lists alone; ReleaseBuffers drops only the
 * buffers, so they can be built again from the lists, while Clear empties both.
 */
#include "render/ShadowMesh.h"

#include <cstring>

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"

bool ShadowMesh::CreateBuffers()
{
    ReleaseBuffers();
    // An empty volume counts as success but has no buffers, so callers must check for them before
    // drawing.
    if (volumeIndices.empty() || volumeVertices.empty()) return true;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;

    auto vertices = std::make_unique<VertexBuffer>();
    void* v = nullptr;
    if (vertices->CreateVertices(device, VertexCount(), kStride, platform::gfx::kUsageWriteOnly, kFvf))
        v = vertices->Lock();
    // The pointer stays null whether creation or locking failed, so one test covers both.
    if (!v) {
        qlog::Line("Could not lock optimized shadow vertex buffer");
        return false;
    }
    std::memcpy(v, volumeVertices.data(), volumeVertices.size() * sizeof(ShadowVertex));
    vertices->SetUsed(VertexCount());
    vertices->Unlock();

    auto indices = std::make_unique<VertexBuffer>();
    void* i = nullptr;
    if (indices->CreateIndices(device, IndexCount(), platform::gfx::IndexFormat::Index16,
                               platform::gfx::kUsageWriteOnly))
        i = indices->Lock();
    if (!i) {
        qlog::Line("Could not lock optimized shadow index buffer");
        return false;
    }
    // Indices are 16 bits wide, so they can address vertices 0 to 65535.
    std::memcpy(i, volumeIndices.data(), volumeIndices.size() * sizeof(std::uint16_t));
    indices->SetUsed(IndexCount());
    indices->Unlock();

    // Both members are set only after both copies succeed, so a failure never leaves vertices
    // without indices.
    m_vertices = std::move(vertices);
    m_indices = std::move(indices);
    return true;
}

void ShadowMesh::ReleaseBuffers()
{
    m_vertices.reset();
    m_indices.reset();
}

void ShadowMesh::Clear()
{
    ReleaseBuffers();
    welded.clear();
    faces.clear();
    volumeVertices.clear();
    volumeIndices.clear();
    // The count describes the lists just emptied, so it is reset with them.
    openEdgeCount = 0;
}
