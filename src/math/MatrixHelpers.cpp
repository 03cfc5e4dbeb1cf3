/*
 * Builds, combines, inverts and applies 4 by 4 matrices in row-vector form, and converts rotations
 * to and from quaternions. Because vectors stand on the left, the left factor of a product acts
 * first and translation sits in the fourth row. The builders start from an identity matrix or list
 * all sixteen elements, and angles are in radians. Inverse and determinant share one set of 2 by 2
 * minors, while the quaternion conversions account for the transposed column-vector form.
 */
#include "math/MatrixHelpers.h"

#include <cmath>

// Multiplies all four rows and columns, translation included, unlike MultiplyRotation. Since v (a
// b) = (v a) b, the result applies a first and b second.
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) +
                        a(i, 3) * b(3, j);
        }
    }
    return out;
}

Matrix4 MatrixTranspose(const Matrix4& m)
{
    Matrix4 out = m;
    out.Transpose();
    return out;
}

Matrix4 MatrixTranslation(float x, float y, float z)
{
    Matrix4 out;
    out._41 = x;
    out._42 = y;
    out._43 = z;
    return out;
}

Matrix4 MatrixScaling(float x, float y, float z)
{
    Matrix4 out;
    out._11 = x;
    out._22 = y;
    out._33 = z;
    return out;
}

// The sine signs are those of the row-vector form. At a quarter turn the second row is (0, 0, 1),
// so +y goes to +z.
Matrix4 MatrixRotationX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4 out;
    out._22 = c;
    out._23 = s;
    out._32 = -s;
    out._33 = c;
    return out;
}

// The minus sign sits in the first row here, unlike the X and Z rotations: a quarter turn takes +z
// to +x and +x to -z.
Matrix4 MatrixRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4 out;
    out._11 = c;
    out._13 = -s;
    out._31 = s;
    out._33 = c;
    return out;
}

Matrix4 MatrixRotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4 out;
    out._11 = c;
    out._12 = s;
    out._21 = -s;
    out._22 = c;
    return out;
}

// Rodrigues' rotation formula, which holds for a unit axis only, hence the Normalize. An axis
// without direction gives the identity. For the axis (0, 0, 1) the elements reduce to those of
// MatrixRotationZ.
Matrix4 MatrixRotationAxis(const Vector3& axis, float angle)
{
    const Vector3 n = Normalize(axis);
    if (n.LengthSquared() == 0.0f)
        return IdentityMatrix;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Matrix4 out;
    out._11 = t * n.x * n.x + c;
    out._12 = t * n.x * n.y + s * n.z;
    out._13 = t * n.x * n.z - s * n.y;
    out._21 = t * n.x * n.y - s * n.z;
    out._22 = t * n.y * n.y + c;
    out._23 = t * n.y * n.z + s * n.x;
    out._31 = t * n.x * n.z + s * n.y;
    out._32 = t * n.y * n.z - s * n.x;
    out._33 = t * n.z * n.z + c;
    return out;
}

Matrix4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // The leftmost factor acts first: roll about z, then pitch about x, then yaw about y.
    // Reordering the factors gives a different orientation.
    return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

// The 1 in the third row copies view z into w, so the later divide by w gives perspective. Depth
// maps zNear to 0 and zFar to 1: with 1 and 101, depth is 1.01, z = 1 gives 0, and z = 101 gives
// (102.01 - 1.01) / 101 = 1. The planes must differ, and aspect and fovY must not be zero.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    const float depth = zFar / (zFar - zNear);
    return {xScale, 0.0f, 0.0f, 0.0f,
            0.0f, yScale, 0.0f, 0.0f,
            0.0f, 0.0f, depth, 1.0f,
            0.0f, 0.0f, -zNear * depth, 0.0f};
}

Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    const Vector3 zAxis = Normalize(target - eye);
    // Needs an up that is not parallel to the view direction; otherwise the cross product has no
    // direction to normalize.
    const Vector3 xAxis = Normalize(Cross(up, zAxis));
    // Already of unit length, being the cross product of two perpendicular unit vectors.
    const Vector3 yAxis = Cross(zAxis, xAxis);
    // The axes fill the columns, which inverts the camera's rotation, and the negated dot products
    // move eye to the origin.
    return {xAxis.x, yAxis.x, zAxis.x, 0.0f,
            xAxis.y, yAxis.y, zAxis.y, 0.0f,
            xAxis.z, yAxis.z, zAxis.z, 0.0f,
            -Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1.0f};
}

