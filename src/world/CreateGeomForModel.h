#pragma once

#include "render/ModelFile.h"
#include "world/Geom.h"

#include <memory>

class ModelHandle;

// The collision geom of an entity from its model's bounding volume (the model's first collision
// shape): a sphere of the second size value as radius, or a box of the three size values, in the
// physics world's top-level space, with a fresh GeomData (solid, no owner). The centre is not
// used; the caller places the geom and sets its kind, owner, body and collision bits.
//
// The shape is copied into volume whenever there is one. No geom is made (null, with a logged
// error) without a model, without a physics world, when the model has no shape, for a shape of
// unknown kind, or for a size the geom would take that is not positive and finite.
std::unique_ptr<Geom> CreateGeomForModel(const ModelHandle* model, BoundingVolume& volume);

// The same from a shape directly (null: the model has none).
std::unique_ptr<Geom> CreateGeomForShape(const BoundingVolume* shape, BoundingVolume& volume);
