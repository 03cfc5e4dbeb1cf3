/*
 * Builds a car in ODE as a chassis body and wheel bodies joined by hinge-2 joints, and moves it by
 * setting the motors of those joints. Build goes in a fixed order: space, chassis body, shapes,
 * total mass, then wheels, because a wheel's sphere goes into the space and its joint needs the
 * chassis body. The wheels in use are the first m_wheelCount slots, and loops over wheels stop
 * there. Whether a wheel is on is not stored: IsAttached reads it from the joint, which
 * DetachWheels empties and ReattachWheels fills again.
 */
#include "world/CarPhysics.h"

#include "app/Log.h"
#include "math/ByteStreamWriter.h"
#include "math/MatrixHelpers.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "world/BoxGeom.h"
#include "world/CollisionCategory.h"
#include "world/GeomData.h"
#include "world/GeomTransform.h"
#include "world/OdeConvert.h"
#include "world/PhysicsWorld.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>

// The transform's child is read for the first shape's world pose.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Both axes are in the chassis's frame; HingeWheel turns them into world directions before ODE
// sees them.
constexpr Vector3 SteeringAxis{0.0f, 1.0f, 0.0f};
constexpr Vector3 SpinAxis{-1.0f, 0.0f, 0.0f};
// The two act together as a spring and damper: stiffness times step length is 0.2 / 0.0009, about
// 222, and damping is 0.8 / 0.0009, about 889. Changing either one alters both.
constexpr float SuspensionErp = 0.2f;
constexpr float SuspensionCfm = 0.0009f;
constexpr float ChassisAngularDamping = 0.1f;

}  // namespace

CarPhysics::CarPhysics() = default;

CarPhysics::~CarPhysics() { Release(); }

bool CarPhysics::Build(const ModelHandle& model, NetObject* owner)
{
    const Model* m = model.Get();
    if (!m) {
        qlog::Line("ERROR: CarPhysics::Build needs a loaded car model");
        return false;
    }
    std::vector<BoundingVolume> wheels;
    for (const SubMeshRecord& sub : m->SubMeshRecords()) wheels.push_back(sub.volume);
    return Build(m->Shapes(), wheels, owner);
}

bool CarPhysics::Build(std::span<const BoundingVolume> shapes, std::span<const BoundingVolume> wheels,
                       NetObject* owner)
{
    // Releasing before the world check means that a failed build leaves an empty car, not the
    // previous one.
    Release();
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world) {
        qlog::Line("ERROR: CarPhysics::Build needs a physics world");
        return false;
    }
    m_space.CreateSimple(world->GetSpace());
    m_chassis.Create();

    dMass total;
    // The sum must start from zero because dMassAdd accumulates into it. Density 1 is enough for
    // each shape, as only the ratios survive the scaling to ChassisMass: boxes of volume 1 and 3
    // end up with 60 and 180 of the 240.
    dMassSetZero(&total);
    for (const BoundingVolume& shape : shapes) {
        dMass mass;
        std::unique_ptr<Geom> geom = AddChassisShape(shape, mass, 1.0f);
        if (!geom) continue;
        Geom* placed = geom.get();
        m_space.Add(*placed);
        placed->SetData(GeomSolid, owner);
        placed->SetCollisionBits(CatChassis, MaskChassis);
        placed->SetBody(&m_chassis);
        // This is the first shape accepted, not the first in the input. The pointer stays good as
        // the vector grows, since the vector moves its owning pointers and not the geoms.
        if (!m_firstShape) m_firstShape = placed;
        m_chassisShapes.insert(m_chassisShapes.begin(), std::move(geom));
        dMassAdd(&total, &mass);
    }

    // Each shape's mass sits at its own centre, so the sum is centred wherever the shapes are;
    // the body turns about its origin and the library refuses a mass off it, so the sum is moved
    // back to the origin (its inertia carried along).
    if (total.mass > 0.0) dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
    if (!RigidBody::ScaleMass(total, ChassisMass)) {
        // A car without a usable shape still needs a body the wheels can hang on.
        qlog::Line("WARNING CarPhysics::Build: the car has no chassis shape; it gets a round chassis");
        // A ball of radius 1 scaled to 240 turns equally easily about every axis, with an inertia
        // of 0.4 * 240 = 96.
        RigidBody::SphereMass(total, 1.0f, 1.0f);
        RigidBody::ScaleMass(total, ChassisMass);
    }
    m_chassis.SetMass(total);
    m_chassis.SetDamping(true, 0.0f, ChassisAngularDamping);

    for (const BoundingVolume& volume : wheels) {
        if (m_wheelCount == MaxWheels) break;
        AddWheel(volume.centre, volume.size[0], WheelMass, owner);
    }
    return true;
}

