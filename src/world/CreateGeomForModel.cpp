/*
 * Turns a model's first collision shape into an ODE geom. The model entry point finds the shape
 * and passes it on to the shape entry point, which copies it out, checks its kind and sizes, and
 * creates a sphere or a box in the physics world's space.
 */
#include "world/CreateGeomForModel.h"

#include "app/Log.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "world/BoxGeom.h"
#include "world/PhysicsWorld.h"
#include "world/SphereGeom.h"

#include <cmath>

namespace {

// Infinity passes the comparison with zero, so the finite test is what keeps it out.
bool IsPositiveSize(float size)
{
    return std::isfinite(size) && size > 0.0f;
}

}  // namespace

std::unique_ptr<Geom> CreateGeomForShape(const BoundingVolume* shape, BoundingVolume& volume)
{
    if (!shape) {
        qlog::Write("<CreateGeomForModel>Model has no bounding volume.\n");
        return nullptr;
    }
    // Copied before the checks below, so the caller has the shape even when no geom comes of it.
    // Without a shape, volume keeps what it held.
    volume = *shape;

    if (!volume.IsKnownKind()) {
        qlog::Write("Unknown Bounding volume.\n");
        return nullptr;
    }
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world) {
        qlog::Write("<CreateGeomForModel>No physics world to put the geom in.\n");
        return nullptr;
    }

    if (volume.kind == BoundingVolume::Sphere) {
        // Only the second value counts: sizes of 0, 2, 0 give a sphere of radius 2.
        const float radius = volume.size[1];
        if (!IsPositiveSize(radius)) {
            qlog::Printf("<CreateGeomForModel>Bounding sphere of radius %g refused.\n",
                         static_cast<double>(radius));
            return nullptr;
        }
        auto sphere = std::make_unique<SphereGeom>();
        if (!sphere->Create(world->GetSpace(), radius)) return nullptr;
        return sphere;
    }

    // Every known kind other than a sphere ends up here, so a further kind would become a box
    // unless it gets its own branch.
    const auto& size = volume.size;
    if (!IsPositiveSize(size[0]) || !IsPositiveSize(size[1]) || !IsPositiveSize(size[2])) {
        qlog::Printf("<CreateGeomForModel>Bounding box of %g x %g x %g refused.\n",
                     static_cast<double>(size[0]), static_cast<double>(size[1]),
                     static_cast<double>(size[2]));
        return nullptr;
    }
    auto box = std::make_unique<BoxGeom>();
    if (!box->Create(world->GetSpace(), size[0], size[1], size[2])) return nullptr;
    return box;
}

std::unique_ptr<Geom> CreateGeomForModel(const ModelHandle* model, BoundingVolume& volume)
{
    const Model* loaded = model ? model->Get() : nullptr;
    if (!loaded) {
        qlog::Write("<CreateGeomForModel>No model to take the bounding volume from.\n");
        return nullptr;
    }
    return CreateGeomForShape(loaded->File().FirstShape(), volume);
}
