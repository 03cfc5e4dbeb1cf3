#pragma once

// A homogeneous point or a plane (a, b, c, d as x, y, z, w): four floats in that order.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    constexpr bool operator==(const Vector4&) const = default;
};

static_assert(sizeof(Vector4) == 16);
