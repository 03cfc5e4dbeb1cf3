#include <gtest/gtest.h>

#include "math/MatrixHelpers.h"
#include "render/Frustum.h"

namespace {

// A camera at the origin looking along +z with a 90 degree field of view, near 1, far 100.
class FrustumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Matrix4 view = MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        const Matrix4 proj = MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f);
        f.Build(view, proj);
    }

    // A cube of half-size h around c, in the corner numbering the box test expects.
    int TestCube(const Vector3& c, float h) const
    {
        std::array<Vector3, 8> corners;
        const Vector3 lo = c - Vector3(h, h, h), hi = c + Vector3(h, h, h);
        for (int k = 0; k < 8; ++k) corners[k] = Frustum::BoxCorner(k, lo, hi);
        return f.TestBox(c, h * 1.7320508f, corners);
    }

    Frustum f;
};

TEST_F(FrustumTest, PlaneNormalsPointIntoTheVolume)
{
    const Vector3 inside{0, 0, 50};
    for (int i = 0; i < Frustum::PlaneCount; ++i) {
        const auto& p = f.GetPlane(i);
        EXPECT_GT(Dot(p.normal, inside) + p.d, 0.0f) << "plane " << i;
        EXPECT_NEAR(Length(p.normal), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(f.GetCorners()[1].z, 1.0f, 1e-4f);    // near face
    EXPECT_NEAR(f.GetCorners()[5].z, 100.0f, 1e-2f);  // far face
    EXPECT_GT(f.GetRadius(), 49.0f);
}

TEST_F(FrustumTest, BoxTestTellsInsideOutsideAndIntersecting)
{
    struct Case {
        Vector3 centre;
        float half;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, 50}, 2, Frustum::Inside},
        {{0, 0, 1}, 0.5f, Frustum::Intersecting},    // straddles the near plane
        {{0, 0, -20}, 2, Frustum::Outside},          // behind the camera
        {{0, 0, 100}, 5, Frustum::Intersecting},     // straddles the far plane
        {{60, 0, 50}, 2, Frustum::Outside},          // beyond the right plane
        {{0, 0, 400}, 5, Frustum::Outside},          // rejected by the spheres alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestCube(c.centre, c.half), c.expected) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
}

TEST_F(FrustumTest, CornerWithinTheToleranceOfAPlaneIsPartial)
{
    // The left plane passes through the origin at 45 degrees: x = -z. A box whose outermost
    // corner sits on it (inside by less than the tolerance) is not wholly inside.
    const Vector3 lo{-10.0f, -1.0f, 10.0f}, hi{-8.0f, 1.0f, 12.0f};
    std::array<Vector3, 8> corners;
    for (int k = 0; k < 8; ++k) corners[k] = Frustum::BoxCorner(k, lo, hi);
    EXPECT_EQ(f.TestBox((lo + hi) / 2.0f, 2.0f, corners), Frustum::Intersecting);
}

TEST_F(FrustumTest, GeomBoxesAcrossTheBottomPlaneAreVisibleAndBelowItAreNot)
{
    // At z = 50 the bottom plane is at y = -50.
    EXPECT_TRUE(f.IsBoxVisible({-1, -52, 49}, {1, -49, 51}));
    EXPECT_FALSE(f.IsBoxVisible({-1, -60, 49}, {1, -55, 51}));
    EXPECT_TRUE(f.IsBoxVisible({-1, -1, 49}, {1, 1, 51}));
    EXPECT_FALSE(f.IsBoxVisible({-1, -1, -10}, {1, 1, -5}));
}

TEST(FrustumCorners, FarthestCornerFollowsTheNormal)
{
    const Vector3 lo{-1, -2, -3}, hi{1, 2, 3};
    const Vector3 dirs[] = {{1, 1, 1}, {-1, -1, -1}, {1, -1, 1}, {-1, 1, -1}, {0.3f, -0.2f, -0.9f}};
    for (const Vector3& n : dirs) {
        const Vector3 best = Frustum::BoxCorner(Frustum::FarthestCorner(n), lo, hi);
        for (int k = 0; k < 8; ++k) EXPECT_GE(Dot(best, n), Dot(Frustum::BoxCorner(k, lo, hi), n));
    }
}

}  // namespace
