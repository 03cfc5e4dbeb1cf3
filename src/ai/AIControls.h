#pragma once

#include "math/Vector3.h"

#include <cstdint>

// What a computer driver decides each frame, written by its blocks and turned into the same input
// a human player sends.
struct AIControls {
    // Drive modes, as the car physics names them.
    static constexpr int Accelerate = 0;
    static constexpr int Coast = 1;
    static constexpr int Reverse = 2;
    static constexpr int Brake = 3;

    // The entity to shoot at; 0 for none (-1 before the first decision).
    std::int32_t targetId = -1;
    Vector3 aim{1.0f, 0.0f, 0.0f};
    std::uint8_t weaponSlot = 0;
    // -1 steer right, +1 steer left.
    int turn = 0;
    int driveMode = Coast;
    // The wanted speed, world units per second.
    float throttle = 100.0f;
};