Matrix4 MatrixOrthoLH(float width, float height, float zNear, float zFar)
{
    return {2.0f / width, 0.0f, 0.0f, 0.0f,
            0.0f, 2.0f / height, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f / (zFar - zNear), 0.0f,
            0.0f, 0.0f, zNear / (zNear - zFar), 1.0f};
}

// Maps left to -1 and right to 1. With 0 and 800, x = 800 gives 2 - 1 = 1. Passing bottom 600 and
// top 0 makes y grow downwards: y = 0 lands on 1.
Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                               float zFar)
{
    return {2.0f / (right - left), 0.0f, 0.0f, 0.0f,
            0.0f, 2.0f / (top - bottom), 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f / (zFar - zNear), 0.0f,
            (left + right) / (left - right), (top + bottom) / (bottom - top),
            zNear / (zNear - zFar), 1.0f};
}

namespace {

// The cofactor expansion shared by the determinant and the inverse: the 2 by 2 minors of the top
// two and bottom two rows, in double so that cancellation costs the float result nothing.
struct Minors {
    // The s minors come from rows 1 and 2, the c minors from rows 3 and 4; indices 0 to 5 stand
    // for the column pairs 12, 13, 14, 23, 24, 34.
    double s0, s1, s2, s3, s4, s5;
    double c0, c1, c2, c3, c4, c5;

    explicit Minors(const Matrix4& m)
    {
        s0 = double(m._11) * m._22 - double(m._21) * m._12;
        s1 = double(m._11) * m._23 - double(m._21) * m._13;
        s2 = double(m._11) * m._24 - double(m._21) * m._14;
        s3 = double(m._12) * m._23 - double(m._22) * m._13;
        s4 = double(m._12) * m._24 - double(m._22) * m._14;
        s5 = double(m._13) * m._24 - double(m._23) * m._14;

        c5 = double(m._33) * m._44 - double(m._43) * m._34;
        c4 = double(m._32) * m._44 - double(m._42) * m._34;
        c3 = double(m._32) * m._43 - double(m._42) * m._33;
        c2 = double(m._31) * m._44 - double(m._41) * m._34;
        c1 = double(m._31) * m._43 - double(m._41) * m._33;
        c0 = double(m._31) * m._42 - double(m._41) * m._32;
    }

    double Determinant() const
    {
        // Each s minor meets the c minor of the two remaining columns, so the indices add up to 5.
        return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    }
};

}  // namespace

float MatrixDeterminant(const Matrix4& m)
{
    return static_cast<float>(Minors(m).Determinant());
}

// The determinant is reported even when inversion fails. As out is written only after the last
// read of m, both may be the same matrix.
bool MatrixInverse(const Matrix4& m, Matrix4& out, float* determinant)
{
    const Minors k(m);
    const double det = k.Determinant();
    if (determinant != nullptr)
        *determinant = static_cast<float>(det);

    // NaN or infinite elements end up here too, since they make the determinant non-finite.
    if (det == 0.0 || !std::isfinite(det)) {
        out = IdentityMatrix;
        return false;
    }

    const double inv = 1.0 / det;
    Matrix4 r;
    // The transposed cofactors divided by the determinant: the first two columns use the c minors,
    // the last two the s minors.
    r._11 = float(( m._22 * k.c5 - m._23 * k.c4 + m._24 * k.c3) * inv);
    r._12 = float((-m._12 * k.c5 + m._13 * k.c4 - m._14 * k.c3) * inv);
    r._13 = float(( m._42 * k.s5 - m._43 * k.s4 + m._44 * k.s3) * inv);
    r._14 = float((-m._32 * k.s5 + m._33 * k.s4 - m._34 * k.s3) * inv);

    r._21 = float((-m._21 * k.c5 + m._23 * k.c2 - m._24 * k.c1) * inv);
    r._22 = float(( m._11 * k.c5 - m._13 * k.c2 + m._14 * k.c1) * inv);
    r._23 = float((-m._41 * k.s5 + m._43 * k.s2 - m._44 * k.s1) * inv);
    r._24 = float(( m._31 * k.s5 - m._33 * k.s2 + m._34 * k.s1) * inv);

    r._31 = float(( m._21 * k.c4 - m._22 * k.c2 + m._24 * k.c0) * inv);
    r._32 = float((-m._11 * k.c4 + m._12 * k.c2 - m._14 * k.c0) * inv);
    r._33 = float(( m._41 * k.s4 - m._42 * k.s2 + m._44 * k.s0) * inv);
    r._34 = float((-m._31 * k.s4 + m._32 * k.s2 - m._34 * k.s0) * inv);

    r._41 = float((-m._21 * k.c3 + m._22 * k.c1 - m._23 * k.c0) * inv);
    r._42 = float(( m._11 * k.c3 - m._12 * k.c1 + m._13 * k.c0) * inv);
    r._43 = float((-m._41 * k.s3 + m._42 * k.s1 - m._43 * k.s0) * inv);
    r._44 = float(( m._31 * k.s3 - m._32 * k.s1 + m._33 * k.s0) * inv);

    // A determinant that is tiny but not zero can still blow elements out of float range.
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(r(i / 4, i % 4))) {
            out = IdentityMatrix;
            return false;
        }
    }
    out = r;
    return true;
}

