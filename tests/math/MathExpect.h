/*
 * Compares matrices and vectors within an absolute tolerance per component and reports the
 * offending values through gtest assertion results, with a separate check for finite matrices.
 */
#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

inline testing::AssertionResult MatrixNear(const Matrix4& actual, const Matrix4& expected,
                                           float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            /* Written as a negated <= so that a NaN difference counts as a mismatch; a plain >
               would let it pass. */
            if (!(std::fabs(actual(r, c) - expected(r, c)) <= tolerance)) {
                /* Element names count from 1, row first, so r = 1, c = 0 is reported as _21. */
                return testing::AssertionFailure()
                       << "_" << r + 1 << c + 1 << " is " << actual(r, c) << ", expected "
                       << expected(r, c);
            }
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult VectorNear(const Vector3& actual, const Vector3& expected,
                                           float tolerance = 1e-5f)
{
    /* Equal infinities do not match, since their difference is NaN. */
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                       << ") is not (" << expected.x << ", " << expected.y
                                       << ", " << expected.z << ")";
}

inline bool AllFinite(const Matrix4& m)
{
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m(i / 4, i % 4)))
            return false;
    }
    return true;
}
