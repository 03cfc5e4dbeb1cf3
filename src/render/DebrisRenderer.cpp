/*
 * Turns each emission into pieces that pair a model with a dynamic sphere, then leaves their
 * motion to the physics world. Emit builds the pieces from the record, Update takes time off their
 * lives and releases those that have run out, and Render draws each model where its body now is. A
 * piece may lack its model, body or geom when a step of its making fails, so drawing checks for
 * the first two.
 */
#include "render/DebrisRenderer.h"

#include <ode/mass.h>

#include "render/DebrisEmissionParams.h"
#include "render/Model.h"
#include "render/ParticleRandom.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

DebrisPiece::DebrisPiece() = default;
DebrisPiece::~DebrisPiece() = default;

DebrisRenderer::DebrisRenderer()
{
    m_pieces.reserve(kInitialRoom);
}

DebrisRenderer::~DebrisRenderer()
{
    Clear();
}

void DebrisRenderer::InitPiece(const DebrisEmissionParams& params, DebrisPiece& piece)
{
    const Vector3 direction = EmissionDirection(params.direction, params.spread);
    const float speed = ParticleRandom::Range(params.speedMin, params.speedRange);
    piece.life = piece.initialLife = ParticleRandom::Range(params.lifeMin, params.lifeRange);

    if (!piece.model.Load(params.modelName)) return;  // an invisible piece that expires as any other

    PhysicsWorld* world = PhysicsWorld::Instance();
    // The life is already set here, so a piece left without a body is not drawn but still expires
    // through Update.
    if (!world) return;
    auto body = std::make_unique<RigidBody>();
    if (!body->Create()) return;
    body->SetPosition(params.position);
    const float ax = 10.0f * ParticleRandom::Unit();
    const float ay = 10.0f * ParticleRandom::Unit();
    const float az = 10.0f * ParticleRandom::Unit();
    body->SetAngularVelocity({ax, ay, az});
    dMass mass;
    // When no mass can be worked out the body keeps the one it was created with.
    if (RigidBody::SphereMass(mass, kPieceDensity, kPieceRadius)) body->SetMass(mass);
    // Emission speeds are per millisecond; the physics works per second.
    body->SetLinearVelocity((direction * speed + params.baseVelocity) * 1000.0f);
    body->SetGravityMode(true);

    auto geom = std::make_unique<SphereGeom>();
    // Without a geom the piece still flies and is drawn, but collides with nothing.
    if (geom->Create(world->GetSpace(), kPieceRadius)) {
        geom->SetCollisionBits(kCategoryBits, kCollideBits);
        geom->SetBody(body.get());
        piece.geom = std::move(geom);
    }
    // Moving the pointer leaves the body at the same address, so the one given to the geom above
    // still holds.
    piece.body = std::move(body);
}

void DebrisRenderer::ReleasePiece(DebrisPiece& piece)
{
    // The geom first: it is attached to the body.
    piece.geom.reset();
    piece.body.reset();
    piece.model.Release();
}

void DebrisRenderer::DrawPiece(const DebrisPiece& piece)
{
    const Model* model = piece.model.Get();
    // Position and rotation are read from the body at every draw; the piece keeps no copy of them.
    if (model && piece.body) model->Draw(piece.body->GetPosition(), piece.body->GetRotation());
}

void DebrisRenderer::Emit(const EmissionRecord* record, std::uint32_t count)
{
    // A null record or one of another kind gives null here, and no piece is made.
    const auto* params = dynamic_cast<const DebrisEmissionParams*>(record);
    if (!params) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto piece = std::make_unique<DebrisPiece>();
        InitPiece(*params, *piece);
        m_pieces.push_back(std::move(piece));
    }
}

void DebrisRenderer::Update(float dt)
{
    ApplyLifetimes(
        m_pieces, dt, [](std::unique_ptr<DebrisPiece>& p) -> float& { return p->life; },
        [](std::unique_ptr<DebrisPiece>&) {}, [](std::unique_ptr<DebrisPiece>& p) { ReleasePiece(*p); });
}

void DebrisRenderer::Render()
{
    for (const auto& piece : m_pieces)
        DrawPiece(*piece);
}

void DebrisRenderer::Clear()
{
    for (const auto& piece : m_pieces)
        ReleasePiece(*piece);
    m_pieces.clear();
}