// Treats v as a point with w = 1 and returns the resulting w undivided.
Vector4 Vec3Transform(const Vector3& v, const Matrix4& m)
{
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
            v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43,
            v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44};
}

Vector3 TransformCoord(const Vector3& v, const Matrix4& m)
{
    const Vector4 p = Vec3Transform(v, m);
    // A point with w = 0 has no finite projection, so it is returned undivided.
    if (p.w == 0.0f)
        return {p.x, p.y, p.z};
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

Vector3 TransformNormal(const Vector3& v, const Matrix4& m)
{
    // Leaves out the fourth row, so translation does not affect directions. The result is not
    // renormalized: a scaling by 2 doubles its length.
    return {v.x * m._11 + v.y * m._21 + v.z * m._31,
            v.x * m._12 + v.y * m._22 + v.z * m._32,
            v.x * m._13 + v.y * m._23 + v.z * m._33};
}

Matrix4 MatrixRotationQuaternion(const Quaternion& q)
{
    Matrix4 out;
    q.ToMatrix(out);
    out.Transpose();
    return out;
}

Quaternion QuaternionRotationMatrix(const Matrix4& m)
{
    // Taken from the largest of w, x, y, z (Shepperd's choice) so the square root never works on a
    // value near zero. Row-vector form: the column-vector R is m transposed, R_ij = m(j, i).
    const float trace = m._11 + m._22 + m._33;
    Quaternion q;
    // For a rotation, trace + 1 is 4w², so s is 4w. A quarter turn about z has trace 1, s = 2.828,
    // w = 0.707 and z = 2 / 2.828 = 0.707.
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q.w = 0.25f * s;
        q.x = (m._23 - m._32) / s;
        q.y = (m._31 - m._13) / s;
        q.z = (m._12 - m._21) / s;
    } else if (m._11 >= m._22 && m._11 >= m._33) {
        // Here s is 4x, and the next two branches do the same for y and z. The fmax stops rounding
        // from putting a negative number under the root.
        const float s = 2.0f * std::sqrt(std::fmax(1.0f + m._11 - m._22 - m._33, 0.0f));
        if (!(s > 0.0f))
            return IdentityQuaternion;
        q.w = (m._23 - m._32) / s;
        q.x = 0.25f * s;
        q.y = (m._12 + m._21) / s;
        q.z = (m._13 + m._31) / s;
    } else if (m._22 >= m._33) {
        const float s = 2.0f * std::sqrt(std::fmax(1.0f + m._22 - m._11 - m._33, 0.0f));
        if (!(s > 0.0f))
            return IdentityQuaternion;
        q.w = (m._31 - m._13) / s;
        q.x = (m._12 + m._21) / s;
        q.y = 0.25f * s;
        q.z = (m._23 + m._32) / s;
    } else {
        // A half turn about z arrives here: s = 2 * sqrt(4) = 4, so z = 1 and w = 0. A matrix of
        // NaNs does too, as its comparisons all fail; fmax then yields 0 and the identity is
        // returned.
        const float s = 2.0f * std::sqrt(std::fmax(1.0f + m._33 - m._11 - m._22, 0.0f));
        if (!(s > 0.0f))
            return IdentityQuaternion;
        q.w = (m._12 - m._21) / s;
        q.x = (m._13 + m._31) / s;
        q.y = (m._23 + m._32) / s;
        q.z = 0.25f * s;
    }
    return QuaternionNormalize(q);
}

Quaternion QuaternionRotationAxis(const Vector3& axis, float angle)
{
    const Vector3 n = Normalize(axis);
    if (n.LengthSquared() == 0.0f)
        return IdentityQuaternion;
    // Quaternions carry half the angle: a quarter turn about z gives w = z = 0.707, matching
    // MatrixRotationAxis.
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), n.x * s, n.y * s, n.z * s};
}
