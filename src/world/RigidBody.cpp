/*
 * Wraps one ODE body and checks what goes into it. Create makes the body and enters it in the
 * PhysicsWorld's list, and Destroy undoes both. In between, the setters pass checked values
 * straight to the library, which holds the pose, velocity and mass. Without a body, the calls that
 * would change it do nothing, and the getters give zero or identity values. Only the sleep and
 * damping settings live in the wrapper, and StepUpdate turns them into a sleep or into forces for
 * the coming physics step.
 */
#include "world/RigidBody.h"

#include "app/Log.h"
#include "math/ByteStreamWriter.h"
#include "world/OdeConvert.h"
#include "world/PhysicsWorld.h"

#include <ode/ode.h>

#include <cmath>

namespace {

// Positive and finite: densities, radii, lengths and masses that make a body.
bool IsPositive(float value) { return std::isfinite(value) && value > 0.0f; }

// The library's own mass check without its messages, for a mass centred on the body's origin:
// a positive finite mass and a finite, positive definite inertia.
bool IsValidMass(const dMass& m)
{
    if (!std::isfinite(m.mass) || !(m.mass > 0.0)) return false;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (!std::isfinite(m.I[row * 4 + col])) return false;
        }
    }
    // The library stores the inertia as three rows of four, so row r, column c sits at 4r + c:
    // i[5] is the middle diagonal entry and i[3] is padding. The assignment compiles only while
    // dReal is double.
    const double* i = m.I;
    const double minor1 = i[0];
    const double minor2 = i[0] * i[5] - i[1] * i[4];
    const double minor3 = i[0] * (i[5] * i[10] - i[6] * i[9]) - i[1] * (i[4] * i[10] - i[6] * i[8]) +
                          i[2] * (i[4] * i[9] - i[5] * i[8]);
    // A symmetric matrix is positive definite exactly when all its leading minors are positive.
    // The last one alone is not enough: a diagonal of 2, -3, -4 gives 2, -6 and 24.
    return minor1 > 0.0 && minor2 > 0.0 && minor3 > 0.0;
}

double LengthSquared(const dReal* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

}  // namespace

RigidBody::~RigidBody() { Destroy(); }

bool RigidBody::Create()
{
    // Runs before the world is looked up, so a failed Create leaves no body at all rather than the
    // old one.
    Destroy();
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world) {
        qlog::Line("ERROR: RigidBody::Create needs a physics world");
        return false;
    }
    m_body = dBodyCreate(world->GetWorld());
    world->AddBody(this);
    // Settings given before Create are lost here, so SetDamping and SetAutoDisable belong after
    // it.
    m_damping = false;
    m_linearDamping = 0.0f;
    m_angularDamping = 0.0f;
    m_autoDisable = false;
    m_idleThreshold = 0.0f;
    m_idleTime = 0.0f;
    return true;
}

void RigidBody::Destroy()
{
    // Also covers a body the world has already taken with it: ForgetBody cleared the handle, so
    // the library body is not destroyed twice.
    if (!m_body) return;
    dBodyDestroy(m_body);
    m_body = nullptr;
    if (PhysicsWorld* world = PhysicsWorld::Instance()) world->RemoveBody(this);
}

bool RigidBody::SetMass(const dMass& mass)
{
    if (!m_body) return false;
    // The library wants a body's centre of mass at its origin, so a centred copy is what gets
    // checked and set. The finite test below reads the caller's centre, because the zeros in the
    // copy would hide a bad one.
    dMass centred = mass;
    centred.c[0] = centred.c[1] = centred.c[2] = 0.0;
    if (!std::isfinite(mass.c[0]) || !std::isfinite(mass.c[1]) || !std::isfinite(mass.c[2]) ||
        !IsValidMass(centred)) {
        qlog::Printf("ERROR: RigidBody::SetMass refused mass %g: a mass must be positive and finite with a positive definite inertia\n",
                     static_cast<double>(mass.mass));
        return false;
    }
    dBodySetMass(m_body, &centred);
    return true;
}

dMass RigidBody::GetMass() const
{
    dMass mass;
    dMassSetZero(&mass);
    if (m_body) dBodyGetMass(m_body, &mass);
    return mass;
}

bool RigidBody::SphereMass(dMass& out, float density, float radius)
{
    if (!IsPositive(density) || !IsPositive(radius)) {
        qlog::Printf("ERROR: RigidBody::SphereMass refused density %g and radius %g: both must be positive and finite\n",
                     static_cast<double>(density), static_cast<double>(radius));
        return false;
    }
    // The mass follows from the volume: density 1 and radius 2 give about 33.5.
    dMassSetSphere(&out, density, radius);
    return true;
}

