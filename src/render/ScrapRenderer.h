#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/EffectHandle.h"
#include "render/ParticleRenderer.h"
#include "render/PointSpriteRenderer.h"
#include "render/TextureHandle.h"

// Flying scraps of metal. They are not drawn: emitting makes nothing, so scrap emitters show
// nothing, and the (always empty) list only follows the lifetime rule.
class ScrapRenderer : public ParticleRenderer {
public:
    ScrapRenderer();

    void Render() override {}
    void Update(float dt) override;
    void Emit(const EmissionRecord*, std::uint32_t) override {}
    void Clear() override { m_particles.clear(); }
    std::size_t ParticleCount() const override { return m_particles.size(); }

private:
    TextureHandle m_texture;
    EffectHandle m_effect;
    std::vector<PointSpriteParticle> m_particles;
};
