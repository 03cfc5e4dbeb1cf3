/*
 * Keeps a list of point sprite particles and draws them through an effect. Emit adds particles
 * filled in by InitParticle, Update ages them and passes the living ones to the derived class's
 * Advance, and Render copies the vertex part of each into a dynamic buffer. That buffer is made on
 * the first draw that needs it and again when the graphics device has changed. Texture and effect
 * are loaded once, in the constructor.
 */
#include "render/PointSpriteRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleRandom.h"

// Render copies the first 20 bytes of a particle as one vertex: position at 0 to 11, size at 12,
// colour at 16. A field moved or inserted before velocity would break that layout, and these
// checks stop the build.
static_assert(offsetof(PointSpriteParticle, size) == 12);
static_assert(offsetof(PointSpriteParticle, color) == 16);
static_assert(offsetof(PointSpriteParticle, velocity) == PointSpriteRenderer::kVertexSize);

PointSpriteRenderer::PointSpriteRenderer(std::string_view texture, std::string_view effect)
{
    m_texture.Load(texture, 0, 0);
    m_effect.Load(effect);
}

PointSpriteRenderer::~PointSpriteRenderer() = default;

void PointSpriteRenderer::InitParticle(const EmissionParams& params, PointSpriteParticle& particle)
{
    particle.position = params.position;
    const Vector3 direction = EmissionDirection(params.direction, params.spread);
    const float speed = ParticleRandom::Range(params.speedMin, params.speedRange);
    particle.velocity = direction * speed;
    particle.size = ParticleRandom::Range(params.sizeMin, params.sizeRange);
    particle.sizeRate = ParticleRandom::Range(params.sizeRateMin, params.sizeRateRange);
    particle.color = 0xFFFFFFFFu;
    // One random draw feeds both fields, so life / initialLife starts at 1 and falls as the
    // particle ages.
    particle.life = particle.initialLife = ParticleRandom::Range(params.lifeMin, params.lifeRange);
}

void PointSpriteRenderer::Emit(const EmissionRecord* record, std::uint32_t count)
{
    EmitInto<EmissionParams>(m_particles, record, count, InitParticle);
}

void PointSpriteRenderer::Update(float dt)
{
    ApplyLifetimes(
        m_particles, dt, [](PointSpriteParticle& p) -> float& { return p.life; },
        [this, dt](PointSpriteParticle& p) { Advance(p, dt); }, [](PointSpriteParticle&) {});
}

void PointSpriteRenderer::Clear()
{
    m_particles.clear();
}

// Makes sure m_buffer belongs to the current device. It is assigned only after creation succeeds,
// so a failure leaves it null and the next Render tries again.
bool PointSpriteRenderer::MakeBuffer()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr;
    if (!device) return false;
    // A buffer of a device that has been replaced would draw nothing: make it again.
    if (m_buffer && m_buffer->Get() && m_buffer->Get()->GetDevice() == device) return true;
    m_buffer.reset();
    auto buffer = std::make_unique<VertexBuffer>();
    // Room for 4000 vertices of 20 bytes, 80,000 bytes in all. The dynamic usage is what permits
    // the discarding lock in Render.
    if (!buffer->CreateVertices(device, kCapacity, kVertexSize,
                                platform::gfx::kUsageDynamic | platform::gfx::kUsageWriteOnly, kVertexFormat,
                                platform::gfx::Pool::Default)) {
        qlog::Write("Could not create particle render vertex buffer\n");
        return false;
    }
    m_buffer = std::move(buffer);
    return true;
}

void PointSpriteRenderer::Render()
{
    platform::gfx::Effect* effect = m_effect.Get();
    if (!effect || m_particles.empty()) return;
    if (!MakeBuffer()) return;
    // MakeBuffer returned true, so both the instance and its device exist here.
    platform::gfx::Device* device = GraphicsDevice::Instance()->GetDevice();

    unsigned passes = 0;
    if (platform::Failed(effect->Begin(&passes, 0))) return;
    device->SetFVF(kVertexFormat);
    device->SetTexture(0, m_texture.Get());
    device->SetStreamSource(m_buffer->Get(), 0, kVertexSize);
    bool locked = true;
    for (unsigned pass = 0; pass < passes && locked; ++pass) {
        effect->BeginPass(pass);
        // The whole list is sent again for every pass, in batches: 9000 particles go as 4000, 4000
        // and 1000.
        for (std::size_t first = 0; first < m_particles.size(); first += kCapacity) {
            const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(kCapacity, m_particles.size() - first));
            // Discarding hands back fresh memory, so refilling the buffer does not wait for, or
            // overwrite, a batch the device is still drawing.
            auto* vertices = static_cast<std::uint8_t*>(m_buffer->Lock(0, count, platform::gfx::kLockDiscard));
            if (!vertices) {
                qlog::Write("Could not lock particle render vertex buffer\n");
                // The break leaves only the batch loop; the flag ends the pass loop, while EndPass
                // and End below still run to match their begins.
                locked = false;
                break;
            }
            for (std::uint32_t i = 0; i < count; ++i)
                std::memcpy(vertices + std::size_t(i) * kVertexSize, &m_particles[first + i], kVertexSize);
            m_buffer->Unlock();
            const platform::Result result = device->DrawPrimitive(platform::gfx::PrimitiveType::PointList, 0, count);
            if (platform::Failed(result)) qlog::Printf("Failed Particles: %d\n", int(result));
        }
        effect->EndPass();
    }
    effect->End();
}
