#pragma once

// Three floats x, y, z in that order: the layout vertex data, the physics records and the wire
// all assume, so the struct stays trivially copyable with no padding.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    constexpr bool operator==(const Vector3&) const = default;

    float Length() const;
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }

    // Scales to unit length in place. A zero (or non-finite) vector has no direction and becomes
    // the zero vector rather than NaN.
    Vector3& Normalize();
};

static_assert(sizeof(Vector3) == 12);

constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
constexpr Vector3 operator*(Vector3 v, float s) { return v *= s; }
constexpr Vector3 operator*(float s, Vector3 v) { return v *= s; }
constexpr Vector3 operator/(Vector3 v, float s) { return v /= s; }

constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Length(const Vector3& v) { return v.Length(); }
constexpr float LengthSquared(const Vector3& v) { return v.LengthSquared(); }

// The unit-length copy of v; the zero vector for a zero vector.
inline Vector3 Normalize(Vector3 v) { return v.Normalize(); }

constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

inline constexpr Vector3 ZeroVector{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 UnitX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 UnitY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 UnitZ{0.0f, 0.0f, 1.0f};

// Angles in data files and settings are in degrees.
inline constexpr float RadiansPerDegree = 0.017453292f;
inline constexpr float DegreesPerRadian = 57.29578f;