// Builds the geom outside any space, because Build adds the finished shape itself and a
// transform's child must not be in one. The mass is computed first, so sizes it refuses never
// reach a geom.
std::unique_ptr<Geom> CarPhysics::AddChassisShape(const BoundingVolume& shape, dMass& mass, float density)
{
    std::unique_ptr<Geom> geom;
    if (shape.kind == BoundingVolume::Sphere) {
        const float radius = shape.size[0];
        if (!RigidBody::SphereMass(mass, density, radius)) return nullptr;
        auto sphere = std::make_unique<SphereGeom>();
        if (!sphere->Create(nullptr, radius)) return nullptr;
        geom = std::move(sphere);
    } else if (shape.kind == BoundingVolume::Box) {
        const auto& s = shape.size;
        if (!RigidBody::BoxMass(mass, density, s[0], s[1], s[2])) return nullptr;
        auto box = std::make_unique<BoxGeom>();
        if (!box->Create(nullptr, s[0], s[1], s[2])) return nullptr;
        geom = std::move(box);
    } else {
        return nullptr;
    }
    const Vector3& c = shape.centre;
    // A centred shape needs no wrapper and follows the body directly. A NaN centre fails these
    // comparisons and is caught by the next test.
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) return geom;
    if (!odeconv::IsFinite(c)) {
        qlog::Line("ERROR: CarPhysics: a chassis shape with a centre that is not finite is left out");
        return nullptr;
    }
    // Inside the transform this position is relative to the body. The mass is shifted by the same
    // vector, so that Build's sum weighs the shape where it really sits.
    geom->SetPosition(c);
    dMassTranslate(&mass, c.x, c.y, c.z);
    auto transform = std::make_unique<GeomTransform>();
    if (!transform->Create(nullptr, std::move(geom))) return nullptr;
    return transform;
}

void CarPhysics::AddWheel(const Vector3& position, float radius, float mass, NetObject* owner)
{
    if (m_wheelCount >= MaxWheels) return;
    if (!odeconv::IsFinite(position) || !std::isfinite(radius) || !(radius > 0.0f)) {
        qlog::Line("ERROR: CarPhysics: a wheel without a place or a size is left out");
        return;
    }
    // The slot is taken only after the checks, so a refused wheel leaves no gap: the wheels after
    // it move up one index, which also decides which two count as the front pair.
    const std::size_t index = m_wheelCount++;
    CarWheel& wheel = m_wheels[index];
    wheel.anchor = position;
    wheel.sphere.Create(&m_space, radius);
    wheel.sphere.SetData(GeomSolid, owner);
    wheel.sphere.SetCollisionBits(CatWheel, MaskWheel);

    wheel.body.Create();
    // The body must stand in its place before HingeWheel runs, since the hinge anchor is read from
    // it. The chassis is still at the origin here, so the car-frame position is also the world
    // position.
    wheel.body.SetPosition(position);
    dMass m;
    // The inertia is that of a ball of radius 1 whatever the collision radius is: 0.4 * 80 = 32
    // for the usual wheel mass.
    RigidBody::SphereMass(m, 1.0f, 1.0f);
    RigidBody::ScaleMass(m, mass);
    wheel.body.SetMass(m);
    wheel.sphere.SetBody(&wheel.body);

    // The joint belongs to no joint group, so it lives until Release destroys it or the world
    // goes.
    wheel.joint = dJointCreateHinge2(PhysicsWorld::Instance()->GetWorld(), nullptr);
    HingeWheel(wheel, index);
}

