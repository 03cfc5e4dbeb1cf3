#include "world/ItemRoutines.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "render/EmissionParams.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ParticleSystem.h"
#include "render/SparkEmitter.h"
#include "session/net/Server.h"
#include "sound/SoundFollowEntity.h"
#include "sound/SoundManager.h"
#include "sound/SoundStopEvent.h"
#include "world/EntityManager.h"
#include "world/HealthPackSparkleEvent.h"
#include "world/ItemManager.h"
#include "world/OdeConvert.h"
#include "world/Prop.h"
#include "world/RemoveWallEvent.h"
#include "world/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

float FrameOf(const ItemClock& clock)
{
    return std::isfinite(clock.frameMs) && clock.frameMs > 0.0f ? clock.frameMs : 0.0f;
}

// A spark emitter attached to the car, handed to the particle system; null without one.
DirectedEmitter* AddSparks(Vehicle& vehicle, const Vector3& offset, const Vector3& direction, float lifetime,
                           float interval, float spread, float speedMin, float speedRange, float life)
{
    ParticleSystem* particles = ParticleSystem::Instance();
    if (!particles) return nullptr;
    auto sparks = std::make_unique<SparkEmitter>();
    EmissionParams* p = sparks->GetParams();
    p->localOffset = offset;
    p->localDirection = direction;
    p->spread = spread;
    p->speedMin = speedMin;
    p->speedRange = speedRange;
    p->lifeMin = life;
    sparks->SetLifetime(lifetime);
    sparks->SetInterval(interval);
    sparks->SetOwner(&vehicle);
    DirectedEmitter* kept = sparks.get();
    particles->AddEmitter(std::move(sparks));
    vehicle.GetItemManager().KeepEmitter(kept);
    return kept;
}

// The item's sound ends by itself once its time is up, whatever becomes of the item.
void StopSoundLater(int channel, const ItemDef& item, const ItemClock& clock)
{
    EventManager* events = EventManager::Instance();
    if (!events || channel < 0) return;
    events->Schedule(std::make_unique<SoundStopEvent>(channel), TimerSpec{clock.realTime + item.duration, 0.0, 1},
                     EventClock::Real);
}

void StopSound(int& channel)
{
    if (channel >= 0)
        if (SoundManager* sound = SoundManager::Instance()) sound->StopSound(channel);
    channel = -1;
}

void StartShieldSound(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    const Vector3 velocity = vehicle.GetVelocity();
    item.soundChannel = sound->PlaySound(ShieldSound, &vehicle.GetPosition(), &velocity, sound->GetEffectsVolume(),
                                         true, true, &vehicle, SoundFollowEntity);
    StopSoundLater(item.soundChannel, item, clock);
}

// A shield goes up on the car: its flag, and its sound for as long as it lasts.
void UseShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock, std::uint8_t flag)
{
    vehicle.SetShieldFlags(vehicle.GetShieldFlags() | flag);
    item.started = 0;
    StartShieldSound(item, vehicle, clock);
}

// A shield's time runs down. Its change to one of the car's factors is made in its first frame
// and taken back when the time is out, only if it was made; then the sound stops, the end is
// logged (when it has a line) and the flag comes off. True when the shield is over.
bool RunShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock, std::uint8_t flag,
               float (Vehicle::*factor)() const, void (Vehicle::*setFactor)(float), float change,
               const char* endLine)
{
    if (item.duration > 0.0f) {
        item.duration -= FrameOf(clock);
        if (!item.started) {
            (vehicle.*setFactor)((vehicle.*factor)() + change);
            item.started = 1;
        }
        return false;
    }
    if (item.started) (vehicle.*setFactor)((vehicle.*factor)() - change);
    item.started = 0;
    StopSound(item.soundChannel);
    if (endLine) qlog::Write(endLine);
    vehicle.SetShieldFlags(vehicle.GetShieldFlags() & ~flag);
    return true;
}

}  // namespace

// --- nitro --------------------------------------------------------------------------------------

void UseNitro(ItemDef& item, Vehicle& vehicle, const ItemClock&)
{
    const Model* model = vehicle.GetModel() ? vehicle.GetModel()->Get() : nullptr;
    if (!model) return;
    for (const EmitterRecord& point : model->Emitters())
        item.emitter =
            AddSparks(vehicle, point.offset, point.direction, item.duration, 2.0f, 2.0f, 0.005f, 0.005f, 200.0f);
}

bool UpdateNitro(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    if (!(item.duration > 0.0f)) return true;
    const float dt = FrameOf(clock);
    item.duration -= dt;
    item.accumulator += dt;
    if (item.accumulator >= NitroPushInterval) {
        item.accumulator -= NitroPushInterval;
        // The shove is the impulse a force of NitroForce gives over one reference step, handed to
        // the chassis at once: the same push at any frame rate.
        RigidBody& chassis = vehicle.GetCar().GetChassis();
        const float mass = static_cast<float>(chassis.GetMass().mass);
        const Vector3 forward = vehicle.GetDirection();
        if (mass > 0.0f && std::isfinite(mass) && forward.LengthSquared() > 0.0f && odeconv::IsFinite(forward)) {
            chassis.Enable();
            chassis.SetLinearVelocity(chassis.GetLinearVelocity() +
                                      Normalize(forward) * (NitroForce * NitroReferenceStep / mass));
        }
    }
    return false;
}

