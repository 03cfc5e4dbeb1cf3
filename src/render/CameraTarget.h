#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"

// What a chase camera follows: a vehicle, seen through the few things the camera reads of it and
// the one it writes (where the turret aims while the view aims it).
class CameraTarget {
public:
    virtual ~CameraTarget() = default;

    // The chassis body's position and rotation (column-vector form, as the physics hands it).
    virtual Vector3 ChassisPosition() const = 0;
    virtual Matrix4 ChassisRotation() const = 0;
    // Where the turret sits, and the muzzle its shots leave from.
    virtual Vector3 TurretPosition() const = 0;
    virtual Vector3 FiringPosition() const = 0;
    virtual Vector3 AimDirection() const = 0;
    virtual void SetAimDirection(const Vector3& direction) = 0;
    // The vehicle's up vector.
    virtual Vector3 UpVector() const = 0;
    // The index of the race checkpoint the vehicle makes for next.
    virtual int CurrentCheckpoint() const = 0;
};
