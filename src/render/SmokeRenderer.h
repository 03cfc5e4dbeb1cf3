#pragma once

#include "render/PointSpriteRenderer.h"

// Exhaust and blast smoke: white sprites that fade out over their life and grow slowly.
class SmokeRenderer : public PointSpriteRenderer {
public:
    // Sprites grow by this much per millisecond whatever their emitter asked for.
    static constexpr float kGrowthPerMs = 0.001f;

    SmokeRenderer();

    // Alpha = the fraction of life left (of 255, truncated), white; moves; grows.
    static void AdvanceSmoke(PointSpriteParticle& particle, float dt);

protected:
    void Advance(PointSpriteParticle& particle, float dt) override { AdvanceSmoke(particle, dt); }
};