bool RigidBody::BoxMass(dMass& out, float density, float lx, float ly, float lz)
{
    if (!IsPositive(density) || !IsPositive(lx) || !IsPositive(ly) || !IsPositive(lz)) {
        qlog::Printf("ERROR: RigidBody::BoxMass refused density %g and lengths %g %g %g: all must be positive and finite\n",
                     static_cast<double>(density), static_cast<double>(lx),
                     static_cast<double>(ly), static_cast<double>(lz));
        return false;
    }
    // The lengths are full sides, not halves: density 0.5 with sides 2, 1 and 3 gives a mass of 3.
    dMassSetBox(&out, density, lx, ly, lz);
    return true;
}

bool RigidBody::ScaleMass(dMass& mass, float total)
{
    if (!IsPositive(total) || !std::isfinite(mass.mass) || !(mass.mass > 0.0)) {
        qlog::Printf("ERROR: RigidBody::ScaleMass refused to scale mass %g to %g: both must be positive and finite\n",
                     static_cast<double>(mass.mass), static_cast<double>(total));
        return false;
    }
    // Multiplies the inertia by total / mass, which is why a current mass of zero is refused
    // above. Going from 2 to 6 triples every inertia entry.
    dMassAdjust(&mass, total);
    return true;
}

void RigidBody::SetAutoDisable(bool enabled, float threshold)
{
    if (!std::isfinite(threshold)) {
        qlog::Line("ERROR: RigidBody::SetAutoDisable refused a threshold that is not finite");
        return;
    }
    // Starting the count again means that rest from before the call does not count towards the new
    // threshold. With a threshold of zero, a resting body sleeps at the next StepUpdate.
    m_autoDisable = enabled;
    m_idleThreshold = threshold;
    m_idleTime = 0.0f;
}

void RigidBody::SetDamping(bool enabled, float linear, float angular)
{
    if (!std::isfinite(linear) || !std::isfinite(angular)) {
        qlog::Line("ERROR: RigidBody::SetDamping refused a coefficient that is not finite");
        return;
    }
    m_damping = enabled;
    m_linearDamping = linear;
    m_angularDamping = angular;
}

void RigidBody::SetGravityMode(bool enabled)
{
    if (m_body) dBodySetGravityMode(m_body, enabled ? 1 : 0);
}

bool RigidBody::AddForceAtPos(const Vector3& force, const Vector3& position)
{
    if (!m_body) return false;
    if (!odeconv::IsFinite(force) || !odeconv::IsFinite(position)) {
        qlog::Line("ERROR: RigidBody::AddForceAtPos refused a force or position that is not finite");
        return false;
    }
    // Force and position are both in world coordinates, and a force off the centre of mass also
    // adds torque. The library sums forces until its next step, which uses them and clears them.
    dBodyAddForceAtPos(m_body, force.x, force.y, force.z, position.x, position.y, position.z);
    return true;
}

bool RigidBody::AddForce(const Vector3& force)
{
    if (!m_body) return false;
    if (!odeconv::IsFinite(force)) {
        qlog::Line("ERROR: RigidBody::AddForce refused a force that is not finite");
        return false;
    }
    dBodyAddForce(m_body, force.x, force.y, force.z);
    return true;
}

void RigidBody::Enable()
{
    if (m_body) dBodyEnable(m_body);
}

void RigidBody::Sleep()
{
    if (!m_body) return;
    // The velocities are cleared first, since disabling alone would keep them and the body would
    // move off again when enabled.
    dBodySetLinearVel(m_body, 0, 0, 0);
    dBodySetAngularVel(m_body, 0, 0, 0);
    dBodyDisable(m_body);
}

bool RigidBody::IsEnabled() const { return m_body && dBodyIsEnabled(m_body); }

bool RigidBody::SetPosition(const Vector3& p)
{
    if (!m_body) return false;
    if (!odeconv::IsFinite(p)) {
        qlog::Line("ERROR: RigidBody::SetPosition refused a position that is not finite");
        return false;
    }
    dBodySetPosition(m_body, p.x, p.y, p.z);
    return true;
}

bool RigidBody::SetQuaternion(const Quaternion& q)
{
    if (!m_body) return false;
    dQuaternion odeQ;
    if (!odeconv::ToOdeQuaternion(q, odeQ)) {
        qlog::Line("ERROR: RigidBody::SetQuaternion refused a quaternion that is zero or not finite");
        return false;
    }
    dBodySetQuaternion(m_body, odeQ);
    return true;
}

bool RigidBody::SetRotation(const Matrix4& rotation)
{
    dMatrix3 r;
    odeconv::ToOdeRotation(rotation, r);
    // The array picks the dReal overload, which makes the checks for both forms.
    return SetRotation(r);
}

bool RigidBody::SetRotation(const dReal* rotation)
{
    if (!m_body) return false;
    if (!rotation || !odeconv::IsRotation(rotation)) {
        qlog::Line("ERROR: RigidBody::SetRotation refused a matrix that is not a rotation");
        return false;
    }
    dBodySetRotation(m_body, rotation);
    return true;
}

bool RigidBody::SetLinearVelocity(const Vector3& v)
{
    if (!m_body) return false;
    if (!odeconv::IsFinite(v)) {
        qlog::Line("ERROR: RigidBody::SetLinearVelocity refused a velocity that is not finite");
        return false;
    }
    dBodySetLinearVel(m_body, v.x, v.y, v.z);
    return true;
}

