#pragma once

#include "math/Vector3.h"

#include <cstddef>

// Sixteen floats row by row, _11 _12 _13 _14, _21 ... _44; _ij is row i, column j. Matrices handed
// to the renderer are in its row-vector form (v' = v M, translation in _41 _42 _43). The game's own
// rotation builders below fill the upper-left 3 by 3 part in the physics library's column-vector
// form instead (v' = R v); Transpose turns one into the other.
struct Matrix4 {
    float _11 = 1.0f, _12 = 0.0f, _13 = 0.0f, _14 = 0.0f;
    float _21 = 0.0f, _22 = 1.0f, _23 = 0.0f, _24 = 0.0f;
    float _31 = 0.0f, _32 = 0.0f, _33 = 1.0f, _34 = 0.0f;
    float _41 = 0.0f, _42 = 0.0f, _43 = 0.0f, _44 = 1.0f;

    // A default matrix is the identity.
    constexpr Matrix4() = default;
    constexpr Matrix4(float m11, float m12, float m13, float m14,
                      float m21, float m22, float m23, float m24,
                      float m31, float m32, float m33, float m34,
                      float m41, float m42, float m43, float m44)
        : _11(m11), _12(m12), _13(m13), _14(m14),
          _21(m21), _22(m22), _23(m23), _24(m24),
          _31(m31), _32(m32), _33(m33), _34(m34),
          _41(m41), _42(m42), _43(m43), _44(m44) {}

    // Element by zero-based row and column (0..3 each).
    constexpr float& operator()(int row, int col) { return this->*kElements[row * 4 + col]; }
    constexpr float operator()(int row, int col) const { return this->*kElements[row * 4 + col]; }

    // The sixteen floats in storage order, for uploading to the graphics layer.
    const float* Data() const { return &_11; }

    constexpr bool operator==(const Matrix4&) const = default;

    // All elements 0, then _11 = _22 = _33 = _44 = 1.
    void SetIdentity();

    // R = Rz(z) Ry(y) Rx(x) in the 3 by 3 part (column-vector form); no translation.
    void SetEulerRotation(float x, float y, float z);

    // Swaps _ij and _ji for all sixteen elements in place.
    void Transpose();

    // An orthonormal rotation (column-vector form) whose third column points along forward and
    // whose second column is the part of up perpendicular to it; no translation. A forward with no
    // direction, an up without a component across forward, or non-finite input has no such basis:
    // the result is then the identity rather than NaN.
    void SetBasis(const Vector3& forward, const Vector3& up);

    // R v with the upper-left 3 by 3 part in column-vector form (translation not applied).
    Vector3 RotateVector(const Vector3& v) const;

private:
    static constexpr float Matrix4::*kElements[16] = {
        &Matrix4::_11, &Matrix4::_12, &Matrix4::_13, &Matrix4::_14,
        &Matrix4::_21, &Matrix4::_22, &Matrix4::_23, &Matrix4::_24,
        &Matrix4::_31, &Matrix4::_32, &Matrix4::_33, &Matrix4::_34,
        &Matrix4::_41, &Matrix4::_42, &Matrix4::_43, &Matrix4::_44,
    };
};

static_assert(sizeof(Matrix4) == 64);
static_assert(offsetof(Matrix4, _44) == 60);

inline constexpr Matrix4 IdentityMatrix{};

// out's 3 by 3 part = a's 3 by 3 part times b's (out_ij = a_i1 b_1j + a_i2 b_2j + a_i3 b_3j), with
// no translation and _44 = 1. out may be a or b.
void MultiplyRotation(const Matrix4& a, const Matrix4& b, Matrix4& out);
