/*
 * Turns a frame's view and projection into six inward-facing planes and a bounding sphere, then
 * tests boxes against them. Build must run before either test, because it also picks the two box
 * corners to look at for each plane. TestBox tells inside from crossing; IsBoxVisible needs only
 * the box's extremes and answers yes or no.
 */
#include "render/Frustum.h"

#include "math/MatrixHelpers.h"

namespace {

// A corner this close to a plane is On, which neither accepts nor rejects its box.
constexpr float kOnPlane = 0.00001f;

enum class Side { In, Out, On };

Side Classify(const Frustum::Plane& p, const Vector3& x)
{
    const float v = Dot(p.normal, x) + p.d;
    if (v > kOnPlane) return Side::In;
    if (v < -kOnPlane) return Side::Out;
    return Side::On;
}

// The order of a and b decides which side is inside. With identity matrices the near plane's edges
// are (0, 2, 0) and (-2, 0, 0); their cross product (0, 0, 4) points into the volume.
Frustum::Plane MakePlane(const Vector3& point, const Vector3& a, const Vector3& b)
{
    Frustum::Plane p;
    p.point = point;
    p.normal = Normalize(Cross(a - point, b - point));
    p.d = -Dot(point, p.normal);
    return p;
}

}  // namespace

int Frustum::FarthestCorner(const Vector3& n)
{
    return (n.y <= 0.0f ? 4 : 0) + (n.x >= 0.0f ? 2 : 0) + (n.z < 0.0f ? 1 : 0);
}

Vector3 Frustum::BoxCorner(int k, const Vector3& minimum, const Vector3& maximum)
{
    return {(k & 2) ? maximum.x : minimum.x, (k & 4) ? minimum.y : maximum.y, (k & 1) ? minimum.z : maximum.z};
}

void Frustum::Build(const Matrix4& view, const Matrix4& projection)
{
    // Not the box numbering: here bit value 4 means far, 2 top and 1 left.
    static const Vector3 kClip[8] = {{1, -1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                     {1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    Matrix4 inverse;
    MatrixInverse(MatrixMultiply(view, projection), inverse);
    for (int i = 0; i < 8; ++i) m_corners[i] = TransformCoord(kClip[i], inverse);
    const auto& c = m_corners;

    m_planes[Far] = MakePlane(c[5], c[7], c[4]);
    m_planes[Near] = MakePlane(c[0], c[2], c[1]);
    m_planes[Left] = MakePlane(c[1], c[3], c[5]);
    m_planes[Right] = MakePlane(c[0], c[4], c[2]);
    m_planes[Top] = MakePlane(c[7], c[3], c[6]);
    m_planes[Bottom] = MakePlane(c[0], c[1], c[4]);

    const Vector3 nearCentre = c[1] + (c[2] - c[1]) / 2.0f;
    const Vector3 farCentre = c[5] + (c[6] - c[5]) / 2.0f;
    m_centre = nearCentre + (farCentre - nearCentre) / 2.0f;
    m_radius = Length(c[6] - m_centre);

    for (int i = 0; i < PlaneCount; ++i) {
        m_insideCorner[i] = FarthestCorner(m_planes[i].normal);
        m_outsideCorner[i] = FarthestCorner(-m_planes[i].normal);
    }
}

int Frustum::TestBox(const Vector3& centre, float radius, const std::array<Vector3, 8>& corners) const
{
    if (Length(m_centre - centre) > radius + m_radius) return Outside;
    bool allInside = true;
    for (int i = 0; i < PlaneCount; ++i) {
        // When even the corner farthest against the normal is In, the whole box is.
        if (Classify(m_planes[i], corners[m_outsideCorner[i]]) == Side::In) continue;
        if (Classify(m_planes[i], corners[m_insideCorner[i]]) == Side::Out) return Outside;
        allInside = false;
    }
    return allInside ? Inside : Intersecting;
}

bool Frustum::IsBoxVisible(const Vector3& minimum, const Vector3& maximum) const
{
    for (int i = 0; i < PlaneCount; ++i) {
        const int k = m_insideCorner[i];
        // 7 - k flips all three bits, giving the opposite corner: 6 becomes 1.
        if (Classify(m_planes[i], BoxCorner(7 - k, minimum, maximum)) == Side::In) continue;
        if (Classify(m_planes[i], BoxCorner(k, minimum, maximum)) == Side::Out) return false;
    }
    return true;
}
