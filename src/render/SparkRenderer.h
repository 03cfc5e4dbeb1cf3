#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/EffectHandle.h"
#include "render/ParticleRenderer.h"
#include "render/PointSpriteRenderer.h"
#include "render/TextureHandle.h"

// A spark: a point sprite (whose first 20 bytes are the point vertex) and its colour as
// fractions.
struct SparkParticle {
    PointSpriteParticle sprite;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// Sparks: bright sprites that run from blue through green and white to orange as they age,
// drawn straight from the particle array (the particle record is the vertex stride).
class SparkRenderer : public ParticleRenderer {
public:
    static constexpr std::uint32_t kVertexFormat = PointSpriteRenderer::kVertexFormat;
    static constexpr std::uint32_t kStride = sizeof(SparkParticle);

    SparkRenderer();

    void Render() override;
    void Update(float dt) override;
    void Emit(const EmissionRecord* params, std::uint32_t count) override;
    void Clear() override;
    std::size_t ParticleCount() const override { return m_particles.size(); }

    // As a point sprite, then the start colour in both forms.
    static void InitParticle(const EmissionParams& params, SparkParticle& particle);
    // Moves; grows by its rate once per update; takes its colour from its age.
    static void AdvanceSpark(SparkParticle& particle, float dt);

    const std::vector<SparkParticle>& Particles() const { return m_particles; }
    std::vector<SparkParticle>& Particles() { return m_particles; }
    bool HasEffect() const { return static_cast<bool>(m_effect); }

private:
    std::vector<SparkParticle> m_particles;
    TextureHandle m_texture;
    EffectHandle m_effect;
};
