/*
 * Collects shadow casters during a frame and turns them into screen shadows. Init prepares the
 * quad, the effects and a volume buffer; QueueCaster then stores model pointers with their
 * matrices, and Render draws their volumes, clears the queue and draws the full-screen quad.
 * Queueing and rendering both depend on the enabled and ready flags. The queue does not own its
 * models, so a model must be forgotten before it is destroyed.
 */
#include "render/ShadowManager.h"

#include <algorithm>

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "render/Model.h"
#include "render/ShadowMesh.h"

namespace {

// Corners of the screen quad: x, y in pixels, z, 1 / w.
struct QuadVertex {
    // These are final screen coordinates, so the world, view and projection transforms do not
    // apply to them.
    float x, y, z, rhw;
};
static_assert(sizeof(QuadVertex) == 16);

// Positions only.
constexpr std::uint32_t kVolumeFvf = platform::gfx::kFvfXyz;

}  // namespace

ShadowManager::ShadowManager() = default;

ShadowManager::~ShadowManager()
{
    Release();
}

bool ShadowManager::Init(std::uint32_t capacity)
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    // Cleared first and set only on the last step, so every early return leaves the manager not
    // ready.
    m_ready = false;
    if (!device) {
        m_enabled = false;
        return true;
    }
    m_enabled = gd->GetSettings().enableshadows;
    if (!m_enabled) return true;

    // Start-up runs this twice (directly and through the device reset): the first quad goes.
    DeleteBuffer(m_quad);
    auto quad = std::make_unique<VertexBuffer>();
    if (!quad->CreateVertices(device, 4, sizeof(QuadVertex), platform::gfx::kUsageWriteOnly,
                              platform::gfx::kFvfXyzRhw)) {
        qlog::Line("Unable to allocate the draw shadow buffer");
        return false;
    }
    auto* corners = static_cast<QuadVertex*>(quad->Lock());
    if (!corners) {
        qlog::Line("Failed to lock the shadow draw vertices");
        return false;
    }
    // The quad takes the back buffer's size at this moment; after a size change Init must run
    // again for it to cover the screen.
    const float w = float(device->BackBufferWidth());
    const float h = float(device->BackBufferHeight());
    // Strip order is top left, bottom left, top right, bottom right. At 1280 by 720 that is (0,0),
    // (0,720), (1280,0), (1280,720), giving two triangles that share the middle two corners.
    corners[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    corners[1] = {0.0f, h, 0.0f, 1.0f};
    corners[2] = {w, 0.0f, 0.0f, 1.0f};
    corners[3] = {w, h, 0.0f, 1.0f};
    quad->SetUsed(4);
    quad->Unlock();
    // Stored only once filled, so a quad that failed to lock never reaches Render.
    m_quad = std::move(quad);

    ForgetEffects();
    m_shadowEffect.Load("shadow");
    m_drawEffect.Load("shadowdraw");
    m_prepareEffect.Load("shadowprepare");
    m_graphicsEffect.Load("shadowgraphics");
    // The parameter handle belongs to this effect, so it is looked up again after each load;
    // without the effect it stays kNoParam.
    if (m_drawEffect) m_shadowColor = m_drawEffect->GetParameterByName("shadowcolor");

    // A large enough buffer is kept: with room for 20000, a request for 10000 changes nothing and
    // one for 30000 rebuilds it. The 12 bytes per vertex are three floats.
    if (!m_volume || m_capacity < capacity) {
        DeleteBuffer(m_volume);
        m_capacity = capacity;
        auto volume = std::make_unique<VertexBuffer>();
        if (!volume->CreateVertices(device, capacity, 12, platform::gfx::kUsageDynamic | platform::gfx::kUsageWriteOnly,
                                    kVolumeFvf)) {
            qlog::Line("Unable to create Shadow vertex buffer");
            // No buffer exists now, so the recorded capacity must not claim one.
            m_capacity = 0;
            return false;
        }
        m_volume = std::move(volume);
    }
    m_ready = true;
    return true;
}

void ShadowManager::ForgetEffects()
{
    m_prepareEffect.Release();
    m_shadowEffect.Release();
    m_graphicsEffect.Release();
    m_drawEffect.Release();
    m_shadowColor = platform::gfx::kNoParam;
}

void ShadowManager::Release()
{
    DeleteBuffer(m_volume);
    m_capacity = 0;
    DeleteBuffer(m_quad);
    // All four go: the effects themselves are destroyed with the device.
    ForgetEffects();
    ResetQueue();
    m_ready = false;
}

void ShadowManager::ResetQueue()
{
    m_queue.clear();
    m_indexList.clear();
}

void ShadowManager::QueueCaster(const Matrix4& world, const Model* model)
{
    if (!m_enabled || !m_ready || !model) return;
    // One model may be queued several times, each entry with its own matrix.
    m_queue.push_back({model, world});
}

void ShadowManager::ForgetCaster(const Model* model)
{
    // Render dereferences the queued pointers, so an entry left behind by a destroyed model would
    // be read after it is gone.
    std::erase_if(m_queue, [model](const ShadowCaster& c) { return c.model == model; });
}

void ShadowManager::Render()
{
    if (!m_enabled || !m_ready) return;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    if (!device) return;

    // All volumes share one vertex format, so it is set once, ahead of the loop; DrawCaster
    // changes only the buffers and the matrix.
    device->SetFVF(ShadowMesh::kFvf);
    if (platform::gfx::Effect* effect = m_graphicsEffect.Get()) {
        unsigned passes = 0;
        if (platform::Succeeded(effect->Begin(&passes, 0))) {
            for (unsigned p = 0; p < passes; ++p) {
                effect->BeginPass(p);
                // Every pass draws the full queue: 3 casters and 2 passes make 6 DrawCaster calls.
                for (const ShadowCaster& caster : m_queue) DrawCaster(caster);
                effect->EndPass();
            }
            effect->End();
        }
    }
    // Emptied even when the effect is missing or fails to begin, so these casters do not carry
    // over into the next frame.
    m_queue.clear();

    platform::gfx::Effect* draw = m_drawEffect.Get();
    if (!draw || !m_quad) return;
    device->SetStreamSource(m_quad->Get(), 0, sizeof(QuadVertex));
    device->SetFVF(platform::gfx::kFvfXyzRhw);
    unsigned passes = 0;
    if (platform::Failed(draw->Begin(&passes, 0))) return;
    // Only the first pass is used, and an effect that reports no passes draws no quad.
    if (passes > 0) {
        draw->BeginPass(0);
        device->DrawPrimitive(platform::gfx::PrimitiveType::TriangleStrip, 0, 2);
        draw->EndPass();
    }
    draw->End();
}

void ShadowManager::DrawCaster(const ShadowCaster& caster)
{
    // The volume is owned by the model and is only read here.
    const ShadowMesh& volume = caster.model->Shadow();
    // A model without triangles has no volume.
    if (!volume.HasBuffers()) return;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd->GetDevice();
    device->SetStreamSource(volume.Vertices()->Get(), 0, ShadowMesh::kStride);
    device->SetIndices(volume.Indices()->Get());
    // The parameter is shared: set through any effect of the pool, every effect sees it.
    if (platform::gfx::Effect* shared = gd->GetSharedEffect().Get()) shared->SetMatrix("World", caster.world);
    else m_graphicsEffect->SetMatrix("World", caster.world);
    // A triangle list takes three indices per triangle, so 36 indices draw 12 triangles.
    device->DrawIndexedPrimitive(platform::gfx::PrimitiveType::TriangleList, 0, 0, volume.VertexCount(), 0,
                                 volume.IndexCount() / 3);
}
