#pragma once

#include <cfloat>

#include "math/Vector3.h"
#include "world/NetObject.h"
#include "world/RayGeom.h"

class Geom;

// The ray the cameras cast against the level: to keep the chase eye in front of walls and to
// find what the view looks at. One for the process, in no space; its ray is made at the first
// cast. Its length is finite so that the library's mesh test stays numerically sound, and of the
// contacts a test reports the nearest one counts.
class CameraRayProbe : public NetObject {
public:
    static constexpr float kNoHit = FLT_MAX;
    static constexpr float kLength = 2000.0f;

    // The process's probe (the physics library outlives it).
    static CameraRayProbe& Shared();

    // The ray for the next cast. A zero or non-finite direction leaves the probe unaimed: a cast
    // then hits nothing.
    void Aim(const Vector3& origin, const Vector3& direction);
    // Tests the ray against the mesh once, the hit distance reset first; the distance from the
    // origin to the nearest contact, or kNoHit (also without a mesh or an aim).
    float Cast(Geom* mesh);

    const Vector3& Origin() const { return m_origin; }
    const Vector3& Direction() const { return m_direction; }
    bool IsAimed() const { return m_aimed; }
    float Hit() const { return m_hit; }
    bool HasRay() const { return m_ray.GetId() != nullptr; }

    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;
    // A contact at a world position: the hit becomes its distance when nearer.
    void OnHit(const Vector3& position);

private:
    CameraRayProbe();
    bool EnsureRay();

    RayGeom m_ray;
    Vector3 m_origin;
    Vector3 m_direction{0.0f, 0.0f, 1.0f};
    bool m_aimed = false;
    float m_hit = kNoHit;
};
