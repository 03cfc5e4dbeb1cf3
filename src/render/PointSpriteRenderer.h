#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render/EffectHandle.h"
#include "render/ParticleRenderer.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"

// One point sprite. Its first three fields are the point vertex (position, point size, ARGB
// colour) exactly, so they are copied into the vertex buffer as they stand.
struct PointSpriteParticle {
    Vector3 position;
    float size = 0.0f;
    std::uint32_t color = 0xFFFFFFFFu;
    Vector3 velocity;          // units per ms
    float life = 0.0f;         // ms left
    float initialLife = 0.0f;  // ms at birth
    float sizeRate = 0.0f;     // per ms
};

// The base of the smoke and flare renderers: textured point sprites drawn through a named effect
// from one dynamic vertex buffer, in batches of at most kCapacity points.
class PointSpriteRenderer : public ParticleRenderer {
public:
    static constexpr std::uint32_t kCapacity = 4000;
    static constexpr std::uint32_t kVertexFormat = 0x62;  // position, point size, diffuse colour
    static constexpr std::uint32_t kVertexSize = 20;

    // Loads the texture and looks up the effect (either may be missing: no texture draws plain
    // points, no effect draws nothing).
    PointSpriteRenderer(std::string_view texture, std::string_view effect);
    ~PointSpriteRenderer() override;

    void Render() override;
    void Update(float dt) override;
    void Emit(const EmissionRecord* params, std::uint32_t count) override;
    void Clear() override;
    std::size_t ParticleCount() const override { return m_particles.size(); }

    // Position; velocity along a random direction of the cone (the emitter's own velocity is
    // not added); size and size rate; white; life and initial life.
    static void InitParticle(const EmissionParams& params, PointSpriteParticle& particle);

    const std::vector<PointSpriteParticle>& Particles() const { return m_particles; }
    std::vector<PointSpriteParticle>& Particles() { return m_particles; }
    bool HasEffect() const { return static_cast<bool>(m_effect); }
    bool HasTexture() const { return !m_texture.IsEmpty(); }

protected:
    // Moves and colours one living particle for a frame of dt ms.
    virtual void Advance(PointSpriteParticle& particle, float dt) = 0;

private:
    bool MakeBuffer();

    EffectHandle m_effect;
    TextureHandle m_texture;
    std::vector<PointSpriteParticle> m_particles;
    std::unique_ptr<VertexBuffer> m_buffer;
};
