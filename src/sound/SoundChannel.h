#pragma once

#include "math/Vector3.h"

class BEntity;
struct SoundChannel;

// Called once a frame for its channel, before the channel's position, velocity and volume are
// applied; a following sound moves its record with its owner here.
using SoundCallback = void (*)(SoundChannel& record);

// One playing channel as the sound manager re-applies it every frame.
struct SoundChannel {
    int channel = -1;
    Vector3 position;
    Vector3 velocity;
    int volume = 128;  // 0 to 255
    BEntity* owner = nullptr;
    SoundCallback callback = nullptr;
};
