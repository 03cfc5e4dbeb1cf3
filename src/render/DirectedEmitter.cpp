/*
 * Refreshes the emission record from the followed entity before the base class runs its update, so
 * that particles sent out in that update use the owner's present place, heading and velocity.
 * Without an owner the record stays as its creator filled it.
 */
#include "render/DirectedEmitter.h"

#include "render/EmissionParams.h"
#include "render/ParticleSystem.h"
#include "world/BEntity.h"

DirectedEmitter::DirectedEmitter(EmissionParams& params) : ParticleEmitter(0.0f, 0.0f), m_params(&params)
{
}

void DirectedEmitter::Update(float dt)
{
    if (m_owner) {
        if (m_owner->IsRemovalPending()) {
            // Returning here skips the base update, so this call emits nothing on behalf of an
            // owner that is going away.
            SetLifetime(0.0f);
            m_owner = nullptr;
            return;
        }
        const Matrix4& m = m_owner->GetMatrix();
        // The offset is turned by the owner's matrix first and then added to its position, so it
        // follows the owner's heading.
        m_params->position = m_owner->GetPosition() + m.RotateVector(m_params->localOffset);
        m_params->direction = m.RotateVector(m_params->localDirection);
        m_params->baseVelocity = m_owner->GetVelocity();
    }
    ParticleEmitter::Update(dt);
}

void DirectedEmitter::Emit(std::uint32_t count)
{
    if (ParticleSystem* system = ParticleSystem::Instance())
        system->Emit(static_cast<std::uint32_t>(GetRendererIndex()), m_params, count);
}

DirectedEmitter* DirectedEmitter::Running(DirectedEmitter* emitter, const BEntity* owner)
{
    const ParticleSystem* particles = ParticleSystem::Instance();
    if (!emitter || !particles) return nullptr;
    // Only addresses are compared until a match is found; emitter is dereferenced after that,
    // since before it the pointer may be stale.
    for (std::size_t i = 0; i < particles->EmitterCount(); ++i)
        if (particles->GetEmitter(i) == emitter) return emitter->GetOwner() == owner ? emitter : nullptr;
    return nullptr;
}

void DirectedEmitter::LetGo()
{
    SetOwner(nullptr);
    SetInterval(0.0f);
    SetLifetime(0.0f);
}