void CarPhysics::HingeWheel(CarWheel& wheel, std::size_t index)
{
    const dJointID j = wheel.joint;
    // Attaching comes first because ODE stores the anchor and axes relative to the attached
    // bodies.
    dJointAttach(j, m_chassis.GetId(), wheel.body.GetId());
    const Vector3 at = wheel.body.GetPosition();
    dJointSetHinge2Anchor(j, at.x, at.y, at.z);
    const Matrix4 r = m_chassis.GetRotation();
    const Vector3 steer = r.RotateVector(SteeringAxis);
    const Vector3 spin = r.RotateVector(SpinAxis);
    const dReal axis1[3] = {steer.x, steer.y, steer.z};
    const dReal axis2[3] = {spin.x, spin.y, spin.z};
    dJointSetHinge2Axes(j, axis1, axis2);
    dJointSetHinge2Param(j, dParamSuspensionERP, SuspensionErp);
    dJointSetHinge2Param(j, dParamSuspensionCFM, SuspensionCfm);
    // A target speed of zero with unlimited force holds the steering angle still until Drive gives
    // the front wheels another speed.
    dJointSetHinge2Param(j, dParamVel, 0.0);
    dJointSetHinge2Param(j, dParamFMax, dInfinity);
    dJointSetHinge2Param(j, dParamVel2, 0.0);
    // Only the front pair steers.
    if (index >= 2) {
        // Equal stops at zero lock the steering axis, so wheels from index 2 on keep pointing
        // straight ahead.
        dJointSetHinge2Param(j, dParamLoStop, 0.0);
        dJointSetHinge2Param(j, dParamHiStop, 0.0);
    }
}

bool CarPhysics::IsAttached(const CarWheel& wheel)
{
    return wheel.joint && (dJointGetBody(wheel.joint, 0) || dJointGetBody(wheel.joint, 1));
}

// Takes the car apart from the wheels inwards, and does nothing harmful when no car is built.
// Geoms go before the space because ODE by default destroys whatever a space still holds, which
// would leave their wrappers with dead ids.
void CarPhysics::Release()
{
    for (std::size_t i = 0; i < m_wheelCount; ++i) {
        CarWheel& wheel = m_wheels[i];
        wheel.sphere.Destroy();
        // A world that has gone took the joints with the bodies (and forgot the bodies).
        if (wheel.joint && wheel.body.GetId()) dJointDestroy(wheel.joint);
        wheel.joint = nullptr;
        wheel.body.Destroy();
        wheel.anchor = ZeroVector;
    }
    // Cleared only after the loop above, which needs the count to find the wheels.
    m_wheelCount = 0;
    m_chassisShapes.clear();
    m_firstShape = nullptr;
    m_chassis.Destroy();
    m_space.Destroy();
    m_steeringTarget = 0.0f;
}

std::size_t CarPhysics::GetGear() const
{
    // The table is asked with the squared speed, which spares a root: a speed of 10 is looked up
    // as 100.
    return m_gears.RowFor(m_chassis.GetLinearVelocity().LengthSquared());
}

