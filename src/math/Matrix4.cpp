#include "math/Matrix4.h"

#include <cmath>
#include <utility>

void Matrix4::SetIdentity()
{
    *this = Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    _11 = _22 = _33 = _44 = 1.0f;
}

void Matrix4::SetEulerRotation(float x, float y, float z)
{
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);

    _11 = cy * cz;
    _12 = sx * sy * cz - cx * sz;
    _13 = cx * sy * cz + sx * sz;
    _21 = cy * sz;
    _22 = sx * sy * sz + cx * cz;
    _23 = cx * sy * sz - sx * cz;
    _31 = -sy;
    _32 = sx * cy;
    _33 = cx * cy;
    _14 = _24 = _34 = 0.0f;
    _41 = _42 = _43 = 0.0f;
    _44 = 1.0f;
}

void Matrix4::Transpose()
{
    std::swap(_12, _21);
    std::swap(_13, _31);
    std::swap(_14, _41);
    std::swap(_23, _32);
    std::swap(_24, _42);
    std::swap(_34, _43);
}

void Matrix4::SetBasis(const Vector3& forward, const Vector3& up)
{
    SetIdentity();

    // Normalize gives the zero vector for zero or non-finite input: no direction, no basis.
    const Vector3 f = Normalize(forward);
    const Vector3 upDirection = Normalize(up);
    if (f.LengthSquared() == 0.0f || upDirection.LengthSquared() == 0.0f)
        return;

    // |r| is the sine of the angle between up and forward; below about a microradian the
    // sideways axis is rounding noise, so the entity keeps an unrotated frame instead.
    Vector3 r = Cross(upDirection, f);
    if (!(r.LengthSquared() > 1e-12f))
        return;
    r.Normalize();
    const Vector3 u = Normalize(Cross(f, r));

    _11 = r.x; _21 = r.y; _31 = r.z;
    _12 = u.x; _22 = u.y; _32 = u.z;
    _13 = f.x; _23 = f.y; _33 = f.z;
}

Vector3 Matrix4::RotateVector(const Vector3& v) const
{
    return {_11 * v.x + _12 * v.y + _13 * v.z,
            _21 * v.x + _22 * v.y + _23 * v.z,
            _31 * v.x + _32 * v.y + _33 * v.z};
}

void MultiplyRotation(const Matrix4& a, const Matrix4& b, Matrix4& out)
{
    // Built in a temporary so that out may be one of the inputs.
    Matrix4 result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            result(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    }
    out = result;
}
