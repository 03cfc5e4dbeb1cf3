/*
 * Builds value noise from an integer hash: Hash2 gives each lattice corner a value, ValueNoise
 * blends the four corners around a point, and Fbm sums octaves of that. No state is kept between
 * calls.
 */
#include "Noise.h"

#include <cmath>

namespace assetgen {

float Hash2(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215 /
    // 16777216 and 1 is not reached.
    return static_cast<float>(h >> 8) / 16777216.0f;
}

namespace {

std::int32_t Wrap(std::int32_t v, std::int32_t period)
{
    if (period <= 0)
        return v;
    const std::int32_t m = v % period;
    // The remainder takes the sign of v: -1 with period 4 gives -1, lifted here to 3.
    return m < 0 ? m + period : m;
}

float Fade(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

float ValueNoise(float x, float y, std::uint32_t seed, std::int32_t period)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    const float tx = Fade(x - fx), ty = Fade(y - fy);
    const std::int32_t x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    const std::int32_t y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    const float a = Hash2(x0, y0, seed), b = Hash2(x1, y0, seed);
    const float c = Hash2(x0, y1, seed), d = Hash2(x1, y1, seed);
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

float Fbm(float x, float y, int octaves, std::uint32_t seed, std::int32_t period)
{
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * ValueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 101u, period);
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        weight *= 0.5f;
    }
    // Dividing by the summed weights restores the full range: three octaves total 0.5 + 0.25 +
    // 0.125 = 0.875.
    return sum / total;
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float SmoothStep(float edge0, float edge1, float v)
{
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

}  // namespace assetgen