// Turns the controls into motor settings: a target speed and the largest force the motor may use
// to reach it. Coasting and braking both aim for zero and differ only in force, 2500 against
// 10000.
void CarPhysics::Drive(std::int32_t mode, std::int32_t steer)
{
    if (m_wheelCount == 0) return;
    const GearRow& row = m_gears.Row(GetGear());
    float velocity = 0.0f;
    float force = CoastForce;
    switch (mode) {
    case Forward: velocity = row.speedLimit; force = row.driveForce; break;
    case Reverse: velocity = -row.speedLimit; force = row.driveForce; break;
    case Brake: force = BrakeForce; break;
    default: break;
    }
    m_steeringTarget = static_cast<float>(std::clamp(steer, -1, 1)) * row.steeringAngle;
    for (std::size_t i = 0; i < m_wheelCount; ++i) {
        // A wheel that has come off has nothing left to drive.
        if (!IsAttached(m_wheels[i])) continue;
        const dJointID j = m_wheels[i].joint;
        dJointSetHinge2Param(j, dParamVel2, velocity);
        dJointSetHinge2Param(j, dParamFMax2, force);
        // The turning speed is proportional to the angle left: with a target of 0.5 and an angle
        // of 0.1 it is 0.4 * 5 = 2 radians per second. The motor keeps that speed until the next
        // call, so Drive has to be called regularly for the wheel to settle on its target.
        if (i < 2) dJointSetHinge2Param(j, dParamVel, (m_steeringTarget - dJointGetHinge2Angle1(j)) * SteeringRate);
    }
}

void CarPhysics::SetPosition(const Vector3& position)
{
    if (!odeconv::IsFinite(position)) {
        qlog::Line("ERROR: CarPhysics::SetPosition refused a position that is not finite");
        return;
    }
    // The offset must be taken before the chassis moves, or it would be zero for the wheels.
    // Wheels that are off are shifted too.
    const Vector3 offset = position - m_chassis.GetPosition();
    m_chassis.SetPosition(position);
    for (std::size_t i = 0; i < m_wheelCount; ++i) {
        RigidBody& body = m_wheels[i].body;
        body.SetPosition(body.GetPosition() + offset);
    }
}

void CarPhysics::SetChassisRotation(const Matrix4& rotation) { m_chassis.SetRotation(rotation); }

void CarPhysics::SetChassisQuaternion(const Quaternion& q)
{
    // Checked by the body; a zero quaternion has no matrix to give.
    if (!m_chassis.SetQuaternion(q)) qlog::Line("ERROR: CarPhysics::SetChassisQuaternion refused the orientation");
}

void CarPhysics::SetRotation(const Matrix4& rotation)
{
    // A refused rotation returns before a wheel is touched, so chassis and wheels stay consistent.
    if (!m_chassis.SetRotation(rotation)) return;
    const Vector3 at = m_chassis.GetPosition();
    for (std::size_t i = 0; i < m_wheelCount; ++i) {
        CarWheel& wheel = m_wheels[i];
        // The place is computed from the anchor and not from where the wheel was, which drops any
        // suspension travel. With an unturned chassis at (10, 0, 0), an anchor of (1, 0, 2) gives
        // (11, 0, 2).
        wheel.body.SetPosition(at + rotation.RotateVector(wheel.anchor));
        wheel.body.SetRotation(rotation);
    }
}

void CarPhysics::SetVelocity(const Vector3& velocity)
{
    if (!odeconv::IsFinite(velocity)) {
        qlog::Line("ERROR: CarPhysics::SetVelocity refused a velocity that is not finite");
        return;
    }
    // Giving all bodies one velocity and no spin leaves no relative motion for the hinges to
    // correct.
    m_chassis.SetLinearVelocity(velocity);
    m_chassis.SetAngularVelocity(ZeroVector);
    for (std::size_t i = 0; i < m_wheelCount; ++i) {
        m_wheels[i].body.SetLinearVelocity(velocity);
        m_wheels[i].body.SetAngularVelocity(ZeroVector);
    }
}

void CarPhysics::GetChassisTransform(Vector3& position, Matrix4& rotation) const
{
    position = m_chassis.GetPosition();
    rotation = m_chassis.GetRotation();
}

