#pragma once

#include "math/Vector3.h"
#include "render/EmissionRecord.h"

// Particle and emitter lifetimes at or below this (the single-precision value -999999995904) never
// run out: an endless particle lives until its renderer is cleared, an endless emitter until its
// owner goes away.
inline constexpr float kEndlessLife = -1e12f;
constexpr bool IsEndlessLife(float life) { return life <= kEndlessLife; }

// A colour as four fractions 0..1.
struct ParticleColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// What an emitter tells its renderer about the particles to make. Times in milliseconds, speeds
// in world units per millisecond. The head (position to life range) is used by every emitter;
// the sizes only by point-sprite and spark emitters, the colours only by spark emitters.
struct EmissionParams : EmissionRecord {
    Vector3 position;        // where new particles start (world)
    Vector3 direction;       // axis of the emission cone (world)
    Vector3 baseVelocity;    // velocity of the emitting object (world)
    Vector3 localOffset;     // emitter position in the owner's model space
    Vector3 localDirection;  // cone axis in the owner's model space
    float spread = 0.0f;     // full cone angle, radians
    float speedMin = 0.0f;
    float speedRange = 0.0f;
    float lifeMin = 0.0f;
    float lifeRange = 0.0f;
    float sizeMin = 0.0f;
    float sizeRange = 0.0f;
    float sizeRateMin = 0.0f;
    float sizeRateRange = 0.0f;
    ParticleColor startColor;
    ParticleColor endColor;
};
