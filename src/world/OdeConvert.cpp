/*
 * Converts rotations between the float matrix and the library's rows of four doubles, and tests
 * values before they are handed over. Both matrix conversions copy without transposing, so row 1,
 * column 2 sits at index 6. The quaternion conversion also normalises, and leaves its output
 * untouched when it refuses.
 */
#include "world/OdeConvert.h"

#include <cmath>

namespace odeconv {

bool IsFinite(float value) { return std::isfinite(value); }

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsSize(float value) { return std::isfinite(value) && value >= 0.0f; }

Matrix4 FromOdeRotation(const dReal* rotation)
{
    Matrix4 m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) m(row, col) = static_cast<float>(rotation[row * 4 + col]);
    }
    return m;
}

void ToOdeRotation(const Matrix4& m, dMatrix3 out)
{
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out[row * 4 + col] = m(row, col);
        out[row * 4 + 3] = 0.0;
    }
}

bool IsRotation(const dReal* r)
{
    constexpr double tolerance = 1e-3;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (!std::isfinite(r[row * 4 + col])) return false;
        }
    }
    for (int a = 0; a < 3; ++a) {
        // Starting b at a covers each pair of rows once: a row with itself must give 1, two
        // different rows 0.
        for (int b = a; b < 3; ++b) {
            const double dot = r[a * 4] * r[b * 4] + r[a * 4 + 1] * r[b * 4 + 1] +
                               r[a * 4 + 2] * r[b * 4 + 2];
            if (std::fabs(dot - (a == b ? 1.0 : 0.0)) > tolerance) return false;
        }
    }
    // A mirroring such as diag(1, 1, -1) passes the dot products, but its determinant is -1.
    const double det = r[0] * (r[5] * r[10] - r[6] * r[9]) - r[1] * (r[4] * r[10] - r[6] * r[8]) +
                       r[2] * (r[4] * r[9] - r[5] * r[8]);
    return det > 0.0;
}

bool ToOdeQuaternion(const Quaternion& q, dQuaternion out)
{
    // Squared as doubles, since a finite float such as 1e30 would overflow when squared as a
    // float.
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    if (!std::isfinite(length) || length < 1e-6) return false;
    out[0] = w / length;
    out[1] = x / length;
    out[2] = y / length;
    out[3] = z / length;
    return true;
}

}  // namespace odeconv
