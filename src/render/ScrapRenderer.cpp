/*
 * Loads a texture and an effect, and moves listed particles in a straight line at constant
 * velocity.
 */
#include "render/ScrapRenderer.h"

ScrapRenderer::ScrapRenderer()
{
    m_texture.Load("OLDMETAL.JPG", 0, 0);
    m_effect.Load("scrap");
}

void ScrapRenderer::Update(float dt)
{
    ApplyLifetimes(
        m_particles, dt, [](PointSpriteParticle& p) -> float& { return p.life; },
        [dt](PointSpriteParticle& p) { p.position += p.velocity * dt; }, [](PointSpriteParticle&) {});
}
