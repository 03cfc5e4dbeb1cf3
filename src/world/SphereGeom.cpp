/*
 * Keeps one ODE sphere in the Geom base, which takes it over only after the space and the radius
 * have been checked.
 */
#include "world/SphereGeom.h"

#include "app/Log.h"
#include "world/OdeConvert.h"

#include <ode/ode.h>

bool SphereGeom::Create(Space* space, float radius)
{
    Geom::Destroy();
    dSpaceID spaceId = nullptr;
    if (!BeginCreate(space, "SphereGeom::Create", spaceId)) return false;
    if (!odeconv::IsSize(radius)) {
        qlog::Printf("ERROR: SphereGeom::Create refused radius %g: a size must be finite and not negative\n",
                     static_cast<double>(radius));
        return false;
    }
    Adopt(dCreateSphere(spaceId, radius));
    return true;
}

float SphereGeom::GetRadius() const
{
    // Zero can also mean that no sphere is held, so check GetId to tell the two apart.
    return GetId() ? static_cast<float>(dGeomSphereGetRadius(GetId())) : 0.0f;
}

bool SphereGeom::SetRadius(float radius)
{
    // Without a sphere the call fails silently; only a bad radius is logged.
    if (!GetId()) return false;
    if (!odeconv::IsSize(radius)) {
        qlog::Printf("ERROR: SphereGeom::SetRadius refused radius %g: a size must be finite and not negative\n",
                     static_cast<double>(radius));
        return false;
    }
    dGeomSphereSetRadius(GetId(), radius);
    return true;
}
