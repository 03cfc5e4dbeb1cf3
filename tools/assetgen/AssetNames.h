#pragma once

// The texture files that the generated models name in their materials, shared by the model and
// texture generators so that every name a model asks for is made. They live in the textures
// folder ("Textures" under the data folder).
namespace assetgen::tex {

// Cars and their wheels.
inline constexpr const char* kTyre = "tyre.png";
inline constexpr const char* kWheelHub = "wheelhub.png";
inline constexpr const char* kTrim = "trim.png";
inline constexpr const char* kGlass = "glass.png";
inline constexpr const char* kCaddyPaint = "caddy_paint.png";
inline constexpr const char* kBuggyPaint = "buggy_paint.png";
inline constexpr const char* kPickupPaint = "pickup_paint.png";

// Weapons and projectiles.
inline constexpr const char* kTurret = "turret.png";
inline constexpr const char* kRocket = "rocket.png";
inline constexpr const char* kStinger = "stinger.png";
inline constexpr const char* kGrenade = "grenade.png";
inline constexpr const char* kMine = "mine.png";

// Crates, the shield wall, debris, the checkpoint arrow and the level props.
inline constexpr const char* kCrate = "crate.png";
inline constexpr const char* kRedCrate = "RedCrate.png";
inline constexpr const char* kBlueCrate = "BlueCrate.png";
inline constexpr const char* kWall = "wall.png";
inline constexpr const char* kDirt = "dirt.png";
inline constexpr const char* kArrow = "checkpointarrow.png";
inline constexpr const char* kBarrel = "barrel.png";
inline constexpr const char* kFuelBarrel = "fuelbarrel.png";
inline constexpr const char* kWoodBox = "woodbox.png";
inline constexpr const char* kPillar = "pillar.png";

}  // namespace assetgen::tex
