#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Serializable.h"
#include "math/Vector3.h"

#include <ode/common.h>
#include <ode/mass.h>

// One rigid body in the current PhysicsWorld, with the game's own sleep rule (auto-disable after
// resting long enough) and damping. Everything handed to the body is checked first: a position,
// velocity or force that is not finite, a zero or non-finite quaternion, a matrix that is no
// rotation, and a mass that is not positive and finite with a positive definite inertia are
// logged and refused (the setter returns false and the body keeps what it had).
//
// The world keeps a pointer to every live body, so a body is neither copied nor moved.
class RigidBody : public Serializable {
public:
    // The body-state record: position, orientation (x, y, z, w), angular velocity, linear
    // velocity, as 13 big-endian 32-bit floats.
    static constexpr std::size_t StateRecordSize = 52;

    RigidBody() = default;
    ~RigidBody() override;

    RigidBody(const RigidBody&) = delete;
    RigidBody& operator=(const RigidBody&) = delete;

    // The body-state record of the body (a body not created writes the origin at rest, so the
    // record keeps its size).
    void Write(ByteStreamWriter& writer) override;

    // A new body in the current world (a body held before is destroyed first): damping off with
    // both coefficients 0, auto-disable off with threshold 0. False (logged) without a world.
    bool Create();
    void Destroy();
    dBodyID GetId() const { return m_body; }

    // A mass whose centre is off the body's origin has the centre moved to the origin with its
    // inertia kept as given (the body turns about its origin).
    bool SetMass(const dMass& mass);
    dMass GetMass() const;
    // Mass builders: refused (false, logged) for sizes or densities that are not positive and
    // finite, or a total mass that is not.
    static bool SphereMass(dMass& out, float density, float radius);
    static bool BoxMass(dMass& out, float density, float lx, float ly, float lz);
    // Scales the mass to the total, keeping its distribution.
    static bool ScaleMass(dMass& mass, float total);

    void SetAutoDisable(bool enabled, float threshold);
    void SetDamping(bool enabled, float linear, float angular);
    void SetGravityMode(bool enabled);
    bool AddForceAtPos(const Vector3& force, const Vector3& position);
    bool AddForce(const Vector3& force);

    void Enable();
    // Velocities to zero, then asleep.
    void Sleep();
    bool IsEnabled() const;

    bool SetPosition(const Vector3& position);
    bool SetQuaternion(const Quaternion& q);
    bool SetRotation(const Matrix4& rotation);
    bool SetRotation(const dReal* rotation);
    bool SetLinearVelocity(const Vector3& velocity);
    bool SetAngularVelocity(const Vector3& velocity);
    // A received state applied whole or not at all: every field is checked before any is set.
    bool SetState(const Vector3& position, const Quaternion& orientation,
                  const Vector3& angularVelocity, const Vector3& linearVelocity);

    Vector3 GetPosition() const;
    Quaternion GetQuaternion() const;
    // The body's rotation rows as the matrix's rows, zero translation, _44 = 1.
    Matrix4 GetRotation() const;
    Vector3 GetLinearVelocity() const;
    Vector3 GetAngularVelocity() const;

    // Once per step before the collision pass: the sleep rule, then damping.
    void StepUpdate(float dt);

    bool GetAutoDisable() const { return m_autoDisable; }
    float GetIdleThreshold() const { return m_idleThreshold; }
    float GetIdleTime() const { return m_idleTime; }
    bool GetDamping() const { return m_damping; }
    float GetLinearDamping() const { return m_linearDamping; }
    float GetAngularDamping() const { return m_angularDamping; }

private:
    friend class PhysicsWorld;
    // The world is going away and takes the physics body with it.
    void ForgetBody() { m_body = nullptr; }

    dBodyID m_body = nullptr;
    bool m_autoDisable = false;
    float m_idleThreshold = 0.0f;
    float m_idleTime = 0.0f;
    bool m_damping = false;
    float m_angularDamping = 0.0f;
    float m_linearDamping = 0.0f;
};
