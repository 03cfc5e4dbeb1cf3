#pragma once

#include "math/Vector3.h"

#include <cstdint>

class Vehicle;

// What a computer driver knows of the car it drives and what it may set on it: the pose and speed,
// the turret (aim and weapon slot, the weapon manager's side of the car) and the race counters.
class AICar {
public:
    virtual ~AICar() = default;
    virtual std::int32_t GetId() const = 0;
    virtual Vector3 GetPosition() const = 0;
    virtual Vector3 GetDirection() const = 0;
    virtual Vector3 GetUp() const = 0;
    virtual Vector3 GetVelocity() const = 0;
    // Where its shots leave the turret.
    virtual Vector3 FiringPosition() const = 0;
    virtual Vector3 AimDirection() const = 0;
    virtual void SetAimDirection(const Vector3& aim) = 0;
    virtual void SetCurrentWeapon(int slot) = 0;
    virtual int GetNextCheckpoint() const = 0;
    // Race milliseconds; 0 while it has not finished.
    virtual float GetFinishTime() const = 0;
};

// A vehicle as its driver sees it.
class VehicleAICar : public AICar {
public:
    explicit VehicleAICar(Vehicle& vehicle) : m_vehicle(vehicle) {}
    std::int32_t GetId() const override;
    Vector3 GetPosition() const override;
    Vector3 GetDirection() const override;
    Vector3 GetUp() const override;
    Vector3 GetVelocity() const override;
    Vector3 FiringPosition() const override;
    Vector3 AimDirection() const override;
    void SetAimDirection(const Vector3& aim) override;
    void SetCurrentWeapon(int slot) override;
    int GetNextCheckpoint() const override;
    float GetFinishTime() const override;

private:
    Vehicle& m_vehicle;
};
