#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "world/CollisionCategory.h"
#include "world/GeomData.h"

#include <ode/common.h>

#include <cstdint>

class GeomTransform;
class RigidBody;
class Space;

// The base of every geom wrapper: one physics geom (null when none) and the GeomData it carries
// as user data. Operations on a wrapper that holds no geom do nothing (getters return zeros).
// Poses are checked before they reach the library: a non-finite position, a zero or non-finite
// quaternion and a matrix that is no rotation are logged and refused (the setter returns false).
//
// The wrapper is what the library's user data points at, so it is neither copied nor moved.
class Geom {
public:
    Geom();
    // Wraps a geom made elsewhere and installs this wrapper's GeomData on it; the wrapper
    // destroys it.
    explicit Geom(dGeomID id);
    virtual ~Geom();

    Geom(const Geom&) = delete;
    Geom& operator=(const Geom&) = delete;

    // Destroys the held geom (leaving any space it is in); the id becomes null.
    virtual void Destroy();

    dGeomID GetId() const { return m_geom; }
    GeomData& GetData() { return m_data; }
    const GeomData& GetData() const { return m_data; }

    // geom = this wrapper, kind, owner.
    void SetData(std::int32_t kind, NetObject* owner);
    // Attaches the geom to the body (or to none); the geom then moves with the body.
    bool SetBody(RigidBody* body);

    bool SetPosition(const Vector3& position);
    bool SetQuaternion(const Quaternion& q);
    // The 3 by 3 rotation in the upper-left of the matrix, rows applying to column vectors.
    bool SetRotation(const Matrix4& rotation);
    bool SetRotation(const dReal* rotation);

    Vector3 GetPosition() const;
    // The geom's rotation rows as the matrix's rows, zero translation, _44 = 1.
    Matrix4 GetRotation() const;
    // The bounding box, brought up to date first.
    void GetAABB(Vector3& min, Vector3& max) const;

    // Enables the geom and sets its category and collide bits.
    void SetCollisionBits(CollisionBits category, CollisionBits collide);
    // Takes the geom out of every test: not enabled, category and collide bits 0.
    void Disable();
    bool IsEnabled() const;

    // The space the geom is in (null when none or not made by a wrapper).
    dSpaceID GetSpaceId() const;
    // True while the geom is the child of a GeomTransform (which keeps it out of every space).
    bool IsInTransform() const { return m_transform != nullptr; }

protected:
    // Takes a newly created geom: installs the GeomData as its user data.
    void Adopt(dGeomID id);
    // Common checks of a creation call: the library is up, the space (when given) exists. Each
    // creation call destroys what its wrapper held before, through its own class's Destroy.
    bool BeginCreate(Space* space, const char* who, dSpaceID& spaceId);

private:
    friend class GeomTransform;

    dGeomID m_geom = nullptr;
    GeomData m_data;
    GeomTransform* m_transform = nullptr;
};