void CarPhysics::GetWheelTransform(std::size_t index, Vector3& position, Matrix4& rotation) const
{
    // An index past the wheels in use gives the origin and no rotation, so the outputs are set on
    // every path.
    if (index >= m_wheelCount) {
        position = ZeroVector;
        rotation = IdentityMatrix;
        return;
    }
    position = m_wheels[index].body.GetPosition();
    rotation = m_wheels[index].body.GetRotation();
}

// Refreshes both the matrix and the position that GetChassisShapePosition returns, so call this
// one first. The returned reference is to a member that the next call overwrites.
const Matrix4& CarPhysics::GetChassisShapeMatrix()
{
    m_shapeMatrix = IdentityMatrix;
    m_shapePosition = ZeroVector;
    if (!m_firstShape) return m_shapeMatrix;
    const Matrix4 outer = m_firstShape->GetRotation();
    const Vector3 outerPosition = m_firstShape->GetPosition();
    const auto* transform = dynamic_cast<const GeomTransform*>(m_firstShape);
    const Geom* child = transform ? transform->GetGeom() : nullptr;
    if (!child || !child->GetId()) {
        m_shapeMatrix = outer;
        m_shapePosition = outerPosition;
        return m_shapeMatrix;
    }
    // The transform geom carries the body's pose and its child the offset within it, so the two
    // are multiplied, outer first.
    m_shapeMatrix = outer * child->GetRotation();
    // Resetting the last row and column keeps the result a pure rotation; the translation goes
    // into m_shapePosition.
    m_shapeMatrix._14 = m_shapeMatrix._24 = m_shapeMatrix._34 = 0.0f;
    m_shapeMatrix._41 = m_shapeMatrix._42 = m_shapeMatrix._43 = 0.0f;
    m_shapeMatrix._44 = 1.0f;
    // With an unturned outer pose at (5, 0, 0), a child at (0, 1, 0) ends up at (5, 1, 0).
    m_shapePosition = outer.RotateVector(child->GetPosition()) + outerPosition;
    return m_shapeMatrix;
}

void CarPhysics::DetachWheels(std::size_t n)
{
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world) return;
    // The number is a total counted from wheel 0, not an addition: calling with 2 twice leaves two
    // wheels off, not four.
    const std::size_t count = std::min(n, m_wheelCount);
    for (std::size_t i = 0; i < count; ++i) {
        CarWheel& wheel = m_wheels[i];
        if (!IsAttached(wheel)) continue;
        // The joint is emptied but not destroyed, so ReattachWheels can use it again.
        dJointAttach(wheel.joint, nullptr, nullptr);
        m_space.Remove(wheel.sphere);
        world->GetSpace()->Add(wheel.sphere);
    }
}

void CarPhysics::ReattachWheels()
{
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world || !m_chassis.GetId()) return;
    // This has to come before the hinging, because HingeWheel puts the anchor where the wheel body
    // stands at that moment.
    SetRotation(m_chassis.GetRotation());
    for (std::size_t i = 0; i < m_wheelCount; ++i) {
        CarWheel& wheel = m_wheels[i];
        if (!wheel.joint || IsAttached(wheel)) continue;
        // A geom can be in one space at a time, so it leaves the world's before joining the car's.
        world->GetSpace()->Remove(wheel.sphere);
        m_space.Add(wheel.sphere);
        HingeWheel(wheel, i);
    }
}

std::size_t CarPhysics::GetDetachedWheelCount() const
{
    std::size_t detached = 0;
    for (std::size_t i = 0; i < m_wheelCount; ++i)
        if (!IsAttached(m_wheels[i])) ++detached;
    return detached;
}

void CarPhysics::Write(ByteStreamWriter& writer)
{
    m_chassis.Write(writer);
    // One byte is enough because MaxWheels is 6. A reader needs this count to know how many body
    // records follow.
    writer.WriteUInt8(static_cast<std::uint8_t>(m_wheelCount));
    for (std::size_t i = 0; i < m_wheelCount; ++i) m_wheels[i].body.Write(writer);
}