// --- health pack --------------------------------------------------------------------------------

void UseHealthPack(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    qlog::Write("Healthpack used.\n");
    DirectedEmitter* sparkle = AddSparks(vehicle, ZeroVector, UnitY, 1000.0f, 10.0f, 0.0f, 0.01f, 0.1f, 250.0f);
    item.emitter = sparkle;
    if (!sparkle) return;
    if (EventManager* events = EventManager::Instance())
        events->Post(std::make_unique<HealthPackSparkleEvent>(sparkle, vehicle, item.duration - FrameOf(clock)));
}

bool UpdateHealthPack(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    if (!(item.duration > 0.0f)) return true;
    const float dt = FrameOf(clock);
    // The last frame gives only what was left of the pack's time: given whole and taken back
    // after the clamp at full health, the overshoot would leave a filled car short of full.
    vehicle.AddHealth(static_cast<int>(std::min(dt, item.duration)));
    item.duration -= dt;
    return false;
}

// --- the shields --------------------------------------------------------------------------------

void UseAbsorbingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    qlog::Write("Reducing Shield used.\n");
    UseShield(item, vehicle, clock, Vehicle::AbsorbingShield);
}

bool UpdateAbsorbingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    return RunShield(item, vehicle, clock, Vehicle::AbsorbingShield, &Vehicle::GetDamageFactor,
                     &Vehicle::SetDamageFactor, -AbsorbingShieldCut, "Shield Reduce end\n");
}

void UseReflectingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    qlog::Write("Reflecting Shield used.\n");
    UseShield(item, vehicle, clock, Vehicle::ReflectingShield);
}

bool UpdateReflectingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    return RunShield(item, vehicle, clock, Vehicle::ReflectingShield, &Vehicle::GetReflectFactor,
                     &Vehicle::SetReflectFactor, ReflectingShieldShare, nullptr);
}

// --- the shield wall ----------------------------------------------------------------------------

WallPlacement PlaceWall(const Vector3& carPosition, const Vector3& carDirection, const Vector3& carUp)
{
    WallPlacement wall;
    wall.position = carPosition - carDirection * WallDistance;
    wall.direction = Cross(carDirection, carUp);
    wall.up = carUp;
    return wall;
}

void UseShieldWall(ItemDef& item, Vehicle&, const ItemClock&)
{
    item.started = 0;
}

namespace {

void RaiseWall(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    // Raised once, whatever happens: a wall that cannot be made is not tried again every frame.
    item.started = 1;
    Server* server = Server::Instance();
    EntityManager* entities = EntityManager::Instance();
    if (!server || !entities) return;
    Prop* wall = entities->NewProp();
    if (!wall) {
        qlog::Write("<UpdateShieldWall>No prop for the wall.\n");
        return;
    }
    const WallPlacement at = PlaceWall(vehicle.GetPosition(), vehicle.GetDirection(), vehicle.GetUp());
    if (!wall->Setup(Prop::KindWall, WallModel, at.position, at.direction, at.up, WallMass, WallHealth)) {
        wall->Release();
        return;
    }
    const std::int32_t id = server->GetNextEntityId();
    const std::uint64_t serial = wall->GetSerial();
    server->RegisterEntity(wall);
    const double remaining = item.duration > 0.0f ? item.duration : 0.0;
    if (EventManager* events = EventManager::Instance())
        events->Schedule(std::make_unique<RemoveWallEvent>(id, serial), TimerSpec{clock.realTime + remaining, 0.0, 1},
                         EventClock::Real);
    if (SoundManager* sound = SoundManager::Instance()) {
        const Vector3 where = vehicle.GetPosition();
        item.soundChannel =
            sound->PlaySound(ShieldSound, &where, nullptr, sound->GetEffectsVolume(), true, true, nullptr, nullptr);
        if (EventManager* events = EventManager::Instance(); events && item.soundChannel >= 0)
            events->Schedule(std::make_unique<SoundStopEvent>(item.soundChannel),
                             TimerSpec{clock.realTime + remaining, 0.0, 1}, EventClock::Real);
    }
}

}  // namespace

bool UpdateShieldWall(ItemDef& item, Vehicle& vehicle, const ItemClock& clock)
{
    const float dt = FrameOf(clock);
    item.accumulator += dt;
    item.duration -= dt;
    if (item.duration <= 0.0f) return true;
    if (item.accumulator > WallDelay && !item.started) RaiseWall(item, vehicle, clock);
    return false;
}
