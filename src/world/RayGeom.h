#pragma once

#include "world/Geom.h"

#include <cstdint>
#include <functional>

class NetObject;

// A ray. Tested against a triangle mesh it records the index of the triangle it hits: -1 before
// each such test, then every reported triangle in turn (only the nearest one while closest-hit is
// on, as it is at creation), each also passed to the hit callback when one is set.
class RayGeom : public Geom {
public:
    using HitCallback = std::function<void(std::int32_t triangle)>;
    // Which owners a nearest-touch ray counts as something that stops it (null: the level).
    using StopTest = std::function<bool(const NetObject* other)>;

    RayGeom() = default;

    // A ray of the largest float length in the space (or in none), pointing along +z.
    bool Create(Space* space);

    // Origin and direction (any length but zero); refused when not finite or zero.
    bool Set(const Vector3& origin, const Vector3& direction);
    // Refused when negative or not finite.
    bool SetLength(float length);
    float GetLength() const;
    // The origin and the unit direction.
    void Get(Vector3& origin, Vector3& direction) const;

    void SetClosestHit(bool closest);
    bool GetClosestHit() const { return m_closestHit; }
    void SetHitCallback(HitCallback callback) { m_hitCallback = std::move(callback); }
    std::int32_t GetHitTriangle() const { return m_hitTriangle; }

    // A ray that stops at what it meets first: of all the contacts a step finds along it, only
    // the nearest to its origin among those the test accepts is told (to both sides); the others
    // are dropped. An empty test turns the rule off, as it is at creation.
    void SetNearestTouchOnly(StopTest stops) { m_stops = std::move(stops); }
    bool IsNearestTouchOnly() const { return static_cast<bool>(m_stops); }
    bool Stops(const NetObject* other) const { return m_stops && m_stops(other); }

    // The contact rule's side of a test against a triangle mesh (also used by CollideGeoms).
    void BeginMeshTest() { m_hitTriangle = -1; }
    void RecordTriangle(std::int32_t triangle) { m_hitTriangle = triangle; }
    void ReportTriangle(std::int32_t triangle) const
    {
        if (m_hitCallback) m_hitCallback(triangle);
    }

    // When one of the two geoms is a ray made by a RayGeom and the other a triangle mesh: the
    // ray's wrapper, with mesh set to the mesh's geom. Null otherwise.
    static RayGeom* FindRayAgainstMesh(dGeomID o1, dGeomID o2, dGeomID& mesh);

private:
    HitCallback m_hitCallback;
    StopTest m_stops;
    bool m_closestHit = true;
    std::int32_t m_hitTriangle = -1;
};
