#pragma once

#include "math/Vector3.h"

class CameraWorld;

// Where the race's arrow floats: above the checkpoint the vehicle makes for next, bobbing, and
// pointing on towards the one after it (checkpoint 0 after the last).
class CheckpointArrow {
public:
    struct Placement {
        Vector3 position;
        Vector3 up;       // the world's up made perpendicular to forward (not normalised)
        Vector3 forward;  // unit length
    };

    // False, placing nothing, when the race has no checkpoints or current is not one of them (a
    // vehicle that has passed the last one of its race). A race of one checkpoint, or two at the
    // same place, has no direction to point in: the arrow then points along +z. A course that
    // climbs straight up keeps an up vector across it.
    static bool Place(CameraWorld& race, int current, double gameTimeMs, Placement& out);
};