bool RigidBody::SetAngularVelocity(const Vector3& v)
{
    if (!m_body) return false;
    if (!odeconv::IsFinite(v)) {
        qlog::Line("ERROR: RigidBody::SetAngularVelocity refused a velocity that is not finite");
        return false;
    }
    dBodySetAngularVel(m_body, v.x, v.y, v.z);
    return true;
}

bool RigidBody::SetState(const Vector3& position, const Quaternion& orientation,
                         const Vector3& angularVelocity, const Vector3& linearVelocity)
{
    if (!m_body) return false;
    dQuaternion odeQ;
    // The quaternion is converted in the last test, so odeQ is filled only when everything else
    // has passed.
    if (!odeconv::IsFinite(position) || !odeconv::IsFinite(angularVelocity) ||
        !odeconv::IsFinite(linearVelocity) || !odeconv::ToOdeQuaternion(orientation, odeQ)) {
        qlog::Line("ERROR: RigidBody::SetState refused a body state that is not finite or has a zero quaternion");
        return false;
    }
    dBodySetPosition(m_body, position.x, position.y, position.z);
    dBodySetQuaternion(m_body, odeQ);
    dBodySetAngularVel(m_body, angularVelocity.x, angularVelocity.y, angularVelocity.z);
    dBodySetLinearVel(m_body, linearVelocity.x, linearVelocity.y, linearVelocity.z);
    return true;
}

Vector3 RigidBody::GetPosition() const
{
    return m_body ? odeconv::ToVector3(dBodyGetPosition(m_body)) : ZeroVector;
}

Quaternion RigidBody::GetQuaternion() const
{
    if (!m_body) return IdentityQuaternion;
    const dReal* q = dBodyGetQuaternion(m_body);
    return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
            static_cast<float>(q[3])};
}

Matrix4 RigidBody::GetRotation() const
{
    return m_body ? odeconv::FromOdeRotation(dBodyGetRotation(m_body)) : IdentityMatrix;
}

Vector3 RigidBody::GetLinearVelocity() const
{
    return m_body ? odeconv::ToVector3(dBodyGetLinearVel(m_body)) : ZeroVector;
}

Vector3 RigidBody::GetAngularVelocity() const
{
    return m_body ? odeconv::ToVector3(dBodyGetAngularVel(m_body)) : ZeroVector;
}

void RigidBody::StepUpdate(float dt)
{
    // A sleeping body gathers no idle time and gets no damping force.
    if (!m_body || !dBodyIsEnabled(m_body)) return;
    // Both pointers look into the body's own storage, so they follow any later change of velocity.
    const dReal* linear = dBodyGetLinearVel(m_body);
    const dReal* angular = dBodyGetAngularVel(m_body);
    if (m_autoDisable) {
        constexpr double restingSpeedSquared = 0.0025;  // speed 0.05
        // Squared speeds are compared to spare a square root: (0.03, 0.03, 0) gives 0.0018 and
        // counts as rest. Both must be low, so a body spinning on the spot stays awake.
        if (LengthSquared(linear) <= restingSpeedSquared &&
            LengthSquared(angular) <= restingSpeedSquared) {
            // Counts in the unit of dt: with a threshold of 1 and steps of 0.25, the body sleeps
            // on the fourth resting step in a row.
            m_idleTime += dt;
            if (m_idleTime >= m_idleThreshold) {
                Sleep();
                m_idleTime = 0.0f;
                return;
            }
        } else {
            // A single step above the limit starts the count again, so only unbroken rest leads to
            // sleep.
            m_idleTime = 0.0f;
        }
    }
    // The test also keeps dt from being a zero divisor.
    if (m_damping && dt > 0.0f) {
        // A coefficient is the share of the velocity taken away per step (scaled by the mass or
        // the inertia), whatever the step length.
        const double l = -static_cast<double>(m_linearDamping) / dt;
        const double a = -static_cast<double>(m_angularDamping) / dt;
        // With mass 1, speed 10, coefficient 0.1 and a step of 0.02, the force is -0.1 / 0.02 * 10
        // = -50. Over that step it takes off 50 * 0.02 = 1, leaving 9; a mass of 2 would lose half
        // as much.
        dBodyAddForce(m_body, l * linear[0], l * linear[1], l * linear[2]);
        dBodyAddTorque(m_body, a * angular[0], a * angular[1], a * angular[2]);
    }
}

void RigidBody::Write(ByteStreamWriter& writer)
{
    // Written field by field as floats, whatever precision the physics library keeps.
    WriteVector3(writer, GetPosition());
    // The order is part of the record and is also the parameter order of SetState: 12 + 16 + 12 +
    // 12 bytes make up StateRecordSize.
    WriteQuaternion(writer, GetQuaternion());
    WriteVector3(writer, GetAngularVelocity());
    WriteVector3(writer, GetLinearVelocity());
}
