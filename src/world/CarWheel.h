#pragma once

#include "math/Vector3.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

#include <ode/common.h>

// One wheel of a car: its collision sphere, its body and the hinge that holds it to the chassis
// (the first axis steers, the second spins the wheel). The anchor is where the wheel sits in the
// car's own frame.
struct CarWheel {
    SphereGeom sphere;
    RigidBody body;
    dJointID joint = nullptr;
    Vector3 anchor;
};
