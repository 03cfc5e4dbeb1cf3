#include "MathExpect.h"

#include "math/MatrixHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kQuarterTurn = 1.5707964f;

TEST(MatrixHelpers, RowVectorsApplyTheLeftMatrixFirst)
{
    const Vector3 p(1.0f, 2.0f, 3.0f);
    // Scale, then turn a quarter about z (x goes to y), then move.
    const Matrix4 m =
        MatrixScaling(2.0f, 2.0f, 2.0f) * MatrixRotationZ(kQuarterTurn) * MatrixTranslation(10, 0, 0);
    EXPECT_TRUE(VectorNear(TransformCoord(p, m), Vector3(10.0f - 4.0f, 2.0f, 6.0f)));
    // A direction ignores the translation.
    EXPECT_TRUE(VectorNear(TransformNormal(p, m), Vector3(-4.0f, 2.0f, 6.0f)));

    // Each axis turns the next one towards the one after it (left-handed, clockwise seen from
    // the positive axis end).
    EXPECT_TRUE(VectorNear(TransformNormal(UnitY, MatrixRotationX(kQuarterTurn)), UnitZ));
    EXPECT_TRUE(VectorNear(TransformNormal(UnitZ, MatrixRotationY(kQuarterTurn)), UnitX));
    EXPECT_TRUE(VectorNear(TransformNormal(UnitX, MatrixRotationZ(kQuarterTurn)), UnitY));
}

