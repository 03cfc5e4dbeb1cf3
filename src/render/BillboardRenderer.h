#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "render/EffectHandle.h"
#include "render/ParticleRenderer.h"
#include "render/VertexBuffer.h"

class TextureHandle;
struct BillboardEmission;

struct BillboardParticle {
    std::shared_ptr<TextureHandle> texture;  // the particle's reference, given back when it goes
    Vector3 position;
    float width = 0.0f;
    float height = 0.0f;
    Vector3 velocity;
    float life = 0.0f;
    float widthRate = 0.0f;
    float heightRate = 0.0f;
};

// One corner of a billboard quad as the "billboard" effect takes it: its position already in clip
// space (x, y, z, w) and its texture coordinates.
struct BillboardVertex {
    float x, y, z, w;
    float u, v;
};

// Camera-facing textured quads, grouped by texture and drawn through the "billboard" effect as
// two triangles each. The corners are computed here in clip space from the frame's view and
// projection matrices, so the vertex format is a four-component position, not a pre-transformed
// screen position.
class BillboardRenderer : public ParticleRenderer {
public:
    static constexpr std::uint32_t kCapacity = 1002;  // vertices: 167 quads per batch
    static constexpr std::uint32_t kVertexFormat = 0x4102;  // x, y, z, w; one texture coordinate pair
    static constexpr std::uint32_t kVertexSize = sizeof(BillboardVertex);

    BillboardRenderer();
    ~BillboardRenderer() override;

    void Render() override;
    void Update(float dt) override;
    void Emit(const EmissionRecord* params, std::uint32_t count) override;
    void Clear() override { m_particles.clear(); }
    std::size_t ParticleCount() const override { return m_particles.size(); }

    static void InitParticle(const BillboardEmission& record, BillboardParticle& particle);
    // The six corners (two triangles) of a particle for the given view-projection and projection.
    static void BuildQuad(const BillboardParticle& particle, const Matrix4& viewProjection,
                          const Matrix4& projection, BillboardVertex* out);

    const std::vector<BillboardParticle>& Particles() const { return m_particles; }
    // The buffer's capacity in vertices: 0 once making it has failed, which stops all drawing.
    std::uint32_t BufferCapacity() const { return m_capacity; }

private:
    bool MakeBuffer();
    // Draws the first count vertices of the buffer with every pass of the effect.
    void DrawBatch(std::uint32_t vertexCount);

    EffectHandle m_effect;
    std::vector<BillboardParticle> m_particles;
    std::unique_ptr<VertexBuffer> m_buffer;
    std::uint32_t m_capacity = kCapacity;
};
