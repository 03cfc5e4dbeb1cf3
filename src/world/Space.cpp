/*
 * Wraps one ODE collision space. Both Create methods go through BeginCreate, which drops the old
 * space and finds the parent's id. Membership is kept by the library alone: Add, Remove and
 * Contains ask each geom which space it is in.
 */
#include "world/Space.h"

#include "app/Log.h"
#include "world/Geom.h"
#include "world/OdeLibrary.h"

#include <ode/ode.h>

Space::~Space() { Space::Destroy(); }

void Space::Destroy()
{
    if (!m_space) return;
    dSpaceDestroy(m_space);
    m_space = nullptr;
}

bool Space::BeginCreate(Space* parent, const char* who, dSpaceID& parentId)
{
    OdeLibrary::EnsureInitialised();
    // Comes before the parent check, so a refused parent leaves this wrapper without a space.
    Destroy();
    parentId = nullptr;
    if (parent) {
        if (parent == this || !parent->GetId()) {
            qlog::Printf("ERROR: %s refused a parent space that has not been created\n", who);
            return false;
        }
        parentId = parent->GetId();
    }
    return true;
}

bool Space::CreateSimple(Space* parent)
{
    dSpaceID parentId = nullptr;
    if (!BeginCreate(parent, "Space::CreateSimple", parentId)) return false;
    m_space = dSimpleSpaceCreate(parentId);
    // By default an ODE space destroys its geoms along with itself, which would leave their
    // wrappers with dead ids.
    dSpaceSetCleanup(m_space, 0);
    return true;
}

bool Space::CreateHash(Space* parent)
{
    dSpaceID parentId = nullptr;
    if (!BeginCreate(parent, "Space::CreateHash", parentId)) return false;
    m_space = dHashSpaceCreate(parentId);
    dSpaceSetCleanup(m_space, 0);
    return true;
}

bool Space::Add(Geom& geom)
{
    // The order of the tests matters: a geom's id must be known to exist before the library is
    // asked for its space.
    const char* problem = nullptr;
    if (!m_space)
        problem = "a geom for a space that has not been created";
    else if (!geom.GetId())
        problem = "a wrapper that holds no geom";
    else if (geom.IsInTransform())
        problem = "a geom that is inside a transform";
    else if (dGeomGetSpace(geom.GetId()))
        problem = "a geom that is already in a space";
    if (problem) {
        qlog::Printf("ERROR: Space::Add refused %s\n", problem);
        return false;
    }
    dSpaceAdd(m_space, geom.GetId());
    return true;
}

bool Space::Remove(Geom& geom)
{
    if (!Contains(geom)) {
        qlog::Line("ERROR: Space::Remove refused a geom that is not in this space");
        return false;
    }
    dSpaceRemove(m_space, geom.GetId());
    return true;
}

bool Space::Contains(const Geom& geom) const
{
    return m_space && geom.GetId() && dGeomGetSpace(geom.GetId()) == m_space;
}

int Space::GetGeomCount() const { return m_space ? dSpaceGetNumGeoms(m_space) : 0; }

void Space::GetAABB(Vector3& min, Vector3& max) const
{
    // An empty space has no box, so callers that must tell this from a point at the origin check
    // the count first.
    if (!m_space || dSpaceGetNumGeoms(m_space) == 0) {
        min = max = ZeroVector;
        return;
    }
    dReal aabb[6];
    // In ODE a space is itself a geom, so the cast is valid. The box comes as min and max pairs
    // per axis: x in 0 and 1, y in 2 and 3, z in 4 and 5.
    dGeomGetAABB(reinterpret_cast<dGeomID>(m_space), aabb);
    min = {static_cast<float>(aabb[0]), static_cast<float>(aabb[2]), static_cast<float>(aabb[4])};
    max = {static_cast<float>(aabb[1]), static_cast<float>(aabb[3]), static_cast<float>(aabb[5])};
}
