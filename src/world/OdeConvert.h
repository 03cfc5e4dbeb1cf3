#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <ode/common.h>

// Between the game's float math types and the physics library's double-precision arrays, and the
// checks every pose passes before it reaches the library (which aborts the process on a zero
// quaternion, a degenerate rotation or a non-finite position).
//
// Rotations travel as 3 by 4 arrays whose rows apply to column vectors (v' = R v); a Matrix4
// holds such a rotation with the rows of R as its first three rows, the fourth column and row
// zero and _44 = 1.
namespace odeconv {

inline Vector3 ToVector3(const dReal* v)
{
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

bool IsFinite(float value);
bool IsFinite(const Vector3& v);
// Finite and not negative: geom sizes and lengths.
bool IsSize(float value);

Matrix4 FromOdeRotation(const dReal* rotation);
void ToOdeRotation(const Matrix4& m, dMatrix3 out);

// A proper rotation: finite, rows of unit length and at right angles (within a small tolerance
// for float round-off), determinant positive.
bool IsRotation(const dReal* rotation);

// A quaternion stands for a rotation when it is finite and not (near) zero; out is it scaled to
// unit length, in the library's order w, x, y, z.
bool ToOdeQuaternion(const Quaternion& q, dQuaternion out);

}  // namespace odeconv
