/*
 * Simulates textured particles on the CPU and turns each into six clip-space vertices at draw
 * time. Emit fills the particle list, Update moves, grows and expires its entries, and Render
 * sorts indices into it by texture and streams the quads through one dynamic vertex buffer. That
 * buffer is made on the first Render that has something to draw, and is refilled for each batch.
 * The capacity doubles as a switch: it drops to zero when the buffer cannot be created, and Render
 * then returns early from that point on.
 */
#include "render/BillboardRenderer.h"

#include <algorithm>
#include <numeric>

#include "app/Log.h"
#include "math/MatrixHelpers.h"
#include "math/StableSort.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/BillboardEmission.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleRandom.h"
#include "render/TextureHandle.h"

// The struct is copied to the GPU as raw vertices, with its size as the stride: six floats of four
// bytes, with no padding.
static_assert(sizeof(BillboardVertex) == 24);

namespace {

constexpr std::uint32_t kQuadVertices = 6;

}  // namespace

BillboardRenderer::BillboardRenderer()
{
    m_effect.Load("billboard");
}

BillboardRenderer::~BillboardRenderer() = default;

void BillboardRenderer::InitParticle(const BillboardEmission& record, BillboardParticle& particle)
{
    particle.texture = record.texture;
    particle.position = record.position;
    const Vector3 direction = EmissionDirection(record.direction, record.spread);
    const float speed = ParticleRandom::Range(record.speedMin, record.speedRange);
    // The base velocity is added after scaling, so the random speed affects only the spread
    // direction.
    particle.velocity = direction * speed + record.baseVelocity;
    particle.width = ParticleRandom::Range(record.widthMin, record.widthRange);
    particle.height = ParticleRandom::Range(record.heightMin, record.heightRange);
    particle.widthRate = ParticleRandom::Range(record.widthRateMin, record.widthRateRange);
    particle.heightRate = ParticleRandom::Range(record.heightRateMin, record.heightRateRange);
    particle.life = ParticleRandom::Range(record.lifeMin, record.lifeRange);
}

void BillboardRenderer::Emit(const EmissionRecord* record, std::uint32_t count)
{
    EmitInto<BillboardEmission>(m_particles, record, count, InitParticle);
}

void BillboardRenderer::Update(float dt)
{
    ApplyLifetimes(
        m_particles, dt, [](BillboardParticle& p) -> float& { return p.life; },
        [dt](BillboardParticle& p) {
            // Position moves by the velocity as it stands, which nothing here alters, so a
            // particle travels in a straight line.
            p.position += p.velocity * dt;
            p.width += p.widthRate * dt;
            p.height += p.heightRate * dt;
        },
        // The texture reference goes with the particle (its slot is overwritten or popped).
        [](BillboardParticle&) {});
}

void BillboardRenderer::BuildQuad(const BillboardParticle& particle, const Matrix4& viewProjection,
                                  const Matrix4& projection, BillboardVertex* out)
{
    // Matrices act on row vectors here. Since the transform is linear, the projected corner equals
    // the projected centre plus the projected offset, and the offset needs no view matrix because
    // it is already in view space. For a width of 4, hw is 2, so with a projection._11 of 1.5 the
    // right-hand corners lie 3 clip units from the centre in x, before the divide by w.
    const Vector4 centre = Vec3Transform(particle.position, viewProjection);
    const float hw = particle.width / 2.0f;
    const float hh = particle.height / 2.0f;
    // A view-space offset along x and y, carried into clip space by the projection's first two
    // rows, keeps the quad facing the camera.
    auto corner = [&](float sx, float sy, float u, float v) {
        return BillboardVertex{centre.x + sx * hw * projection._11 + sy * hh * projection._21,
                               centre.y + sx * hw * projection._12 + sy * hh * projection._22,
                               centre.z + sx * hw * projection._13 + sy * hh * projection._23,
                               centre.w + sx * hw * projection._14 + sy * hh * projection._24,
                               u,
                               v};
    };
    // Texture v runs downwards, so the upper corners take v = 0.
    const BillboardVertex topLeft = corner(-1.0f, 1.0f, 0.0f, 0.0f);
    const BillboardVertex topRight = corner(1.0f, 1.0f, 1.0f, 0.0f);
    const BillboardVertex bottomLeft = corner(-1.0f, -1.0f, 0.0f, 1.0f);
    const BillboardVertex bottomRight = corner(1.0f, -1.0f, 1.0f, 1.0f);
    // Two triangles share the diagonal from bottom left to top right, and both are wound the same
    // way: top left, top right, bottom left, then bottom left, top right, bottom right.
    out[0] = topLeft;
    out[1] = topRight;
    out[2] = bottomLeft;
    out[3] = bottomLeft;
    out[4] = topRight;
    out[5] = bottomRight;
}

