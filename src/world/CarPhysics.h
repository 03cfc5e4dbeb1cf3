#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Serializable.h"
#include "math/Vector3.h"
#include "render/ModelFile.h"
#include "world/CarWheel.h"
#include "world/GearTable.h"
#include "world/Geom.h"
#include "world/RigidBody.h"
#include "world/Space.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class ModelHandle;
class NetObject;

// The rigid-body model of one car: a chassis body carrying the car model's collision shapes and
// up to six wheels, each a sphere on its own body hinged to the chassis. The driver's controls
// become the hinges' motor settings through the gear table. The car lives in a space of its own
// inside the world's, so its chassis shapes and attached wheels are never tested against each
// other and the space's box is the whole car's.
//
// The world's bodies and the geoms' user data point into it, so it is neither copied nor moved.
class CarPhysics : public Serializable {
public:
    static constexpr std::size_t MaxWheels = 6;
    static constexpr float ChassisMass = 240.0f;
    static constexpr float WheelMass = 80.0f;
    // The drive modes of Drive.
    enum DriveMode : std::int32_t { Forward = 0, Coast = 1, Reverse = 2, Brake = 3 };
    static constexpr float BrakeForce = 10000.0f;
    static constexpr float CoastForce = 2500.0f;
    // How fast the front wheels close on the steering target: this many times the angle left, per
    // second.
    static constexpr float SteeringRate = 5.0f;

    CarPhysics();
    ~CarPhysics() override;

    CarPhysics(const CarPhysics&) = delete;
    CarPhysics& operator=(const CarPhysics&) = delete;

    // Builds the car at the origin from the model's collision shapes and its sub-meshes (one wheel
    // each, up to six), owned by owner for the contact rule. A car built before is released
    // first. False (logged) without a physics world or a loaded model.
    bool Build(const ModelHandle& model, NetObject* owner);
    // The same from the shapes and the wheels' volumes themselves (centre and radius).
    bool Build(std::span<const BoundingVolume> shapes, std::span<const BoundingVolume> wheels, NetObject* owner);
    void Release();

    // The driver's controls: a drive mode (anything but forward, reverse and brake coasts) and a
    // steering of -1, 0 or 1.
    void Drive(std::int32_t mode, std::int32_t steer);
    // The gear the chassis speed is in.
    std::size_t GetGear() const;

    // Moves the whole car (chassis and every wheel by the same offset), keeping its shape.
    void SetPosition(const Vector3& position);
    // Turns the chassis only.
    void SetChassisRotation(const Matrix4& rotation);
    void SetChassisQuaternion(const Quaternion& q);
    // Turns the chassis and puts every wheel back at its anchor, turned with the chassis.
    void SetRotation(const Matrix4& rotation);
    // Every body moves with the velocity, none spins.
    void SetVelocity(const Vector3& velocity);

    void GetChassisTransform(Vector3& position, Matrix4& rotation) const;
    void GetWheelTransform(std::size_t index, Vector3& position, Matrix4& rotation) const;
    // The world rotation of the first chassis shape (stored with its position, see
    // GetChassisShapePosition). A first shape without an offset sits at the chassis's own pose.
    const Matrix4& GetChassisShapeMatrix();
    const Vector3& GetChassisShapePosition() const { return m_shapePosition; }

    // The first n wheels (at most all) come off: their hinges hold nothing and their spheres
    // leave the car's space for the world's. Wheels already off stay off.
    void DetachWheels(std::size_t n);
    // Every wheel back at its anchor; the ones that were off are hinged to the chassis again.
    void ReattachWheels();
    std::size_t GetDetachedWheelCount() const;

    // The chassis body-state record, the wheel count as one byte, then each wheel's record.
    void Write(ByteStreamWriter& writer) override;

    RigidBody& GetChassis() { return m_chassis; }
    const RigidBody& GetChassis() const { return m_chassis; }
    Space& GetSpace() { return m_space; }
    const Space& GetSpace() const { return m_space; }
    std::size_t GetWheelCount() const { return m_wheelCount; }
    CarWheel& GetWheel(std::size_t index) { return m_wheels[index]; }
    const CarWheel& GetWheel(std::size_t index) const { return m_wheels[index]; }
    float GetSteeringTarget() const { return m_steeringTarget; }
    const GearTable& GetGears() const { return m_gears; }
    std::size_t GetChassisShapeCount() const { return m_chassisShapes.size(); }
    const Geom* GetFirstShape() const { return m_firstShape; }

private:
    // A geom (wrapped in a transform when the shape is off the origin) and its mass with the
    // density; null for a shape of an unknown kind or of sizes no body can have.
    static std::unique_ptr<Geom> AddChassisShape(const BoundingVolume& shape, dMass& mass, float density);
    void AddWheel(const Vector3& position, float radius, float mass, NetObject* owner);
    // Hinges a wheel to the chassis where it now stands, with the car's axes.
    void HingeWheel(CarWheel& wheel, std::size_t index);
    static bool IsAttached(const CarWheel& wheel);

    Space m_space;
    std::array<CarWheel, MaxWheels> m_wheels;
    std::size_t m_wheelCount = 0;
    GearTable m_gears;
    std::vector<std::unique_ptr<Geom>> m_chassisShapes;  // newest first
    RigidBody m_chassis;
    float m_steeringTarget = 0.0f;
    Matrix4 m_shapeMatrix;
    Vector3 m_shapePosition;
    Geom* m_firstShape = nullptr;
};
