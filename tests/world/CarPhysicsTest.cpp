/*
 * Builds cars from bounding volumes and compares their ODE bodies, joints and spaces with
 * worked-out numbers. The first fixture uses a small box car in a world with neither floor nor
 * gravity, so what moves in it comes from the calls under test. The second loads a model, sets it
 * on a floor under gravity and drives it frame by frame. Both go the same way: Build makes the
 * chassis and wheels, Drive sets the joint motors, StepFrame lets the solver act on them, and the
 * getters are read afterwards. Drive comes before StepFrame because the motors only take effect in
 * a step.
 */
#include "PhysicsTestSupport.h"

#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "math/MatrixHelpers.h"
#include "render/ModelFile.h"
#include "world/BodyStateSet.h"
#include "world/CarPhysics.h"
#include "world/GeomTransform.h"
#include "world/OdeConvert.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using physics_test::MakeFloor;
using physics_test::RecordingObject;

// The kind is written with its class name because this helper has the same name as the enumerator.
BoundingVolume Box(const Vector3& centre, float x, float y, float z)
{
    BoundingVolume v;
    v.kind = BoundingVolume::Box;
    v.size = {x, y, z};
    v.centre = centre;
    return v;
}

// The radius goes into all three sizes, so the volume reads the same along each axis.
BoundingVolume Sphere(const Vector3& centre, float radius)
{
    BoundingVolume v;
    v.kind = BoundingVolume::Sphere;
    v.size = {radius, radius, radius};
    v.centre = centre;
    return v;
}

// A small car: one box at the origin, wheels at (+-1, -0.5, +-1.5), front pair first.
std::vector<BoundingVolume> FourWheels()
{
    // The order matters: the tests find wheels by index, and expect 0 and 1 to steer and 2 and 3
    // to stay straight.
    return {Sphere({-1, -0.5f, 1.5f}, 0.5f), Sphere({1, -0.5f, 1.5f}, 0.5f), Sphere({-1, -0.5f, -1.5f}, 0.5f),
            Sphere({1, -0.5f, -1.5f}, 0.5f)};
}

// Members are destroyed in reverse order, so the car goes first, while the world that holds its
// bodies and the owner its geoms were given still exist. Keep the car declared last.
class CarPhysicsTest : public ::testing::Test {
protected:
    void BuildSmallCar()
    {
        const std::vector<BoundingVolume> shapes{Box({}, 2.0f, 1.0f, 4.0f)};
        // A failed ASSERT leaves only this helper, not the test that called it; it also needs the
        // helper to return void.
        ASSERT_TRUE(car.Build(shapes, FourWheels(), &owner));
    }

    // Reads the parameter from the ODE joint itself, so the tests see what the solver will use and
    // not a value the car remembers. Parameters ending in 2 belong to the second axis, the wheel's
    // spin; those without belong to the first, the steering.
    double JointParam(std::size_t wheel, int param) const
    {
        return dJointGetHinge2Param(car.GetWheel(wheel).joint, param);
    }

    PhysicsWorld world;
    RecordingObject owner{NetObject::TypeVehicle};
    CarPhysics car;
};

// Rows are chosen by squared speed, which saves a square root. A limit belongs to the row above
// it: 899.9 is still row 0 and 900 (30 squared) is row 1, 2024 is row 1 and 2025 (45 squared) is
// row 2. NAN compares false with any limit and must still end in a row that exists, here the last.
TEST(GearTableTest, RowsFollowTheSquaredSpeed)
{
    const GearTable gears;
    struct Case {
        float speedSquared;
        std::size_t row;
    } cases[] = {{0.0f, 0}, {899.9f, 0}, {900.0f, 1}, {2024.0f, 1}, {2025.0f, 2}, {3600.0f, 3},
                 {8100.0f, 4}, {14400.0f, 4}, {1e9f, 4}, {NAN, 4}};
    for (const Case& c : cases) EXPECT_EQ(gears.RowFor(c.speedSquared), c.row) << c.speedSquared;
    // The angles are radians: 0.43633 is 25 degrees and 0.38397 is 22, so the lock gets smaller as
    // the car gets faster.
    EXPECT_NEAR(gears.Row(0).steeringAngle, 0.43633f, 1e-5);
    EXPECT_NEAR(gears.Row(1).steeringAngle, 0.38397f, 1e-5);
    EXPECT_FLOAT_EQ(gears.Row(4).driveForce, 100.0f);
}

