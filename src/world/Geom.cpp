/*
 * Wraps one ODE geom and ties it to the game through m_data, whose address ODE keeps as the geom's
 * user data. A geom arrives through Adopt and leaves through Destroy, which unhooks it from its
 * transform and the physics world first. Until one is adopted, setters do nothing and getters
 * return neutral values.
 */
#include "world/Geom.h"

#include "app/Log.h"
#include "world/GeomTransform.h"
#include "world/OdeConvert.h"
#include "world/OdeLibrary.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"
#include "world/Space.h"

#include <ode/ode.h>

Geom::Geom() { m_data.geom = this; }

Geom::Geom(dGeomID id)
{
    m_data.geom = this;
    if (id) Adopt(id);
}

// The derived part is already gone, so the base version runs. After an earlier Destroy it finds no
// geom and does nothing.
Geom::~Geom() { Geom::Destroy(); }

// Takes ownership: Destroy will destroy this id. ODE now holds a pointer into this object, so the
// object must stay at its address while the geom lives.
void Geom::Adopt(dGeomID id)
{
    m_geom = id;
    m_data.geom = this;
    dGeomSetData(id, &m_data);
}

// A null space is allowed and leaves spaceId null, which puts the geom in no space. A space
// without an id is refused, as it would otherwise look just the same to ODE.
bool Geom::BeginCreate(Space* space, const char* who, dSpaceID& spaceId)
{
    OdeLibrary::EnsureInitialised();
    spaceId = nullptr;
    if (space) {
        spaceId = space->GetId();
        if (!spaceId) {
            qlog::Printf("ERROR: %s refused a space that has not been created\n", who);
            return false;
        }
    }
    return true;
}

void Geom::Destroy()
{
    if (!m_geom) return;
    // A child leaves its transform first, so the transform never holds a destroyed geom.
    if (m_transform) m_transform->DetachChild(*this);
    // Done while the geom and its data are both intact, so the world drops its references before
    // they go stale.
    if (PhysicsWorld* world = PhysicsWorld::Instance()) world->ForgetGeom(m_data);
    dGeomSetData(m_geom, nullptr);
    dGeomDestroy(m_geom);
    m_geom = nullptr;
}

void Geom::SetData(std::int32_t kind, NetObject* owner)
{
    m_data.geom = this;
    m_data.kind = kind;
    m_data.owner = owner;
}

bool Geom::SetBody(RigidBody* body)
{
    if (!m_geom) return false;
    // Only attaching is refused; a null body still passes, so a geom inside a transform can be
    // detached.
    if (m_transform && body) {
        qlog::Line("ERROR: Geom::SetBody refused a body for a geom inside a transform (the transform carries the body)");
        return false;
    }
    dGeomSetBody(m_geom, body ? body->GetId() : nullptr);
    return true;
}

bool Geom::SetPosition(const Vector3& p)
{
    if (!m_geom) return false;
    if (!odeconv::IsFinite(p)) {
        qlog::Line("ERROR: Geom::SetPosition refused a position that is not finite");
        return false;
    }
    // ODE moves an attached body along with its geom, so this shifts the body too.
    dGeomSetPosition(m_geom, p.x, p.y, p.z);
    return true;
}

bool Geom::SetQuaternion(const Quaternion& q)
{
    if (!m_geom) return false;
    dQuaternion odeQ;
    if (!odeconv::ToOdeQuaternion(q, odeQ)) {
        qlog::Line("ERROR: Geom::SetQuaternion refused a quaternion that is zero or not finite");
        return false;
    }
    dGeomSetQuaternion(m_geom, odeQ);
    return true;
}

bool Geom::SetRotation(const Matrix4& rotation)
{
    // Converted to ODE's layout first; the overload below then makes the checks.
    dMatrix3 r;
    odeconv::ToOdeRotation(rotation, r);
    return SetRotation(r);
}

bool Geom::SetRotation(const dReal* rotation)
{
    if (!m_geom) return false;
    if (!rotation || !odeconv::IsRotation(rotation)) {
        qlog::Line("ERROR: Geom::SetRotation refused a matrix that is not a rotation");
        return false;
    }
    dGeomSetRotation(m_geom, rotation);
    return true;
}

Vector3 Geom::GetPosition() const
{
    if (!m_geom) return ZeroVector;
    return odeconv::ToVector3(dGeomGetPosition(m_geom));
}

Matrix4 Geom::GetRotation() const
{
    if (!m_geom) return IdentityMatrix;
    return odeconv::FromOdeRotation(dGeomGetRotation(m_geom));
}

void Geom::GetAABB(Vector3& min, Vector3& max) const
{
    if (!m_geom) {
        min = max = ZeroVector;
        return;
    }
    dReal aabb[6];
    dGeomGetAABB(m_geom, aabb);
    // ODE orders the box as min and max per axis: -1, 1, 0, 2, -3, 3 becomes min (-1, 0, -3) and
    // max (1, 2, 3).
    min = {static_cast<float>(aabb[0]), static_cast<float>(aabb[2]), static_cast<float>(aabb[4])};
    max = {static_cast<float>(aabb[1]), static_cast<float>(aabb[3]), static_cast<float>(aabb[5])};
}

void Geom::SetCollisionBits(CollisionBits category, CollisionBits collide)
{
    if (!m_geom) return;
    // Undoes an earlier Disable, so setting the bits also brings the geom back into the tests.
    dGeomEnable(m_geom);
    dGeomSetCategoryBits(m_geom, category);
    dGeomSetCollideBits(m_geom, collide);
}

// The bits are wiped as well, so coming back takes SetCollisionBits with both masks, not just
// enabling.
void Geom::Disable()
{
    if (!m_geom) return;
    dGeomDisable(m_geom);
    dGeomSetCategoryBits(m_geom, 0);
    dGeomSetCollideBits(m_geom, 0);
}

bool Geom::IsEnabled() const { return m_geom && dGeomIsEnabled(m_geom); }

// Null means either no geom or a geom that lies in no space.
dSpaceID Geom::GetSpaceId() const { return m_geom ? dGeomGetSpace(m_geom) : nullptr; }
