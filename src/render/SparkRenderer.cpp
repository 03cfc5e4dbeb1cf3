/*
 * Keeps sparks in one array that serves both as simulation state and as vertex data. Emit appends
 * records set up by InitParticle, Update ages them and recolours them through AdvanceSpark, and
 * Render hands the array to the device as points. The colour lives twice in a particle: as
 * fractions, and packed in the sprite, where the vertex format reads it.
 */
#include "render/SparkRenderer.h"

#include <algorithm>
#include <cstddef>

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/GraphicsDevice.h"

// The device reads a vertex at the start of each record, so the sprite must stay the first member.
static_assert(offsetof(SparkParticle, sprite) == 0);

namespace {

// A fraction as a colour channel, the nearest of 0..255 (halves upward).
std::uint32_t Channel(float fraction)
{
    // The clamp comes first because converting a negative float to unsigned is undefined.
    return static_cast<std::uint32_t>(std::clamp(fraction, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

SparkRenderer::SparkRenderer()
{
    m_texture.Load("Spark.bmp", 0, 0);
    m_effect.Load("spark");
}

void SparkRenderer::InitParticle(const EmissionParams& params, SparkParticle& particle)
{
    PointSpriteRenderer::InitParticle(params, particle.sprite);
    particle.red = params.startColor.red;
    particle.green = params.startColor.green;
    particle.blue = params.startColor.blue;
    particle.alpha = params.startColor.alpha;
    // This cuts off where Channel rounds: 0.5 becomes 127 here and 128 there.
    auto truncated = [](float c) { return static_cast<std::uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
    particle.sprite.color = truncated(particle.alpha) << 24 | truncated(particle.red) << 16 |
                            truncated(particle.green) << 8 | truncated(particle.blue);
}

void SparkRenderer::AdvanceSpark(SparkParticle& particle, float dt)
{
    PointSpriteParticle& s = particle.sprite;
    s.position += s.velocity * dt;
    s.size += s.sizeRate;
    // Age runs from 0 at birth to 1 at the end of life. With 250 of 1000 left it is 0.75, giving
    // red 0.75, green 0.625 and blue 0.25, packed as 0xFFBF9F40.
    const float age = 1.0f - s.life / s.initialLife;
    if (age >= 0.3f) {
        particle.red = age;
        particle.green = 1.0f - age / 2.0f;
        particle.blue = 1.0f - age;
    } else {
        // The colour jumps at 0.3 instead of blending: just below it is about (0, 0.3, 1), at it
        // (0.3, 0.85, 0.7).
        particle.red = 0.0f;
        particle.green = age;
        particle.blue = 1.0f;
    }
    // Alpha is full here whatever the particle's own alpha is, so the start alpha shows only until
    // the first advance.
    s.color = 0xFF000000u | Channel(particle.red) << 16 | Channel(particle.green) << 8 | Channel(particle.blue);
}

void SparkRenderer::Emit(const EmissionRecord* record, std::uint32_t count)
{
    EmitInto<EmissionParams>(m_particles, record, count, InitParticle);
}

void SparkRenderer::Update(float dt)
{
    ApplyLifetimes(
        m_particles, dt, [](SparkParticle& p) -> float& { return p.sprite.life; },
        [dt](SparkParticle& p) { AdvanceSpark(p, dt); }, [](SparkParticle&) {});
}

void SparkRenderer::Clear()
{
    m_particles.clear();
}

void SparkRenderer::Render()
{
    // While no effect is held, each call tries the plain point sprite effect, even when there are
    // no particles.
    if (!m_effect) m_effect.Load("pointsprite");
    platform::gfx::Effect* effect = m_effect.Get();
    if (!effect || m_particles.empty()) return;
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr;
    if (!device) return;

    unsigned passes = 0;
    if (platform::Failed(effect->Begin(&passes, 0))) return;
    device->SetFVF(kVertexFormat);
    device->SetTexture(0, m_texture.Get());
    const auto count = static_cast<std::uint32_t>(m_particles.size());
    for (unsigned pass = 0; pass < passes; ++pass) {
        effect->BeginPass(pass);
        // The stride is the whole record, so the device steps over the four colour fractions
        // behind each vertex.
        const platform::Result result =
            device->DrawPrimitiveUP(platform::gfx::PrimitiveType::PointList, count, m_particles.data(), kStride);
        // A failed draw is only logged; the pass must still be ended to match BeginPass.
        if (platform::Failed(result)) qlog::Printf("Failed Particles: %d\n", int(result));
        effect->EndPass();
    }
    effect->End();
}
