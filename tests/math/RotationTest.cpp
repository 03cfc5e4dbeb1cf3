/*
 * Checks the rotation parts of Matrix4 and Quaternion against each other and against hand-computed
 * vectors. The matrices here act on column vectors: the first column is the image of the x axis,
 * and in a product the right-hand factor is applied first. Many tests fill the target with 9s
 * beforehand, so an element that a setter forgets to write shows up as a mismatch.
 */
#include "MathExpect.h"

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Radians about the x, y and z axes, in the argument order of SetEulerRotation.
struct Angles {
    float x, y, z;
};

// Includes the gimbal-lock pitch and angles past a half turn.
const Angles kAngles[] = {
    {0.0f, 0.0f, 0.0f},   {0.3f, 0.0f, 0.0f},     {0.0f, -0.7f, 0.0f}, {0.0f, 0.0f, 1.2f},
    {0.4f, -1.1f, 2.5f},  {-2.9f, 0.6f, -1.7f},   {1.0f, 1.5707964f, 0.5f},
    {3.1f, -3.0f, 3.14159f},
};

TEST(Rotation, ZeroAnglesGiveTheIdentity)
{
    Matrix4 m(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    m.SetEulerRotation(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(m, IdentityMatrix);

    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    q.SetEulerRotation(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(q, IdentityQuaternion);

    m = Matrix4(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    m.SetIdentity();
    EXPECT_EQ(m, IdentityMatrix);
}

// Builds each rotation three ways: directly from the angles, as a product of single-axis matrices,
// and through a quaternion. Matrices are compared rather than angles because at a y angle of a
// quarter turn different x and z angles can describe the same rotation.
TEST(Rotation, EulerMatrixIsZThenYThenXAndMatchesTheQuaternion)
{
    for (const Angles& a : kAngles) {
        SCOPED_TRACE(testing::Message() << a.x << ", " << a.y << ", " << a.z);
        Matrix4 euler;
        euler.SetEulerRotation(a.x, a.y, a.z);

        // Built again from single-axis rotations: R = Rz Ry Rx.
        Matrix4 rx, ry, rz, rzy, composed;
        rx.SetEulerRotation(a.x, 0, 0);
        ry.SetEulerRotation(0, a.y, 0);
        rz.SetEulerRotation(0, 0, a.z);
        // The order matters: Rz times Ry comes first, then Rx on the right, so a column vector is
        // turned about x, then y, then z.
        MultiplyRotation(rz, ry, rzy);
        MultiplyRotation(rzy, rx, composed);
        EXPECT_TRUE(MatrixNear(euler, composed));

        Quaternion q;
        q.SetEulerRotation(a.x, a.y, a.z);
        // The quaternion has to come out at unit length without a separate normalising step.
        EXPECT_NEAR(QuaternionDot(q, q), 1.0f, 1e-5f);
        Matrix4 fromQuaternion(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        // ToMatrix returns a reference to its own argument, which lets calls be chained; comparing
        // addresses rules out a copy.
        EXPECT_EQ(&q.ToMatrix(fromQuaternion), &fromQuaternion);
        EXPECT_TRUE(MatrixNear(fromQuaternion, euler));
    }
}

TEST(Rotation, PositiveZTurnsXTowardsY)
{
    const float z = 0.5f;
    Matrix4 m;
    m.SetEulerRotation(0.0f, 0.0f, z);
    // The positive sine sits in row 2, column 1. In a transposed matrix it would be negative, so
    // this line pins the storage convention apart from RotateVector.
    EXPECT_FLOAT_EQ(m._21, std::sin(z));
    EXPECT_TRUE(VectorNear(m.RotateVector(UnitX), Vector3(std::cos(z), std::sin(z), 0.0f)));

    // A positive x turns y towards z; a positive y turns z towards x.
    m.SetEulerRotation(z, 0.0f, 0.0f);
    EXPECT_TRUE(VectorNear(m.RotateVector(UnitY), Vector3(0.0f, std::cos(z), std::sin(z))));
    m.SetEulerRotation(0.0f, z, 0.0f);
    EXPECT_TRUE(VectorNear(m.RotateVector(UnitZ), Vector3(std::sin(z), 0.0f, std::cos(z))));
}

TEST(Rotation, TransposeSwapsAllSixteen)
{
    Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    m.Transpose();
    EXPECT_EQ(m, Matrix4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(Rotation, MultiplyRotationMatchesTheQuaternionProductAndDropsTranslation)
{
    Quaternion a, b;
    a.SetEulerRotation(0.4f, -1.1f, 2.5f);
    b.SetEulerRotation(-0.9f, 0.3f, 0.8f);
    Matrix4 ma, mb, product;
    a.ToMatrix(ma);
    b.ToMatrix(mb);
    // These entries lie outside the 3x3 rotation block. The expected matrix comes from a
    // quaternion and has none of them, so the product must ignore them and write a plain outer row
    // and column.
    ma._41 = 5.0f;
    ma._14 = 6.0f;
    mb._44 = 2.0f;
    MultiplyRotation(ma, mb, product);

    Matrix4 expected;
    (a * b).ToMatrix(expected);
    EXPECT_TRUE(MatrixNear(product, expected));

    // Writing into an input gives the same result.
    MultiplyRotation(ma, mb, ma);
    // Exact equality is right here: the same arithmetic on the same inputs must give the same
    // bits, unless an input element was overwritten before its last use.
    EXPECT_EQ(ma, product);
}

TEST(Rotation, BasisAlongZWithYUpIsTheIdentity)
{
    Matrix4 m(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    m.SetBasis(UnitZ, UnitY);
    EXPECT_TRUE(MatrixNear(m, IdentityMatrix, 1e-7f));
}

// The up vector is only a hint. The frame keeps forward exactly in direction and tilts up until it
// is perpendicular, so the test asks for a positive dot product with the given up, not for
// equality.
TEST(Rotation, BasisIsAnOrthonormalFrameAlongForward)
{
    struct Case {
        Vector3 forward, up;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0.3f, -2.0f, 0.5f}, {0, 1, 0}},
        {{-4, 1, 3}, {0.2f, 0.9f, -0.1f}},
        {{0, 0, -1}, {0, 3, 0}},
        {{1e30f, 0, 1e30f}, {0, 1e-30f, 0}},  // extreme but valid magnitudes
        {{1e-30f, 1e-31f, 0}, {0, 0, 1}},
    };
    // The 1e30 and 1e-30 cases matter because their squares, 1e60 and 1e-60, overflow float or
    // vanish to zero, which would spoil a length computed directly in float.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward.x << " " << c.forward.y << " " << c.forward.z);
        Matrix4 m;
        m.SetBasis(c.forward, c.up);
        // Right, up and forward are the columns of the matrix, so each is gathered down the rows.
        const Vector3 r(m._11, m._21, m._31), u(m._12, m._22, m._32), f(m._13, m._23, m._33);
        EXPECT_TRUE(VectorNear(f, Normalize(c.forward)));
        EXPECT_NEAR(r.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(u.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(r, u), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(r, f), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(u, f), 0.0f, 1e-5f);
        EXPECT_TRUE(VectorNear(Cross(r, u), f));  // right-handed: a rotation, not a reflection
        EXPECT_GT(Dot(u, Normalize(c.up)), 0.0f);
        EXPECT_EQ(m._14, 0.0f);
        EXPECT_EQ(m._41, 0.0f);
        EXPECT_EQ(m._44, 1.0f);
    }
}

// No frame exists when forward and up are parallel, opposite, zero or not finite. For forward (1,
// 1, 1) and up (-3, -3, -3) the cross product is zero, leaving no right axis. The result must be
// exactly the identity, not a partly filled matrix.
TEST(Rotation, DegenerateBasisFallsBackToTheIdentity)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vector3 forward, up;
    };
    const Case cases[] = {
        {"zero forward", {0, 0, 0}, {0, 1, 0}},
        {"zero up", {0, 0, 1}, {0, 0, 0}},
        {"up along forward", {0, 2, 0}, {0, 1, 0}},
        {"up against forward", {1, 1, 1}, {-3, -3, -3}},
        {"nan forward", {nan, 0, 1}, {0, 1, 0}},
        {"infinite up", {0, 0, 1}, {0, inf, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 m(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        m.SetBasis(c.forward, c.up);
        EXPECT_TRUE(AllFinite(m));
        EXPECT_EQ(m, IdentityMatrix);
    }
}

TEST(Rotation, SlerpFollowsTheShorterArc)
{
    Quaternion start, quarter;
    start.SetEulerRotation(0, 0, 0);
    quarter.SetEulerRotation(0, 0, 1.5707964f);

    Matrix4 expected, actual;
    Quaternion eighth;
    eighth.SetEulerRotation(0, 0, 0.7853982f);
    eighth.ToMatrix(expected);
    QuaternionSlerp(start, quarter, 0.5f).ToMatrix(actual);
    EXPECT_TRUE(MatrixNear(actual, expected));

    // -quarter is the same rotation; the halfway point must not swing the long way round.
    const Quaternion negated(-quarter.w, -quarter.x, -quarter.y, -quarter.z);
    // Here the dot product of the two inputs is negative, which is the sign that one of them must
    // be flipped to take the shorter way.
    QuaternionSlerp(start, negated, 0.5f).ToMatrix(actual);
    EXPECT_TRUE(MatrixNear(actual, expected));

    // At 1 the result must reach the end rotation itself.
    QuaternionSlerp(start, quarter, 1.0f).ToMatrix(actual);
    quarter.ToMatrix(expected);
    EXPECT_TRUE(MatrixNear(actual, expected));

    // A zero quaternion has no direction to scale, so it becomes the identity instead of a
    // division by zero. The next one has length sqrt(8), and w and z both shrink to about 0.707.
    EXPECT_EQ(QuaternionNormalize(Quaternion(0, 0, 0, 0)), IdentityQuaternion);
    const Quaternion n = QuaternionNormalize(Quaternion(2, 0, 0, 2));
    EXPECT_NEAR(QuaternionDot(n, n), 1.0f, 1e-6f);
}

}  // namespace
