/*
 * Tests one pair with dCollide and passes the result straight to the owners. For a ray against a
 * mesh, the ray is prepared before the test and given the hit triangles after it.
 */
#include "world/CollideGeoms.h"

#include "world/Geom.h"
#include "world/NetObject.h"
#include "world/OdeConvert.h"
#include "world/RayGeom.h"

#include <ode/ode.h>

int CollideGeoms(Geom& a, Geom& b)
{
    const dGeomID ga = a.GetId();
    const dGeomID gb = b.GetId();
    if (!ga || !gb || ga == gb || dGeomIsSpace(ga) || dGeomIsSpace(gb)) return 0;

    const GeomData& da = a.GetData();
    const GeomData& db = b.GetData();
    // The limit must not exceed the size of the contacts array below, so the two twelves change
    // together.
    const int limit = (IsSensor(da) || IsSensor(db)) ? 1 : 12;

    dGeomID mesh = nullptr;
    RayGeom* ray = RayGeom::FindRayAgainstMesh(ga, gb, mesh);
    if (ray) ray->BeginMeshTest();

    dContactGeom contacts[12];
    const int count = dCollide(ga, gb, limit, contacts, sizeof(dContactGeom));
    if (count <= 0) return 0;

    if (ray) {
        for (int i = 0; i < count; ++i) {
            // The library swaps the sides when it tests the pair the other way round.
            const int triangle = contacts[i].g1 == mesh ? contacts[i].side1 : contacts[i].side2;
            ray->RecordTriangle(triangle);
            ray->ReportTriangle(triangle);
        }
    }

    const Vector3 position = odeconv::ToVector3(contacts[0].pos);
    const Vector3 normal = odeconv::ToVector3(contacts[0].normal);
    NetObject* ownerA = da.owner;
    NetObject* ownerB = db.owner;
    // Each owner is touched once however many contacts there are, and both get the same normal,
    // not reversed for the second.
    if (ownerA) ownerA->Touch(ownerB, position, normal);
    if (ownerB) ownerB->Touch(ownerA, position, normal);
    return count;
}
