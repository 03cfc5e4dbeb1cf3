#include "render/SmokeRenderer.h"

#include <algorithm>

SmokeRenderer::SmokeRenderer() : PointSpriteRenderer("Smoke.tga", "smoke")
{
}

void SmokeRenderer::AdvanceSmoke(PointSpriteParticle& particle, float dt)
{
    const float fraction = particle.life / particle.initialLife * 255.0f;
    // Clamped before the conversion: an endless particle or a rounding step past the ends never
    // wraps into a wrong alpha.
    const auto alpha = static_cast<std::uint32_t>(std::clamp(fraction, 0.0f, 255.0f));
    particle.color = (alpha << 24) + 0x00FFFFFFu;
    particle.position += particle.velocity * dt;
    particle.size += kGrowthPerMs * dt;
}
