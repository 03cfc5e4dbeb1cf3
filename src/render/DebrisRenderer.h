#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render/ModelHandle.h"
#include "render/ParticleRenderer.h"

class RigidBody;
class SphereGeom;
struct DebrisEmissionParams;

// One flying piece: a small model on a physics sphere that bounces off the level.
struct DebrisPiece {
    DebrisPiece();
    ~DebrisPiece();
    DebrisPiece(const DebrisPiece&) = delete;
    DebrisPiece& operator=(const DebrisPiece&) = delete;

    float initialLife = 0.0f;  // ms
    float life = 0.0f;         // ms left
    ModelHandle model;         // empty when the model could not be loaded
    std::unique_ptr<RigidBody> body;
    std::unique_ptr<SphereGeom> geom;
};

// Debris: pieces thrown by a blast, moved by the physics world and drawn as models. Each piece is
// held through its own allocation, so the bodies and geoms that the physics world points at never
// move however many pieces come and go.
class DebrisRenderer : public ParticleRenderer {
public:
    static constexpr std::size_t kInitialRoom = 1000;
    static constexpr float kPieceRadius = 1.0f;
    static constexpr float kPieceDensity = 2.0f;
    static constexpr std::uint32_t kCategoryBits = 128;  // debris
    static constexpr std::uint32_t kCollideBits = 1;     // the level only

    DebrisRenderer();
    ~DebrisRenderer() override;

    void Render() override;
    void Update(float dt) override;
    void Emit(const EmissionRecord* params, std::uint32_t count) override;
    void Clear() override;
    std::size_t ParticleCount() const override { return m_pieces.size(); }

    const DebrisPiece& Piece(std::size_t index) const { return *m_pieces[index]; }

private:
    static void InitPiece(const DebrisEmissionParams& params, DebrisPiece& piece);
    static void DrawPiece(const DebrisPiece& piece);
    // Gives back the piece's geom, body and model.
    static void ReleasePiece(DebrisPiece& piece);

    std::vector<std::unique_ptr<DebrisPiece>> m_pieces;
};
