#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "input/InputTypes.h"
#include "math/Vector3.h"

// The HUD's arithmetic, apart from its drawing: the health bar, where a point lands on the radar,
// how the checkpoint arrow turns and grows, and the texts it draws.
namespace hud {

struct Rect {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// The bar's colour for a health (red below 300, yellow below 500, green from 500) and its quad in
// a window of that height: one pixel of bar for each 10 points, nothing for a negative health, and
// no cap above (a health over 1000 runs past the background).
std::uint32_t HealthBarColor(int health);
Rect HealthBarQuad(int health, int windowHeight);
Rect HealthBarBackground(int windowHeight);

// A world offset (dx, dz) from the followed car as the radar shows it, for the camera's look
// direction: x to the right, y upwards on the screen for ahead (so y is minus forward).
struct RadarPoint {
    float x = 0.0f;
    float y = 0.0f;
    // Within the radar's 360 world units.
    bool onRadar = false;
};
constexpr float RadarRange = 360.0f;
RadarPoint ToRadar(float dx, float dz, const Vector3& look);

// The checkpoint arrow: the turn (radians, positive to the right) from the flattened look
// direction to the flattened way to the checkpoint, and its size for the distance.
float ArrowAngle(const Vector3& toCheckpoint, const Vector3& look);
float ArrowScale(float distance);

// The help screen's key column: for each of the 13 actions the name of its key, the highest key
// code bound to it winning, "???" for an action without one; one line each.
std::string HelpKeyNames(const std::map<KeyCode, InputAction>& binds);

// A held item as the HUD reads it: a signed byte, so "none" (255) is -1; an id past the five icons
// draws none.
int ItemIcon(int heldItem);

// The weapon slot after a "Next Weapon" or "Previous Weapon" press, round the eight slots.
int NextWeaponSlot(int slot);
int PreviousWeaponSlot(int slot);

}  // namespace hud