TEST_F(CarPhysicsTest, GearOfTheChassisSpeed)
{
    BuildSmallCar();
    EXPECT_EQ(car.GetGear(), 0u);
    // 30 squared is 900, exactly the lower limit of row 1.
    car.GetChassis().SetLinearVelocity({0, 0, 30});
    EXPECT_EQ(car.GetGear(), 1u);
    // The whole velocity counts, not just the part along the car: straight up at 150 gives 22500,
    // far into row 4.
    car.GetChassis().SetLinearVelocity({0, 150, 0});
    EXPECT_EQ(car.GetGear(), 4u);
}

TEST_F(CarPhysicsTest, DriveModesSetTheSpinMotors)
{
    BuildSmallCar();
    // Braking and coasting are both motors that aim for zero spin; they differ in the force they
    // may use, 10000 against 2500. Mode 7 stands for a value out of range and must act like
    // coasting rather than keep the last motor setting.
    struct Case {
        std::int32_t mode;
        double velocity;
        double force;
    } cases[] = {{CarPhysics::Forward, 30, 10000}, {CarPhysics::Reverse, -30, 10000},
                 {CarPhysics::Brake, 0, 10000}, {CarPhysics::Coast, 0, 2500}, {7, 0, 2500}};
    for (const Case& c : cases) {
        car.Drive(c.mode, 0);
        // All wheels are checked because the drive goes to front and rear alike.
        for (std::size_t i = 0; i < car.GetWheelCount(); ++i) {
            EXPECT_DOUBLE_EQ(JointParam(i, dParamVel2), c.velocity) << "mode " << c.mode << " wheel " << i;
            EXPECT_DOUBLE_EQ(JointParam(i, dParamFMax2), c.force) << "mode " << c.mode << " wheel " << i;
        }
    }
}

TEST_F(CarPhysicsTest, OnlyTheFrontPairSteersTowardsTheTarget)
{
    BuildSmallCar();  // no gravity: the car hangs still while its wheels turn
    car.Drive(CarPhysics::Coast, 1);
    // The car stands still, so gear 0 applies and full lock is 25 degrees.
    EXPECT_NEAR(car.GetSteeringTarget(), 0.43633f, 1e-5);
    // The steering motor starts at five times the angle still to go: from straight ahead that is
    // 0.43633 x 5, about 2.18 radians a second.
    EXPECT_NEAR(JointParam(0, dParamVel), 0.43633 * 5.0, 1e-4);
    EXPECT_NEAR(JointParam(1, dParamVel), 0.43633 * 5.0, 1e-4);
    // Both stops at zero lock the steering axis, which is what keeps the rear wheels straight
    // under load.
    EXPECT_EQ(JointParam(2, dParamLoStop), 0.0);
    EXPECT_EQ(JointParam(2, dParamHiStop), 0.0);

    // 200 steps of 10 ms are two seconds, ample time for the wheels to reach the lock.
    for (int step = 0; step < 200; ++step) {
        car.Drive(CarPhysics::Coast, 1);
        world.StepFrame(10);
    }
    EXPECT_NEAR(dJointGetHinge2Angle1(car.GetWheel(0).joint), 0.43633, 0.02);
    EXPECT_NEAR(dJointGetHinge2Angle1(car.GetWheel(1).joint), 0.43633, 0.02);
    EXPECT_NEAR(dJointGetHinge2Angle1(car.GetWheel(2).joint), 0.0, 0.01);
    EXPECT_NEAR(dJointGetHinge2Angle1(car.GetWheel(3).joint), 0.0, 0.01);

    car.Drive(CarPhysics::Coast, -1);
    // The target changes sign as soon as Drive returns; no step is needed, as the wheels
    // themselves are not looked at here.
    EXPECT_NEAR(car.GetSteeringTarget(), -0.43633f, 1e-5);
}

