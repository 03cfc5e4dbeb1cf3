#pragma once

#include <cstdint>

#include "render/ParticleEmitter.h"

class BEntity;
struct EmissionParams;

// An emitter that sends its particles out in a cone, optionally following an entity (its owner,
// not owned): while attached, every update places the cone at the owner's position and
// orientation and hands on the owner's velocity. When the owner's removal is pending the emitter
// lets go and ends.
//
// Each kind holds its own parameter record and points the base at it; creators fill it in
// through GetParams before handing the emitter to the particle system.
class DirectedEmitter : public ParticleEmitter {
public:
    void Update(float dt) override;
    void Emit(std::uint32_t count) override;
    EmissionParams* GetParams() override { return m_params; }

    BEntity* GetOwner() const { return m_owner; }
    void SetOwner(BEntity* owner) { m_owner = owner; }

    // The emitter when the particle system still runs it and it still follows owner; null
    // otherwise. The system owns its emitters and may have deleted this one (a cleared system),
    // so a kept pointer is looked for before it is touched.
    static DirectedEmitter* Running(DirectedEmitter* emitter, const BEntity* owner);
    // Lets go of the owner at once and ends at the system's next update.
    void LetGo();

protected:
    // Lifetime 0, interval 0, no owner; params is the kind's own record.
    explicit DirectedEmitter(EmissionParams& params);

private:
    BEntity* m_owner = nullptr;
    EmissionParams* m_params;
};
