#pragma once

#include "world/ItemDef.h"

#include "math/Vector3.h"

// The five items' effects. A use starts the effect on the car; an update runs it for one host
// frame and answers true once it has finished.

// Sparks from the car's exhausts for the item's duration, and a shove forwards every 300 ms of
// game time (never more than one a frame).
void UseNitro(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
bool UpdateNitro(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
// One point of health a millisecond for one second, with sparkles circling the car.
void UseHealthPack(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
bool UpdateHealthPack(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
// Half damage from shots while it runs; the car glows blue.
void UseAbsorbingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
bool UpdateAbsorbingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
// A fifth of a shot's damage dealt back to the shooter while it runs; the car glows red.
void UseReflectingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
bool UpdateReflectingShield(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
// A wall raised behind the car a second after use, standing until the item's time is up.
void UseShieldWall(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
bool UpdateShieldWall(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);

// Nitro: the shove, and how often it comes.
inline constexpr float NitroForce = 300.0f * 4000.0f;
inline constexpr float NitroPushInterval = 300.0f;
// The shove acts as a force for one physics step; its strength is meant for a step of this
// length (seconds), so it gives the same speed whatever the frame rate.
inline constexpr float NitroReferenceStep = 1.0f / 60.0f;
// The shields' changes to the car's damage and reflect factors.
inline constexpr float AbsorbingShieldCut = 0.5f;
inline constexpr float ReflectingShieldShare = 0.2f;
// The wall: how long after use it rises, how far behind the car, its numbers.
inline constexpr float WallDelay = 1000.0f;
inline constexpr float WallDistance = 15.0f;
inline constexpr float WallMass = 500.0f;
inline constexpr int WallHealth = 500;
inline constexpr const char* WallModel = "wall";
inline constexpr const char* ShieldSound = "misc/shield.wav";

// Where and how the wall stands for a car at position facing direction with up: behind it,
// turned across its path.
struct WallPlacement {
    Vector3 position;
    Vector3 direction;
    Vector3 up;
};
WallPlacement PlaceWall(const Vector3& carPosition, const Vector3& carDirection, const Vector3& carUp);
