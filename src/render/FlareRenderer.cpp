#include "render/FlareRenderer.h"

#include <cmath>

FlareRenderer::FlareRenderer() : PointSpriteRenderer("FireParticle.bmp", "flare")
{
}

void FlareRenderer::AdvanceFlare(PointSpriteParticle& particle, float dt)
{
    const float fraction = particle.life / particle.initialLife * 255.0f;
    // Only the low eight bits of the level are kept; a value outside the integers would be
    // undefined to convert, so it counts as 0.
    const float level = std::isfinite(fraction) && std::fabs(fraction) < 2147483647.0f ? fraction : 0.0f;
    const auto grey = static_cast<std::uint32_t>(static_cast<std::int32_t>(level)) & 0xFFu;
    particle.color = grey * 0x01010101u;
    particle.position += particle.velocity * dt;
    particle.size += particle.sizeRate * dt;
}
