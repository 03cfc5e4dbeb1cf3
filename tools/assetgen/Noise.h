#pragma once

// Deterministic noise for the generated textures: the same arguments give the same values on
// every run and every machine (integer hashing, no library random numbers).
#include <cstdint>

namespace assetgen {

// A hash of two lattice coordinates and a seed, spread over [0, 1).
float Hash2(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Smooth value noise in [0, 1). With a period above 0 the lattice wraps every period cells, so
// a texture whose coordinates span whole periods tiles without a seam.
float ValueNoise(float x, float y, std::uint32_t seed, std::int32_t period = 0);

// Fractal sum of octaves of value noise in [0, 1); each octave doubles the frequency (and the
// period) and halves the weight.
float Fbm(float x, float y, int octaves, std::uint32_t seed, std::int32_t period = 0);

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);
float Mix(float a, float b, float t);

}  // namespace assetgen
