/*
 * Wraps an ODE box geom: Create empties the wrapper, checks the space and the lengths, and only
 * then hands a new geom to the base class.
 */
#include "world/BoxGeom.h"

#include "app/Log.h"
#include "world/OdeConvert.h"

#include <ode/ode.h>

bool BoxGeom::Create(Space* space, float lx, float ly, float lz)
{
    Geom::Destroy();
    dSpaceID spaceId = nullptr;
    if (!BeginCreate(space, "BoxGeom::Create", spaceId)) return false;
    if (!odeconv::IsSize(lx) || !odeconv::IsSize(ly) || !odeconv::IsSize(lz)) {
        qlog::Printf("ERROR: BoxGeom::Create refused lengths %g %g %g: a size must be finite and not negative\n",
                     static_cast<double>(lx), static_cast<double>(ly), static_cast<double>(lz));
        return false;
    }
    Adopt(dCreateBox(spaceId, lx, ly, lz));
    return true;
}

Vector3 BoxGeom::GetLengths() const
{
    // Without a geom there is nothing for ODE to measure, so the lengths read as zero.
    if (!GetId()) return ZeroVector;
    dVector3 lengths;
    dGeomBoxGetLengths(GetId(), lengths);
    return odeconv::ToVector3(lengths);
}
