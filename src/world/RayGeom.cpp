/*
 * Wraps an ODE ray geom, refusing bad values before they reach the library. Setters and getters
 * need Create first, except the closest-hit choice, which is kept in a member and carried over to
 * each new ray. FindRayAgainstMesh leads from a pair of raw geoms back to the wrapper.
 */
#include "world/RayGeom.h"

#include "app/Log.h"
#include "world/OdeConvert.h"

#include <ode/ode.h>

#include <cfloat>

bool RayGeom::Create(Space* space)
{
    Geom::Destroy();
    dSpaceID spaceId = nullptr;
    if (!BeginCreate(space, "RayGeom::Create", spaceId)) return false;
    Adopt(dCreateRay(spaceId, FLT_MAX));
    // Applied again because a newly created ODE ray knows nothing of a choice made earlier.
    dGeomRaySetClosestHit(GetId(), m_closestHit ? 1 : 0);
    m_hitTriangle = -1;
    return true;
}

bool RayGeom::Set(const Vector3& origin, const Vector3& direction)
{
    if (!GetId()) return false;
    // Written as not greater than zero, so a vector so short that its squared length underflows to
    // 0 is refused too.
    if (!odeconv::IsFinite(origin) || !odeconv::IsFinite(direction) ||
        !(direction.LengthSquared() > 0.0f)) {
        qlog::Line("ERROR: RayGeom::Set refused an origin or direction that is not finite, or a zero direction");
        return false;
    }
    dGeomRaySet(GetId(), origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    return true;
}

bool RayGeom::SetLength(float length)
{
    if (!GetId()) return false;
    if (!odeconv::IsSize(length)) {
        qlog::Printf("ERROR: RayGeom::SetLength refused length %g: a size must be finite and not negative\n",
                     static_cast<double>(length));
        return false;
    }
    dGeomRaySetLength(GetId(), length);
    return true;
}

float RayGeom::GetLength() const
{
    return GetId() ? static_cast<float>(dGeomRayGetLength(GetId())) : 0.0f;
}

void RayGeom::Get(Vector3& origin, Vector3& direction) const
{
    if (!GetId()) {
        origin = ZeroVector;
        direction = UnitZ;
        return;
    }
    dVector3 start, dir;
    dGeomRayGet(GetId(), start, dir);
    origin = odeconv::ToVector3(start);
    direction = odeconv::ToVector3(dir);
}

void RayGeom::SetClosestHit(bool closest)
{
    m_closestHit = closest;
    if (GetId()) dGeomRaySetClosestHit(GetId(), closest ? 1 : 0);
}

RayGeom* RayGeom::FindRayAgainstMesh(dGeomID o1, dGeomID o2, dGeomID& mesh)
{
    // The pair may come in either order. mesh is left untouched when the pair does not match.
    dGeomID ray = nullptr;
    if (dGeomGetClass(o1) == dRayClass && dGeomGetClass(o2) == dTriMeshClass) {
        ray = o1;
        mesh = o2;
    } else if (dGeomGetClass(o2) == dRayClass && dGeomGetClass(o1) == dTriMeshClass) {
        ray = o2;
        mesh = o1;
    } else {
        return nullptr;
    }
    // A ray without data, or whose data names another kind of geom, gives null even though mesh
    // has been set.
    auto* data = static_cast<GeomData*>(dGeomGetData(ray));
    return data ? dynamic_cast<RayGeom*>(data->geom) : nullptr;
}
