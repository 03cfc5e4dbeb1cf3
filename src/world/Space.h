#pragma once

#include "math/Vector3.h"

#include <ode/common.h>

class Geom;

// A collision space. Destroying a space never destroys the geoms in it (they leave it and live
// on with their wrappers). The world's top-level space is a hash space; each car has a simple
// space of its own inside it.
class Space {
public:
    Space() = default;
    virtual ~Space();

    Space(const Space&) = delete;
    Space& operator=(const Space&) = delete;

    virtual void Destroy();

    // In the parent (or at the top when null). A second call replaces the space.
    bool CreateSimple(Space* parent);
    bool CreateHash(Space* parent);

    dSpaceID GetId() const { return m_space; }

    // Puts a geom in this space. A geom that is already in a space (this one or another) or
    // inside a transform is logged and refused, as is one without a geom.
    bool Add(Geom& geom);
    // Takes a geom out of this space; refused (logged) when it is not in it.
    bool Remove(Geom& geom);
    bool Contains(const Geom& geom) const;
    int GetGeomCount() const;

    // The box around everything in the space.
    void GetAABB(Vector3& min, Vector3& max) const;

private:
    bool BeginCreate(Space* parent, const char* who, dSpaceID& parentId);

    dSpaceID m_space = nullptr;
};
