#pragma once

#include <array>

#include "math/Matrix4.h"
#include "math/Vector3.h"

// The view volume of one frame, for culling. Normals point into the volume: a point x is inside
// a plane when normal . x + d > 0. Built once a frame; each box test looks at two corners per
// plane, picked by tables made in Build.
class Frustum {
public:
    enum Slot { Far = 0, Near, Left, Right, Top, Bottom, PlaneCount };
    enum Result { Inside = 0, Outside = 1, Intersecting = 2 };

    struct Plane {
        Vector3 point;
        Vector3 normal;
        float d = 0.0f;
    };

    // From the view and projection transforms (left-handed, row vectors, 0..1 clip depth).
    void Build(const Matrix4& view, const Matrix4& projection);

    // A box with a bounding sphere and its eight corners in the corner numbering: corner k takes
    // the maximum x when bit value 2 is set (else the minimum), the minimum y when bit value 4 is
    // set (else the maximum), the minimum z when bit value 1 is set (else the maximum).
    int TestBox(const Vector3& centre, float radius, const std::array<Vector3, 8>& corners) const;

    // An axis-aligned box, as the collision geoms report theirs.
    bool IsBoxVisible(const Vector3& minimum, const Vector3& maximum) const;

    const Plane& GetPlane(int slot) const { return m_planes[slot]; }
    const std::array<Vector3, 8>& GetCorners() const { return m_corners; }
    const Vector3& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }

    // The corner of an axis-aligned box with that number.
    static Vector3 BoxCorner(int k, const Vector3& minimum, const Vector3& maximum);
    // The number of the box corner farthest along a direction.
    static int FarthestCorner(const Vector3& n);

private:
    float m_radius = 0.0f;
    Vector3 m_centre;
    std::array<Plane, PlaneCount> m_planes{};
    std::array<Vector3, 8> m_corners{};
    std::array<int, PlaneCount> m_insideCorner{};
    std::array<int, PlaneCount> m_outsideCorner{};
};
