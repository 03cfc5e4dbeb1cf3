/*
 * Moves a health pack's sparkle emitter round its car by rescheduling itself. HandleEvent reads
 * the timer and calls Step, which checks car and emitter, writes the new offset and takes the
 * frame from the time left. While Step returns true, a fresh event carrying the same ids and the
 * reduced time is posted; a false return ends the chain.
 */
#include "world/HealthPackSparkleEvent.h"

#include "app/EventManager.h"
#include "app/Timer.h"
#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"
#include "render/ParticleSystem.h"
#include "world/EntityManager.h"
#include "world/Vehicle.h"

#include <cmath>
#include <memory>

HealthPackSparkleEvent::HealthPackSparkleEvent(DirectedEmitter* emitter, const Vehicle& vehicle, float remainingMs)
    : emitter(emitter), vehicleId(vehicle.GetId()), vehicleSerial(vehicle.GetSerial()), remaining(remainingMs)
{
}

HealthPackSparkleEvent::HealthPackSparkleEvent(DirectedEmitter* emitter, std::int32_t vehicleId,
                                               std::uint64_t vehicleSerial, float remainingMs)
    : emitter(emitter), vehicleId(vehicleId), vehicleSerial(vehicleSerial), remaining(remainingMs)
{
}

Vector3 HealthPackSparkleEvent::OffsetAt(double gameTime)
{
    const double t = std::isfinite(gameTime) ? gameTime : 0.0;
    // The radius runs through the whole numbers 1 to 5 as time passes: at t = 7 the remainder is
    // 2, so the radius is 3.
    const float a = static_cast<float>(static_cast<long long>(std::fmod(std::fabs(t), 5.0))) + 1.0f;
    return {static_cast<float>(std::cos(t)) * a, 0.0f, static_cast<float>(std::sin(t)) * a};
}

bool HealthPackSparkleEvent::Step(double gameTime, float frameMs)
{
    const EntityManager* entities = EntityManager::Instance();
    const BEntity* car = entities ? entities->GetEntity(vehicleId) : nullptr;
    // The serial tells this car from a later entity under the same id.
    if (!car || car->GetSerial() != vehicleSerial || car->IsRemovalPending()) return false;
    // Only an emitter the particle system still runs for that very car is moved.
    const ParticleSystem* particles = ParticleSystem::Instance();
    bool live = false;
    // Compares addresses only, so the emitter is not dereferenced until it is known to be live.
    for (std::size_t i = 0; particles && i < particles->EmitterCount() && !live; ++i)
        live = particles->GetEmitter(i) == emitter;
    if (!live || emitter->GetOwner() != car) return false;
    emitter->GetParams()->localOffset = OffsetAt(gameTime);
    // A negative or non-finite frame counts as 0, so it cannot lengthen or corrupt the time left.
    remaining -= std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    return remaining > 0.0f;
}

void HealthPackSparkleEvent::HandleEvent()
{
    const Timer* timer = Timer::Instance();
    if (!Step(timer ? timer->GameTime() : 0.0, timer ? static_cast<float>(timer->GameDelta()) : 0.0f)) return;
    if (EventManager* events = EventManager::Instance())
        events->Post(std::make_unique<HealthPackSparkleEvent>(emitter, vehicleId, vehicleSerial, remaining));
}
