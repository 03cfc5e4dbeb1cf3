#pragma once

#include "world/Geom.h"

class BoxGeom : public Geom {
public:
    BoxGeom() = default;

    // A box of the three side lengths in the space (or in none). A length that is negative or not
    // finite is logged and refused: the wrapper then holds no geom.
    bool Create(Space* space, float lx, float ly, float lz);

    Vector3 GetLengths() const;
};
