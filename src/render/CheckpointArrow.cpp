/*
 * Turns the current checkpoint, the one after it and the game time into the arrow's position and
 * axes, writing out only once every check has passed.
 */
#include "render/CheckpointArrow.h"

#include <cmath>

#include "render/CameraWorld.h"

namespace {

constexpr float kNoLength = 1e-6f;

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool CheckpointArrow::Place(CameraWorld& race, int current, double gameTimeMs, Placement& out)
{
    const int count = race.CheckpointCount();
    if (count <= 0 || current < 0 || current >= count) return false;
    const int next = current + 1 >= count ? 0 : current + 1;
    const Vector3 p = race.CheckpointPosition(current);
    const Vector3 q = race.CheckpointPosition(next);
    if (!IsFinite(p) || !IsFinite(q)) return false;

    Vector3 forward = q - p;
    const float length = forward.Length();
    forward = length > kNoLength ? forward / length : UnitZ;
    // Taking away the part of Y along forward leaves a vector square to it: forward (0.6, 0.8, 0)
    // gives (-0.48, 0.36, 0).
    Vector3 up = UnitY - forward * forward.y;
    if (up.LengthSquared() < kNoLength) up = UnitZ;

    // One bob lasts about 3142 ms and carries the arrow between 5 and 9 units above the
    // checkpoint.
    const float bob = 2.0f * static_cast<float>(std::sin(0.002 * gameTimeMs));
    out.position = {p.x, p.y + 7.0f + bob, p.z};
    out.up = up;
    out.forward = forward;
    return true;
}