TEST_F(CarPhysicsTest, SetPositionMovesTheWholeCar)
{
    BuildSmallCar();
    car.SetPosition({50, 80, 0});
    EXPECT_EQ(car.GetChassis().GetPosition(), (Vector3{50, 80, 0}));
    // Chassis position plus anchor: wheel 0 is (50, 80, 0) + (-1, -0.5, 1.5) = (49, 79.5, 1.5). If
    // only the chassis moved, the joints would have to drag the wheels after it.
    const Vector3 expected[] = {{49, 79.5f, 1.5f}, {51, 79.5f, 1.5f}, {49, 79.5f, -1.5f}, {51, 79.5f, -1.5f}};
    for (std::size_t i = 0; i < 4; ++i) {
        Vector3 p;
        Matrix4 r;
        car.GetWheelTransform(i, p, r);
        EXPECT_NEAR(p.x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(p.y, expected[i].y, 1e-5) << i;
        EXPECT_NEAR(p.z, expected[i].z, 1e-5) << i;
    }
}

TEST_F(CarPhysicsTest, SetRotationPutsTheWheelsAtTheirAnchors)
{
    BuildSmallCar();
    car.SetPosition({10, 5, 0});
    // A quarter turn about the y axis. It is applied after the position, so it must leave the car
    // where it was put and swing the wheels round the chassis.
    const Matrix4 quarter = MatrixRotationY(1.5707963f);
    car.SetRotation(quarter);
    for (std::size_t i = 0; i < 4; ++i) {
        Vector3 p;
        Matrix4 r;
        car.GetWheelTransform(i, p, r);
        // Anchors are kept in the chassis's own frame, so they have to be turned before the
        // chassis position is added.
        const Vector3 want = Vector3{10, 5, 0} + quarter.RotateVector(car.GetWheel(i).anchor);
        EXPECT_NEAR((p - want).Length(), 0.0f, 1e-4) << i;
    }
    // The wheels need the same velocity as the chassis, or the hinges would brake the car in the
    // next step. Their spin is expected to be zero.
    car.SetVelocity({0, 0, 8});
    EXPECT_EQ(car.GetChassis().GetLinearVelocity(), (Vector3{0, 0, 8}));
    EXPECT_EQ(car.GetWheel(3).body.GetLinearVelocity(), (Vector3{0, 0, 8}));
    EXPECT_EQ(car.GetWheel(3).body.GetAngularVelocity(), ZeroVector);
}

TEST_F(CarPhysicsTest, StateOfFourWheelsIs261BytesAndReadsBack)
{
    BuildSmallCar();
    car.SetPosition({50, 80, 0});
    ByteStreamWriter writer;
    car.Write(writer);
    // An ASSERT, since the reader below is only worth checking on a record of the right size.
    ASSERT_EQ(writer.Size(), 261u);

    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    BodyStateSet set;
    set.Read(reader);
    ASSERT_TRUE(reader.Ok());
    EXPECT_EQ(set.wheelCount, 4);
    EXPECT_EQ(set.chassis.position, (Vector3{50, 80, 0}));
    // Wheel 3 has its anchor at x = 1, so it is written at 50 + 1 = 51: the record holds world
    // positions.
    EXPECT_NEAR(set.wheels[3].position.x, 51.0f, 1e-5);
    // Nothing left over means that Read took exactly as many bytes as Write produced; anything
    // after the car in a stream depends on that.
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST_F(CarPhysicsTest, DetachedWheelsComeBackOnReattach)
{
    BuildSmallCar();
    // A fixed wheel's sphere lives in the car's own space, a loose one's in the world's top space.
    // The test follows the spheres from one to the other and back.
    Space* top = world.GetSpace();
    // Asking for more wheels than there are takes off those there are: 10 gives 4.
    car.DetachWheels(10);
    EXPECT_EQ(car.GetDetachedWheelCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(top->Contains(car.GetWheel(i).sphere)) << i;
        EXPECT_FALSE(car.GetSpace().Contains(car.GetWheel(i).sphere)) << i;
    }
    car.DetachWheels(2);  // already off: nothing changes
    // Driving with all wheels off must do no harm, although there is no wheel left on a hinge.
    car.Drive(CarPhysics::Forward, 1);
    for (int step = 0; step < 10; ++step) world.StepFrame(25);  // the wheels float off

    car.ReattachWheels();
    EXPECT_EQ(car.GetDetachedWheelCount(), 0u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(top->Contains(car.GetWheel(i).sphere)) << i;
        EXPECT_TRUE(car.GetSpace().Contains(car.GetWheel(i).sphere)) << i;
        // The wheels have drifted, so reattaching has to put them back at their anchors on the
        // chassis as it stands now, not where it stood when they came off.
        const Vector3 want = car.GetChassis().GetPosition() +
                             car.GetChassis().GetRotation().RotateVector(car.GetWheel(i).anchor);
        EXPECT_NEAR((car.GetWheel(i).body.GetPosition() - want).Length(), 0.0f, 1e-4) << i;
    }
    // Hinged again: the car holds together over a few steps.
    for (int step = 0; step < 20; ++step) world.StepFrame(25);
    // The distance does not depend on how the chassis has turned. For the anchor (-1, -0.5, 1.5)
    // it is the square root of 3.5, about 1.87.
    const Vector3 gap = car.GetWheel(0).body.GetPosition() - car.GetChassis().GetPosition();
    EXPECT_NEAR(gap.Length(), car.GetWheel(0).anchor.Length(), 0.05f);

    car.DetachWheels(1);
    EXPECT_EQ(car.GetDetachedWheelCount(), 1u);
}

// ODE takes a body's mass only with its centre at the body's origin, so the sum of the shapes has
// to be shifted there. The total is then scaled to 240 however many shapes there are.
TEST_F(CarPhysicsTest, ChassisMassIsCentredAndScaled)
{
    // Shapes all on one side of the origin: their sum is centred far off it.
    const std::vector<BoundingVolume> shapes{Box({3, 1, 2}, 2, 1, 2), Box({4, 2, 2}, 1, 1, 1),
                                             Sphere({2, 0, 5}, 0.8f)};
    ASSERT_TRUE(car.Build(shapes, FourWheels(), &owner));
    const dMass mass = car.GetChassis().GetMass();
    EXPECT_NEAR(mass.mass, 240.0, 1e-6);
    EXPECT_NEAR(mass.c[0], 0.0, 1e-9);
    EXPECT_NEAR(mass.c[1], 0.0, 1e-9);
    EXPECT_NEAR(mass.c[2], 0.0, 1e-9);
    EXPECT_EQ(car.GetChassisShapeCount(), 3u);
    // Each wheel weighs 80, whatever its radius.
    EXPECT_NEAR(car.GetWheel(0).body.GetMass().mass, 80.0, 1e-6);
    EXPECT_TRUE(car.GetChassis().GetDamping());
    EXPECT_FLOAT_EQ(car.GetChassis().GetAngularDamping(), 0.1f);
    // It simulates without the library complaining.
    world.SetGravity(0, -58.8f, 0);
    for (int step = 0; step < 10; ++step) world.StepFrame(16);
    EXPECT_TRUE(odeconv::IsFinite(car.GetChassis().GetPosition()));
}

TEST_F(CarPhysicsTest, ShapesAndWheelsTheModelCannotMakeAreLeftOut)
{
    BoundingVolume unknown = Box({}, 1, 1, 1);
    unknown.kind = 7;
    const std::vector<BoundingVolume> shapes{unknown, Box({0, 1, 0}, 0, 1, 1), Box({0, 0.5f, 0}, 2, 1, 3)};
    std::vector<BoundingVolume> wheels;
    // Eight good wheels and, put in at index 1, one with a negative radius. Six is the most a car
    // takes.
    for (int i = 0; i < 8; ++i) wheels.push_back(Sphere({float(i), -0.5f, 0}, 0.4f));
    wheels.insert(wheels.begin() + 1, Sphere({0, 0, 0}, -1.0f));
    // Build logs what it leaves out; the capture keeps that from the test's output.
    physics_test::CaptureLog([&] { ASSERT_TRUE(car.Build(shapes, wheels, &owner)); });
    EXPECT_EQ(car.GetChassisShapeCount(), 1u);
    EXPECT_EQ(car.GetWheelCount(), 6u);
    // The bad wheel uses up no index: the wheel after it moves up to 1, so its anchor has x = 1.
    EXPECT_EQ(car.GetWheel(1).anchor, (Vector3{1, -0.5f, 0}));

    // Nothing usable at all still gives a body to hang the wheels on.
    const std::vector<BoundingVolume> none;
    // The same car is built a second time, now without a shape, and still gets the full mass of
    // 240.
    physics_test::CaptureLog([&] { ASSERT_TRUE(car.Build(none, FourWheels(), &owner)); });
    EXPECT_NEAR(car.GetChassis().GetMass().mass, 240.0, 1e-6);
}

TEST_F(CarPhysicsTest, ChassisShapeMatrixIsTheFirstShapesWorldPose)
{
    const std::vector<BoundingVolume> shapes{Box({0, 1, 2}, 2, 1, 2), Box({}, 2, 1, 4)};
    ASSERT_TRUE(car.Build(shapes, FourWheels(), &owner));
    car.SetPosition({5, 0, 0});
    const Matrix4 quarter = MatrixRotationY(1.5707963f);
    car.SetRotation(quarter);
    const Matrix4& m = car.GetChassisShapeMatrix();
    // The first shape's offset turns with the chassis before the position is added. The second
    // shape sits at the origin and must not affect the result.
    const Vector3 want = Vector3{5, 0, 0} + quarter.RotateVector({0, 1, 2});
    EXPECT_NEAR((car.GetChassisShapePosition() - want).Length(), 0.0f, 1e-4);
    // In a quarter turn about y these two elements have opposite signs, so a transposed matrix
    // would fail here.
    EXPECT_NEAR(m._13, quarter._13, 1e-5);
    EXPECT_NEAR(m._31, quarter._31, 1e-5);
    EXPECT_EQ(m._44, 1.0f);

    // A first shape without an offset: the chassis's own pose.
    const std::vector<BoundingVolume> centred{Box({}, 2, 1, 4)};
    ASSERT_TRUE(car.Build(centred, FourWheels(), &owner));
    car.SetPosition({1, 2, 3});
    // The result is dropped: the matrix is asked for before the position is read, in the same
    // order as above.
    car.GetChassisShapeMatrix();
    EXPECT_EQ(car.GetChassisShapePosition(), (Vector3{1, 2, 3}));
}

TEST_F(CarPhysicsTest, ReleaseLeavesNothingInTheWorld)
{
    BuildSmallCar();
    // One body for the chassis and one for each of the four wheels.
    EXPECT_EQ(world.GetBodies().size(), 5u);
    car.Release();
    EXPECT_TRUE(world.GetBodies().empty());
    EXPECT_EQ(car.GetWheelCount(), 0u);
    EXPECT_EQ(dSpaceGetNumGeoms(world.GetSpace()->GetId()), 0);
    car.Drive(CarPhysics::Forward, 1);  // nothing to drive
}

// The generated caddy on a flat floor, driven as a player would.
class CarDrivingTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the test can rely on a loaded
    // model and a built car. The chassis comes from the file's shapes, the wheels from the volumes
    // of its submeshes. The car starts at height 4 and drops onto the floor.
    void SetUp() override
    {
        const auto path = std::filesystem::path(QOR_RUN_DIR) / "data" / "Models" / "caddy.mdl";
        ASSERT_TRUE(file.Load(path.string())) << path;
        std::vector<BoundingVolume> wheels;
        for (const SubMeshRecord& sub : file.SubMeshes()) wheels.push_back(sub.volume);
        world.SetGravity(0, -58.8f, 0);
        floor = MakeFloor(world.GetSpace(), 2000.0f);
        ASSERT_TRUE(car.Build(file.Shapes(), wheels, &owner));
        car.SetPosition({0, 4, 0});
    }

    // Steps at 60 frames a second and drives before each step. The count is cut down to whole
    // frames: 0.1 seconds are 6 steps.
    void Run(std::int32_t mode, std::int32_t steer, float seconds)
    {
        for (int i = 0; i < int(seconds * 60.0f); ++i) {
            car.Drive(mode, steer);
            world.StepFrame(1000.0 / 60.0);
        }
    }

    Vector3 Forward() const { return car.GetChassis().GetRotation().RotateVector(UnitZ); }
    Vector3 Up() const { return car.GetChassis().GetRotation().RotateVector(UnitY); }
    float Speed() const { return car.GetChassis().GetLinearVelocity().Length(); }

    ModelFile file;
    PhysicsWorld world;
    std::unique_ptr<LevelTriMeshGeom> floor;
    RecordingObject owner{NetObject::TypeVehicle};
    // Declared last so that it is destroyed first, before the floor and the world it stands in.
    CarPhysics car;
};

TEST_F(CarDrivingTest, AcceleratesThroughTheGearsSteersRoundAndStopsUpright)
{
    Run(CarPhysics::Coast, 0, 1.0f);  // settles on its wheels
    EXPECT_GT(Up().y, 0.99f);
    EXPECT_LT(Speed(), 1.0f);

    std::size_t highest = 0;
    // Written out instead of calling Run because the gear has to be sampled after every step.
    for (int i = 0; i < 6 * 60; ++i) {
        car.Drive(CarPhysics::Forward, 0);
        world.StepFrame(1000.0 / 60.0);
        highest = std::max(highest, car.GetGear());
    }
    // Gear 2 begins at a squared speed of 2025, so the car has gone at least 45 at some moment.
    EXPECT_GE(highest, 2u);
    EXPECT_GT(Dot(car.GetChassis().GetLinearVelocity(), Forward()), 45.0f) << "it drives forwards";
    EXPECT_GT(car.GetChassis().GetPosition().z, 100.0f);

    // Slowed down for the bend: at full lock and full speed a car rolls over.
    while (Speed() > 25.0f) Run(CarPhysics::Brake, 0, 0.1f);
    const Vector3 before = Forward();
    float lowestUp = 1.0f;
    // Two seconds at full lock, driving below 25 and coasting above it (the coasting wheels hold
    // the caddy back hard), take it more than a quarter round.
    for (int i = 0; i < 20; ++i) {
        Run(Speed() < 25.0f ? CarPhysics::Forward : CarPhysics::Coast, 1, 0.1f);
        lowestUp = std::min(lowestUp, Up().y);
    }
    const Vector3 after = Forward();
    // A negative dot product means an angle of more than 90 degrees between the two directions.
    EXPECT_LT(Dot(before, after), 0.0f) << "it turns more than a quarter round";
    // The sign of the cross product's y tells which way the car turned, which the dot product
    // cannot.
    EXPECT_LT(Cross(before, after).y, 0.0f) << "to the left";
    EXPECT_GT(lowestUp, 0.8f) << "without rolling over";

    Run(CarPhysics::Brake, 0, 6.0f);
    EXPECT_LT(Speed(), 0.5f);
    EXPECT_GT(Up().y, 0.95f);
    // Below 0.5 the squared speed is under 0.25, which is row 0 again.
    EXPECT_EQ(car.GetGear(), 0u);
}

}  // namespace
