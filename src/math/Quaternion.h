#pragma once

struct Matrix4;

// Stored w, x, y, z (the physics library's order); a unit quaternion when it stands for a
// rotation. Note that the byte streams carry x, y, z first and w last.
struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // A default quaternion is the identity rotation.
    constexpr Quaternion() = default;
    // Arguments in storage order: w first.
    constexpr Quaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

    constexpr bool operator==(const Quaternion&) const = default;

    // The rotation Rz(z) Ry(y) Rx(x) (angles in radians), the same one that
    // Matrix4::SetEulerRotation builds.
    void SetEulerRotation(float x, float y, float z);

    // The rotation matrix of this unit quaternion in column-vector form (v' = R v), with no
    // translation; returns out.
    Matrix4& ToMatrix(Matrix4& out) const;
};

static_assert(sizeof(Quaternion) == 16);

inline constexpr Quaternion IdentityQuaternion{};

// The Hamilton product a b: in column-vector form, the rotation b followed by a, so
// (a * b).ToMatrix() equals a.ToMatrix() times b.ToMatrix().
constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

constexpr float QuaternionDot(const Quaternion& a, const Quaternion& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr Quaternion QuaternionConjugate(const Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

// Row-vector (renderer) order, as the matrix helpers use it: the rotation q1 followed by q2,
// that is the Hamilton product q2 q1. MatrixRotationQuaternion of the result equals
// MatrixRotationQuaternion(q1) times MatrixRotationQuaternion(q2).
constexpr Quaternion QuaternionMultiply(const Quaternion& q1, const Quaternion& q2) { return q2 * q1; }

// q scaled to unit length; the identity for a zero or non-finite quaternion, which stands for no
// rotation.
Quaternion QuaternionNormalize(const Quaternion& q);

// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc, for unit quaternions;
// the result is normalised.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
