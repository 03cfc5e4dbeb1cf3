#pragma once

#include "render/PointSpriteRenderer.h"

// Flames and trails: sprites added to the scene that dim to black as they burn out.
class FlareRenderer : public PointSpriteRenderer {
public:
    FlareRenderer();

    // Grey level = the fraction of life left (of 255) in all four channels; moves; grows by its
    // rate.
    static void AdvanceFlare(PointSpriteParticle& particle, float dt);

protected:
    void Advance(PointSpriteParticle& particle, float dt) override { AdvanceFlare(particle, dt); }
};
