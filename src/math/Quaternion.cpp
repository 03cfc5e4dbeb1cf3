/*
 * Converts Euler angles to a quaternion, expands a quaternion into a matrix and blends two
 * rotations. QuaternionSlerp passes its blend through QuaternionNormalize, so rounding errors in
 * length do not build up when results are fed back in. ToMatrix does not normalise: a quaternion
 * of another length gives a matrix that is no pure rotation.
 */
#include "math/Quaternion.h"

#include "math/Matrix4.h"

#include <cmath>

void Quaternion::SetEulerRotation(float ax, float ay, float az)
{
    // Half angles, because a quaternion acts on both sides of a vector: ax = pi/2 alone gives w =
    // x = 0.7071 and y = z = 0.
    const float cx = std::cos(ax * 0.5f), sx = std::sin(ax * 0.5f);
    const float cy = std::cos(ay * 0.5f), sy = std::sin(ay * 0.5f);
    const float cz = std::cos(az * 0.5f), sz = std::sin(az * 0.5f);

    w = cx * cy * cz + sx * sy * sz;
    x = sx * cy * cz - cx * sy * sz;
    y = cx * sy * cz + sx * cy * sz;
    z = cx * cy * sz - sx * sy * cz;
}

Matrix4& Quaternion::ToMatrix(Matrix4& out) const
{
    out._11 = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out._12 = 2.0f * x * y - 2.0f * w * z;
    out._13 = 2.0f * x * z + 2.0f * w * y;
    out._21 = 2.0f * x * y + 2.0f * w * z;
    out._22 = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out._23 = 2.0f * y * z - 2.0f * w * x;
    out._31 = 2.0f * x * z - 2.0f * w * y;
    out._32 = 2.0f * y * z + 2.0f * w * x;
    out._33 = 1.0f - 2.0f * x * x - 2.0f * y * y;
    out._14 = out._24 = out._34 = 0.0f;
    out._41 = out._42 = out._43 = 0.0f;
    out._44 = 1.0f;
    return out;
}

Quaternion QuaternionNormalize(const Quaternion& q)
{
    const float length = std::sqrt(QuaternionDot(q, q));
    // Negated so that NaN, which fails the comparison, also ends here.
    if (!(length > 0.0f) || !std::isfinite(length))
        return IdentityQuaternion;
    return {q.w / length, q.x / length, q.y / length, q.z / length};
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    // q and -q are the same rotation; flipping b keeps the path on the shorter arc.
    float cosine = QuaternionDot(a, b);
    Quaternion end = b;
    if (cosine < 0.0f) {
        cosine = -cosine;
        end = {-b.w, -b.x, -b.y, -b.z};
    }

    float wa;
    float wb;
    // This branch also takes a cosine that rounding pushed above 1, for which acos would give NaN.
    if (cosine > 0.9995f) {
        // Nearly the same rotation: the sine below would vanish, and a straight blend is exact
        // enough.
        wa = 1.0f - t;
        wb = t;
    } else {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        // Rotations 90 degrees apart have cosine 0.7071 and angle 45 degrees; t = 0.5 makes both
        // weights 0.3827 / 0.7071 = 0.5412.
        wa = std::sin((1.0f - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return QuaternionNormalize({wa * a.w + wb * end.w, wa * a.x + wb * end.x,
                                wa * a.y + wb * end.y, wa * a.z + wb * end.z});
}