bool BillboardRenderer::MakeBuffer()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr;
    if (!device) return false;
    // A buffer belongs to the device that created it, so it is reused only while that device is
    // still the current one; otherwise a new one replaces it.
    if (m_buffer && m_buffer->Get() && m_buffer->Get()->GetDevice() == device) return true;
    m_buffer = std::make_unique<VertexBuffer>();
    if (!m_buffer->CreateVertices(device, m_capacity, kVertexSize,
                                  platform::gfx::kUsageDynamic | platform::gfx::kUsageWriteOnly, kVertexFormat,
                                  platform::gfx::Pool::Default)) {
        qlog::Printf("Failed to create Billboard vertex buffer of size: %u\n", unsigned(m_capacity * kVertexSize));
        m_buffer.reset();
        // With zero capacity Render stops at its first test, so the failure is logged once rather
        // than on every frame.
        m_capacity = 0;
        return false;
    }
    return true;
}

// Needs a successful MakeBuffer first, since the device and the buffer are used here without
// checks.
void BillboardRenderer::DrawBatch(std::uint32_t vertexCount)
{
    platform::gfx::Effect* effect = m_effect.Get();
    platform::gfx::Device* device = GraphicsDevice::Instance()->GetDevice();
    device->SetStreamSource(m_buffer->Get(), 0, kVertexSize);
    unsigned passes = 0;
    // If the effect cannot begin, this batch is not drawn, but Render has already moved past its
    // particles and carries on with the next batch.
    if (platform::Failed(effect->Begin(&passes, 0))) return;
    for (unsigned pass = 0; pass < passes; ++pass) {
        effect->BeginPass(pass);
        device->DrawPrimitive(platform::gfx::PrimitiveType::TriangleList, 0, vertexCount / 3);
        effect->EndPass();
    }
    effect->End();
}

void BillboardRenderer::Render()
{
    // A capacity below one quad would make quadsPerBatch zero, and the batch loop below would then
    // never advance.
    if (m_capacity < kQuadVertices || !m_effect || m_particles.empty()) return;
    if (!MakeBuffer()) return;
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* device = graphics->GetDevice();
    const Matrix4 viewProjection = graphics->ViewProjection();
    const Matrix4 projection = graphics->Projection();

    // Particles in texture order, so each texture is set once.
    std::vector<std::size_t> order(m_particles.size());
    // Sorting indices leaves the particles themselves in place and avoids moving their texture
    // references about.
    std::iota(order.begin(), order.end(), std::size_t(0));
    auto textureOf = [this](std::size_t i) { return m_particles[i].texture.get(); };
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise. Particles without a texture compare equal and so form a group of their
    // own.
    StableSort(order, [&](std::size_t a, std::size_t b) { return std::less<>()(textureOf(a), textureOf(b)); });

    // With the full capacity this is 1002 / 6 = 167 quads.
    const std::uint32_t quadsPerBatch = m_capacity / kQuadVertices;
    device->SetFVF(kVertexFormat);
    std::size_t next = 0;
    while (next < order.size()) {
        TextureHandle* texture = textureOf(order[next]);
        device->SetTexture(0, texture ? texture->Get() : nullptr);
        // Every batch of the group, the last partly filled one included, goes through the
        // effect's passes: outside them the clip-space corners would mean nothing.
        while (next < order.size() && textureOf(order[next]) == texture) {
            // Discarding hands back fresh memory, so the draw of the previous batch can still be
            // reading the old contents while this one is written.
            auto* vertices = static_cast<BillboardVertex*>(m_buffer->Lock(0, 0, platform::gfx::kLockDiscard));
            if (!vertices) {
                qlog::Write("Failed to lock Billboard vertex buffer\n");
                return;
            }
            std::uint32_t quads = 0;
            // A batch ends when the buffer is full, the texture changes or the particles run out.
            // 400 particles with one texture make batches of 167, 167 and 66.
            while (quads < quadsPerBatch && next < order.size() && textureOf(order[next]) == texture) {
                BuildQuad(m_particles[order[next]], viewProjection, projection, vertices + quads * kQuadVertices);
                ++quads;
                ++next;
            }
            // The buffer must be unlocked before the device draws from it.
            m_buffer->Unlock();
            DrawBatch(quads * kQuadVertices);
        }
    }
}