TEST(MatrixHelpers, AxisRotationAndQuaternionsAgree)
{
    struct Case {
        Vector3 axis;
        float angle;
    };
    const Case cases[] = {
        {UnitX, 0.7f}, {UnitY, -1.3f}, {UnitZ, 2.9f}, {{1, 2, 3}, 0.4f}, {{-0.5f, 0.1f, 4}, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const Matrix4 axis = MatrixRotationAxis(c.axis, c.angle);
        const Quaternion q = QuaternionRotationAxis(c.axis, c.angle);
        EXPECT_TRUE(MatrixNear(MatrixRotationQuaternion(q), axis));

        // The renderer's form is the transpose of the physics form.
        Matrix4 column;
        q.ToMatrix(column);
        EXPECT_TRUE(MatrixNear(MatrixTranspose(column), axis));
    }
    EXPECT_TRUE(MatrixNear(MatrixRotationAxis(UnitX, 0.7f), MatrixRotationX(0.7f)));
    EXPECT_TRUE(MatrixNear(MatrixRotationAxis(UnitY, -1.3f), MatrixRotationY(-1.3f)));
    EXPECT_TRUE(MatrixNear(MatrixRotationAxis(UnitZ, 2.9f), MatrixRotationZ(2.9f)));
    EXPECT_EQ(MatrixRotationAxis(ZeroVector, 1.0f), IdentityMatrix);
}

TEST(MatrixHelpers, QuaternionMultiplyComposesLikeTheMatrices)
{
    const Quaternion q1 = QuaternionRotationAxis({1, 2, 3}, 0.8f);
    const Quaternion q2 = QuaternionRotationAxis({-2, 0, 1}, -1.9f);
    EXPECT_TRUE(MatrixNear(MatrixRotationQuaternion(QuaternionMultiply(q1, q2)),
                           MatrixRotationQuaternion(q1) * MatrixRotationQuaternion(q2)));
}

TEST(MatrixHelpers, QuaternionFromMatrixRoundTrips)
{
    // Half turns (w = 0) exercise every branch of the extraction.
    const Quaternion cases[] = {
        IdentityQuaternion,
        QuaternionRotationAxis({1, 2, 3}, 0.8f),
        QuaternionRotationAxis(UnitX, 3.14159265f),
        QuaternionRotationAxis(UnitY, 3.14159265f),
        QuaternionRotationAxis(UnitZ, 3.14159265f),
        QuaternionRotationAxis({1, -1, 0.2f}, 3.1f),
        QuaternionRotationAxis({0.1f, 0.2f, -1}, -2.8f),
    };
    for (const Quaternion& q : cases) {
        SCOPED_TRACE(testing::Message() << q.w << " " << q.x << " " << q.y << " " << q.z);
        const Matrix4 m = MatrixRotationQuaternion(q);
        const Quaternion back = QuaternionRotationMatrix(m);
        // q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(QuaternionDot(back, q)), 1.0f, 1e-5f);
        EXPECT_TRUE(MatrixNear(MatrixRotationQuaternion(back), m));
    }
}

TEST(MatrixHelpers, YawPitchRollTurnsForwardByPitchThenYaw)
{
    // Nose down 30 degrees, then head a quarter turn right: forward ends along +x, below level.
    const Matrix4 m = MatrixRotationYawPitchRoll(kQuarterTurn, 0.5235988f, 0.0f);
    EXPECT_TRUE(VectorNear(TransformNormal(UnitZ, m), Vector3(0.8660254f, -0.5f, 0.0f)));
    EXPECT_TRUE(
        MatrixNear(MatrixRotationYawPitchRoll(0.0f, 0.0f, 0.6f), MatrixRotationZ(0.6f)));
}

TEST(MatrixHelpers, InverseUndoesTheMatrix)
{
    const Matrix4 cases[] = {
        IdentityMatrix,
        MatrixScaling(2, 3, 0.5f) * MatrixRotationAxis({1, 2, 3}, 0.8f) *
            MatrixTranslation(100, -50, 2000),
        MatrixLookAtLH({10, 20, -30}, {0, 0, 0}, UnitY),
        MatrixPerspectiveFovLH(0.785398f, 4.0f / 3.0f, 1.0f, 5000.0f),
        Matrix4(2, 1, 0, 3, -1, 4, 2, 0, 0, 1, 5, -2, 1, 0, 1, 1),
    };
    for (const Matrix4& m : cases) {
        Matrix4 inverse;
        float det = 0.0f;
        ASSERT_TRUE(MatrixInverse(m, inverse, &det));
        EXPECT_NEAR(det, MatrixDeterminant(m), 1e-3f * std::fabs(det));
        EXPECT_TRUE(MatrixNear(inverse * m, IdentityMatrix, 1e-4f));
        EXPECT_TRUE(MatrixNear(m * inverse, IdentityMatrix, 1e-4f));
    }
    EXPECT_NEAR(MatrixDeterminant(MatrixScaling(2, 3, 4)), 24.0f, 1e-5f);
}

TEST(MatrixHelpers, SingularMatrixHasNoInverse)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix4 cases[] = {
        Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        MatrixScaling(1, 0, 1),
        Matrix4(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 1),  // second row twice the first
        Matrix4(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
        MatrixScaling(1e-39f, 1, 1),  // its inverse is beyond float range
    };
    for (const Matrix4& m : cases) {
        Matrix4 out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        EXPECT_FALSE(MatrixInverse(m, out));
        EXPECT_EQ(out, IdentityMatrix);
    }
}

TEST(MatrixHelpers, LookAtPutsTheTargetAheadOfTheCamera)
{
    const Vector3 eye(10, 5, -20), target(10, 5, 0);
    const Matrix4 view = MatrixLookAtLH(eye, target, UnitY);
    EXPECT_TRUE(VectorNear(TransformCoord(eye, view), ZeroVector, 1e-4f));
    EXPECT_TRUE(VectorNear(TransformCoord(target, view), Vector3(0, 0, 20), 1e-4f));
    // Looking along +z with y up, +x is to the right and +y up in view space.
    EXPECT_TRUE(VectorNear(TransformCoord({11, 5, 0}, view), Vector3(1, 0, 20), 1e-4f));
    EXPECT_TRUE(VectorNear(TransformCoord({10, 6, 0}, view), Vector3(0, 1, 20), 1e-4f));
}

TEST(MatrixHelpers, PerspectiveMapsNearToFarOntoZeroToOne)
{
    const float zNear = 1.0f, zFar = 1000.0f;
    const Matrix4 view = MatrixLookAtLH({3, 4, 5}, {3, 4, 100}, UnitY);
    const Matrix4 proj = MatrixPerspectiveFovLH(kQuarterTurn, 4.0f / 3.0f, zNear, zFar);
    const Matrix4 viewProj = view * proj;

    EXPECT_NEAR(TransformCoord({3, 4, 5 + zNear}, viewProj).z, 0.0f, 1e-5f);
    EXPECT_NEAR(TransformCoord({3, 4, 5 + zFar}, viewProj).z, 1.0f, 1e-5f);

    // A point ahead and up-right of the view axis lands inside the frustum on that side.
    const Vector3 p = TransformCoord({4, 5, 55}, viewProj);
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, 1.0f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, 1.0f);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LT(p.z, 1.0f);

    // The edge of a 90-degree view at distance d is d up, and d * aspect across.
    const Vector3 edge = TransformCoord({3 + 50 * 4.0f / 3.0f, 4 + 50, 55}, viewProj);
    EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
    EXPECT_NEAR(edge.y, 1.0f, 1e-5f);

    // Behind the camera: clip w is negative.
    EXPECT_LT(Vec3Transform({3, 4, 0}, viewProj).w, 0.0f);
    // On the eye plane (w = 0) the point comes back undivided, not as infinities.
    const Vector3 eyePlane = TransformCoord({4, 4, 5}, viewProj);
    EXPECT_TRUE(std::isfinite(eyePlane.x) && std::isfinite(eyePlane.y) && std::isfinite(eyePlane.z));
}

TEST(MatrixHelpers, OrthoOffCenterMapsTheBoxOntoClipSpace)
{
    // The interface's 640 by 480 space, y downwards.
    const Matrix4 m = MatrixOrthoOffCenterLH(0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(VectorNear(TransformCoord({0, 0, 0}, m), Vector3(-1, 1, 0)));
    EXPECT_TRUE(VectorNear(TransformCoord({640, 480, 1}, m), Vector3(1, -1, 1)));
    EXPECT_TRUE(VectorNear(TransformCoord({320, 240, 0.5f}, m), Vector3(0, 0, 0.5f)));

    const Matrix4 centred = MatrixOrthoLH(200.0f, 100.0f, 10.0f, 20.0f);
    EXPECT_TRUE(VectorNear(TransformCoord({100, -50, 10}, centred), Vector3(1, -1, 0)));
    EXPECT_TRUE(VectorNear(TransformCoord({0, 0, 20}, centred), Vector3(0, 0, 1)));
}

}  // namespace
