#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

// The renderer's matrix toolkit: left-handed coordinates, row vectors (v' = v M), so a product
// a * b applies a first; translation sits in _41 _42 _43 and the projections map depth to 0..1.
// These differ from the column-vector rotation builders on Matrix4 by a transpose.

// a times b (rows of a with columns of b).
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) { return MatrixMultiply(a, b); }

Matrix4 MatrixTranspose(const Matrix4& m);

Matrix4 MatrixTranslation(float x, float y, float z);
inline Matrix4 MatrixTranslation(const Vector3& v) { return MatrixTranslation(v.x, v.y, v.z); }
Matrix4 MatrixScaling(float x, float y, float z);

// Rotations by an angle in radians, clockwise when looking along the axis towards the origin.
Matrix4 MatrixRotationX(float angle);
Matrix4 MatrixRotationY(float angle);
Matrix4 MatrixRotationZ(float angle);
// About an axis through the origin (need not be unit length); the identity for a zero axis.
Matrix4 MatrixRotationAxis(const Vector3& axis, float angle);
// Roll about z, then pitch about x, then yaw about y.
Matrix4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);

// Perspective projection from the vertical field of view (radians), width / height, and the near
// and far planes; view-space z in near..far maps to depth 0..1.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// The view matrix of a camera at eye looking at target, with up giving the vertical.
Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up);
// Orthographic projections: a box of the given width and height centred on the view axis, or one
// spanning left..right and bottom..top; z in near..far maps to 0..1.
Matrix4 MatrixOrthoLH(float width, float height, float zNear, float zFar);
Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                               float zFar);

float MatrixDeterminant(const Matrix4& m);
// The general 4 by 4 inverse. A singular (or non-finite) matrix has none: out becomes the identity
// and the result is false. The determinant is stored when asked for.
bool MatrixInverse(const Matrix4& m, Matrix4& out, float* determinant = nullptr);

// The row vector (x, y, z, 1) times m.
Vector4 Vec3Transform(const Vector3& v, const Matrix4& m);
// A point: (x, y, z, 1) times m, divided by the resulting w. A point on the projection's eye
// plane (w = 0) has no projected position; it is returned undivided rather than as infinities.
Vector3 TransformCoord(const Vector3& v, const Matrix4& m);
// A direction or normal: (x, y, z, 0) times m, so only the 3 by 3 part applies.
Vector3 TransformNormal(const Vector3& v, const Matrix4& m);

// Between unit quaternions and rotation matrices in the renderer's row-vector form (the transpose
// of Quaternion::ToMatrix). QuaternionRotationMatrix reads the 3 by 3 part of a pure rotation.
Matrix4 MatrixRotationQuaternion(const Quaternion& q);
Quaternion QuaternionRotationMatrix(const Matrix4& m);
// The rotation by angle (radians) about axis, matching MatrixRotationAxis; the identity for a zero
// axis.
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle);
