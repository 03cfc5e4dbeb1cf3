#pragma once

#include <cstdint>

// The random numbers of every particle effect: one engine for the whole particle system, seeded
// once from the system's entropy (tests seed it themselves to repeat a run). Unit() is uniform
// over [0, 1], both ends included, at 32-bit resolution.
class ParticleRandom {
public:
    static float Unit();
    // min + Unit() * range.
    static float Range(float min, float range) { return min + Unit() * range; }
    static void Seed(std::uint32_t seed);
};
