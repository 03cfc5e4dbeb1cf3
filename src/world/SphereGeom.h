#pragma once

#include "world/Geom.h"

class SphereGeom : public Geom {
public:
    SphereGeom() = default;

    // A sphere in the space (or in none). A radius that is negative or not finite is logged and
    // refused: the wrapper then holds no geom.
    bool Create(Space* space, float radius);

    float GetRadius() const;
    // A new radius for the sphere held; refused (false, logged) when negative or not finite.
    bool SetRadius(float radius);
};
