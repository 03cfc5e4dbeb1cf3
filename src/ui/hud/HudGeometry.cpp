/*
 * Works out positions, sizes, colours and texts for the HUD from plain values, without touching
 * the device or keeping state. Directions go through Flat first, so height and camera pitch don't
 * affect the radar or the arrow.
 */
#include "ui/hud/HudGeometry.h"

#include <algorithm>
#include <cmath>

#include "input/InputManager.h"

namespace hud {

namespace {

constexpr int kWeaponSlots = 8;
constexpr int kItemIcons = 5;

// Flattened onto the ground and normalised when it has a length worth the name.
Vector3 Flat(const Vector3& v)
{
    Vector3 f{v.x, 0.0f, v.z};
    // A vector pointing almost straight up or down stays near zero, which avoids a division by a
    // tiny length.
    if (f.LengthSquared() > 0.00001f) f.Normalize();
    return f;
}

}  // namespace

std::uint32_t HealthBarColor(int health)
{
    if (health < 300) return 0xFFC00000u;
    if (health < 500) return 0xFFBBBB00u;
    return 0xFF00C000u;
}

Rect HealthBarBackground(int windowHeight)
{
    const float h = float(windowHeight);
    return {15.0f, 117.0f, h - 33.0f, h - 15.0f};
}

Rect HealthBarQuad(int health, int windowHeight)
{
    const float h = float(windowHeight);
    const int shown = std::max(health, 0);
    // Whole tens count: a health of 455 gives 45 pixels, from 16 to 61.
    return {16.0f, 16.0f + float(shown / 10), h - 32.0f, h - 16.0f};
}

RadarPoint ToRadar(float dx, float dz, const Vector3& look)
{
    const Vector3 f = Flat(look);
    // Looking along +z, f is (0, 0, 1), so right is dx and forward is dz.
    const float right = dx * f.z - dz * f.x;
    const float forward = dx * f.x + dz * f.z;
    RadarPoint p;
    p.x = right;
    p.y = -forward;
    p.onRadar = right * right + forward * forward <= RadarRange * RadarRange;
    return p;
}

float ArrowAngle(const Vector3& toCheckpoint, const Vector3& look)
{
    const Vector3 t = Flat(toCheckpoint);
    const Vector3 f = Flat(look);
    const Vector3 r{f.z, 0.0f, -f.x};
    // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
    float angle = std::acos(std::clamp(Dot(t, f), -1.0f, 1.0f));
    // acos gives no side, so the vector to the right of the view decides the sign.
    if (Dot(r, t) < 0.0f) angle = -angle;
    return angle;
}

float ArrowScale(float distance)
{
    // Shrinks from 1.25 at distance 0 through 1.0 at 125 to 0.75 at 250, where it meets the
    // constant below without a jump.
    if (distance <= 250.0f) return (1.0f - distance * 0.004f) * 0.5f + 0.75f;
    return 0.75f;
}

std::string HelpKeyNames(const std::map<KeyCode, InputAction>& binds)
{
    int keyOf[kActionCount];
    std::fill(std::begin(keyOf), std::end(keyOf), -1);
    for (const auto& [key, action] : binds)
        if (action < kActionCount) keyOf[action] = key;
    std::string text;
    for (int a = 0; a < kActionCount; ++a) {
        const char* name = keyOf[a] < 0 ? nullptr : InputManager::KeyName(KeyCode(keyOf[a]));
        text += name && *name ? name : "???";
        text += '\n';
    }
    // The screen holds at most 255 characters of it.
    if (text.size() > 255) text.resize(255);
    return text;
}

int ItemIcon(int heldItem)
{
    // The cast wraps at 128: 255 becomes -1 and 200 becomes -56, so both draw nothing.
    const int id = int(std::int8_t(std::uint8_t(heldItem)));
    return id >= 0 && id < kItemIcons ? id : -1;
}

int NextWeaponSlot(int slot)
{
    const int next = slot + 1;
    // Slot 7 wraps to 0, and so does a slot that was out of range.
    return next >= kWeaponSlots || next < 0 ? 0 : next;
}

int PreviousWeaponSlot(int slot)
{
    const int prev = slot - 1;
    return prev < 0 || prev >= kWeaponSlots ? kWeaponSlots - 1 : prev;
}

}  // namespace hud
