#pragma once

#include "app/Event.h"
#include "math/Vector3.h"

#include <cstdint>

class NetObject;
class Projectile;

// Each kind's behaviour as plain routines named after it: launch _I, update _U, hit _H. They run
// on the host and on clients alike; what makes or removes entities runs on the host only.

// Launch.
bool Bullet_I(Projectile& self);
bool Rocket_I(Projectile& self);
bool Stinger_I(Projectile& self);
bool HomingRocket_I(Projectile& self);
bool RigidRocket_I(Projectile& self);
bool ClusterRocket_I(Projectile& self);
bool Grenade_I(Projectile& self);
bool ProxyMine_I(Projectile& self);
bool Explosion_I(Projectile& self);
// A projectile that is not (yet) a copy of a prototype: logged, false.
bool VoidFuncB(Projectile& self);

// Update.
void SingleStep_U(Projectile& self);
void StraightFlight_U(Projectile& self);
void FollowBody_U(Projectile& self);
void Mine_U(Projectile& self);
void ClusterFlight_U(Projectile& self);
void HomingFlight_U(Projectile& self);
// Logged, nothing else.
void VoidFunc(Projectile& self);

// Hit.
void Bullet_H(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);
void Rocket_H(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);
void Grenade_H(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);
void ProxyMine_H(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);
void SplitClusterRocket(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);
void VoidHit(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);
// The hit of a kind that has none (explosions, the unused slot).
void NoHit(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal);

namespace projectile_rules {

// The homing rocket's vision box: its size, and how far ahead of the rocket it sits.
inline constexpr float VisionWidth = 82.0f;
inline constexpr float VisionHeight = 82.0f;
inline constexpr float VisionLength = 200.0f;
inline constexpr float VisionAhead = 120.0f;
// Where a homing rocket aims on the car it follows: a little ahead of its middle, and up from it
// along the car's up. A car's position is the middle of its chassis (its centre of mass), so the
// aim stays on the body rather than passing over the roof.
inline constexpr float HomingAimAhead = 5.0f;
inline constexpr float HomingAimAbove = 0.5f;
// An armed mine reaches this far.
inline constexpr float ArmedMineRadius = 18.0f;
inline constexpr double MineArmDelay = 1000.0;
// The cluster rocket splits into a Grid x Grid square of homing rockets Spacing apart, centred
// under where it split.
inline constexpr int ClusterGrid = 5;
inline constexpr float ClusterSpacing = 10.0f;
inline constexpr float ClusterDrop = 30.0f;
inline constexpr float ClusterRocketSpeed = 100.0f;

// The blast radius of an explosion kind (9 to 12); 0 for any other kind.
float ExplosionRadius(std::int32_t kind);

// The homing rocket's choice among the entity ids its vision collected: the car most nearly
// straight ahead of it (the largest cosine above 0, the first on ties); -1 for none. Cars behind
// the rocket are never chosen.
std::int32_t FindHomingTarget(const Projectile& self);

}  // namespace projectile_rules

// Arms a landed mine a second after it came to rest. It names the mine by id and serial, so a
// mine that has gone (or an entity that took its id or address since) is left alone.
class MineArmEvent : public Event {
public:
    MineArmEvent(std::int32_t id, std::uint64_t serial);
    void HandleEvent() override;

    std::int32_t id;
    std::uint64_t serial;
};
