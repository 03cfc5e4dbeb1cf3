#include "PhysicsTestSupport.h"

#include "app/Timer.h"
#include "math/MatrixHelpers.h"
#include "platform/Clock.h"
#include "world/BoxGeom.h"
#include "world/DebugShapeDrawer.h"
#include "world/GeomTransform.h"
#include "world/RayGeom.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

#include <ode/ode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using physics_test::MakeFloor;
using physics_test::RecordingObject;

namespace {

class PhysicsWorldTest : public ::testing::Test {
protected:
    // A free body of mass 1 (a sphere of radius 0.5) with a sphere geom, at p.
    struct Ball {
        RigidBody body;
        SphereGeom geom;
    };
    std::unique_ptr<Ball> MakeBall(const Vector3& p, float radius = 0.5f,
                                   NetObject* owner = nullptr)
    {
        auto ball = std::make_unique<Ball>();
        EXPECT_TRUE(ball->body.Create());
        dMass mass;
        EXPECT_TRUE(RigidBody::SphereMass(mass, 1.0f, radius));
        EXPECT_TRUE(RigidBody::ScaleMass(mass, 1.0f));
        EXPECT_TRUE(ball->body.SetMass(mass));
        EXPECT_TRUE(ball->body.SetPosition(p));
        EXPECT_TRUE(ball->geom.Create(world->GetSpace(), radius));
        ball->geom.SetData(GeomSolid, owner);
        ball->geom.SetBody(&ball->body);
        return ball;
    }

    std::unique_ptr<PhysicsWorld> world = std::make_unique<PhysicsWorld>();
};

TEST_F(PhysicsWorldTest, WorldsComeAndGoWithTheirSettings)
{
    EXPECT_EQ(PhysicsWorld::Instance(), world.get());
    dVector3 gravity;
    dWorldGetGravity(world->GetWorld(), gravity);
    EXPECT_EQ(gravity[1], 0.0);
    EXPECT_DOUBLE_EQ(dWorldGetCFM(world->GetWorld()), 1e-5);
    EXPECT_EQ(dWorldGetQuickStepNumIterations(world->GetWorld()), 5);
    EXPECT_EQ(dSpaceGetClass(world->GetSpace()->GetId()), dHashSpaceClass);

    // Deleting a world before the bodies and geoms in it leaves their wrappers harmless; a new
    // world starts clean.
    auto ball = MakeBall({0, 0, 0});
    world.reset();
    EXPECT_EQ(PhysicsWorld::Instance(), nullptr);
    EXPECT_EQ(ball->body.GetId(), nullptr);
    EXPECT_FALSE(ball->body.SetPosition({1, 2, 3}));
    world = std::make_unique<PhysicsWorld>();
    ball.reset();
    auto again = MakeBall({0, 0, 0});
    EXPECT_EQ(world->GetBodies().size(), 1u);
    again.reset();
    EXPECT_TRUE(world->GetBodies().empty());
}

TEST_F(PhysicsWorldTest, StepRuleLimitsTheStepAndIgnoresStoppedClocks)
{
    auto ball = MakeBall({0, 0, 0});
    ball->body.SetLinearVelocity({1, 0, 0});
    const auto x = [&] { return dBodyGetPosition(ball->body.GetId())[0]; };

    world->StepFrame(0.0);
    world->StepFrame(-5.0);
    world->StepFrame(std::nan(""));
    EXPECT_EQ(x(), 0.0);

    world->StepFrame(10.0);
    EXPECT_NEAR(x(), 0.010, 1e-9);
    // A long frame simulates one step of 0.025 s, no more.
    world->StepFrame(100.0);
    EXPECT_NEAR(x(), 0.035, 1e-9);
    world->StepFrame(1e300);
    EXPECT_NEAR(x(), 0.060, 1e-9);
}

TEST_F(PhysicsWorldTest, StepReadsTheGameClock)
{
    std::uint32_t now = 1000;
    platform::SetClockSource([&] { return now; });
    auto ball = MakeBall({0, 0, 0});
    ball->body.SetLinearVelocity({1, 0, 0});
    {
        Timer timer;
        timer.SetRunning(true);
        now += 100;
        timer.Update();
        world->Step();
        EXPECT_NEAR(ball->body.GetPosition().x, 0.025f, 1e-6f);
        // A paused game (scale 0): the game clock does not advance, so no step.
        timer.SetScale(0.0);
        now += 16;
        timer.Update();
        world->Step();
        EXPECT_NEAR(ball->body.GetPosition().x, 0.025f, 1e-6f);
    }
    world->Step();  // without a timer nothing happens
    EXPECT_NEAR(ball->body.GetPosition().x, 0.025f, 1e-6f);
    platform::ResetClockSource();
}

TEST_F(PhysicsWorldTest, BoxComesToRestOnTheLevelMeshAndSleeps)
{
    world->SetGravity(0, -58.8f, 0);
    auto floor = MakeFloor(world->GetSpace());
    RigidBody body;
    ASSERT_TRUE(body.Create());
    dMass mass;
    ASSERT_TRUE(RigidBody::BoxMass(mass, 1.0f, 2, 1, 2));
    ASSERT_TRUE(RigidBody::ScaleMass(mass, 50.0f));
    ASSERT_TRUE(body.SetMass(mass));
    ASSERT_TRUE(body.SetPosition({0.3f, 4.0f, -0.2f}));
    Quaternion tilt;
    tilt.SetEulerRotation(0.3f, 0.0f, 0.2f);
    ASSERT_TRUE(body.SetQuaternion(tilt));
    body.SetAutoDisable(true, 0.5f);
    BoxGeom box;
    ASSERT_TRUE(box.Create(world->GetSpace(), 2, 1, 2));
    box.SetBody(&body);

    for (int frame = 0; frame < 400 && body.IsEnabled(); ++frame) world->StepFrame(16.0);

    EXPECT_FALSE(body.IsEnabled()) << "the box never settled";
    EXPECT_NEAR(body.GetPosition().y, 0.5f, 0.05f);
    // Resting flat: its up axis is the world's.
    EXPECT_NEAR(body.GetRotation()._22, 1.0f, 1e-3f);
    EXPECT_EQ(body.GetLinearVelocity(), ZeroVector);
    // One body against the level: joints, but no contact between two bodies.
    body.Enable();
    world->StepFrame(16.0);
    EXPECT_GT(world->GetJointCount(), 0u);
    EXPECT_EQ(world->GetContactCount(), 0u);
}

TEST_F(PhysicsWorldTest, MoreThan24BodyContactsSwitchToTheIterativeStepper)
{
    // Pairs of overlapping balls far apart: one contact each.
    std::vector<std::unique_ptr<Ball>> balls;
    const auto addPair = [&] {
        const float x = static_cast<float>(balls.size()) * 10.0f;
        balls.push_back(MakeBall({x, 0, 0}));
        balls.push_back(MakeBall({x + 0.8f, 0, 0}));
    };
    for (int i = 0; i < 24; ++i) addPair();
    world->StepFrame(16.0);
    EXPECT_EQ(world->GetContactCount(), 24u);
    EXPECT_FALSE(world->LastStepWasQuick());

    for (auto& ball : balls) ball->body.SetLinearVelocity(ZeroVector);
    addPair();
    world->StepFrame(16.0);
    EXPECT_EQ(world->GetContactCount(), 25u);
    EXPECT_TRUE(world->LastStepWasQuick());
}

TEST_F(PhysicsWorldTest, SleepingPairsAreSkippedAndSleepRuleRuns)
{
    RecordingObject a, b;
    auto one = MakeBall({0, 0, 0}, 0.5f, &a);
    auto two = MakeBall({0.8f, 0, 0}, 0.5f, &b);
    one->body.Sleep();
    two->body.Sleep();
    world->StepFrame(16.0);
    EXPECT_EQ(world->GetJointCount(), 0u);
    EXPECT_TRUE(a.contacts.empty());

    // A body resting for exactly its threshold sleeps in that step; moving restarts the count.
    RigidBody body;
    ASSERT_TRUE(body.Create());
    body.SetAutoDisable(true, 0.05f);
    body.SetLinearVelocity({0.04f, 0, 0});
    body.StepUpdate(0.025f);
    EXPECT_TRUE(body.IsEnabled());
    body.SetLinearVelocity({0.2f, 0, 0});
    body.StepUpdate(0.025f);
    EXPECT_EQ(body.GetIdleTime(), 0.0f);
    body.SetLinearVelocity({0.01f, 0, 0});
    body.StepUpdate(0.025f);
    EXPECT_TRUE(body.IsEnabled());
    body.StepUpdate(0.025f);
    EXPECT_FALSE(body.IsEnabled());
    EXPECT_EQ(body.GetLinearVelocity(), ZeroVector);
    EXPECT_EQ(body.GetIdleTime(), 0.0f);
}

TEST_F(PhysicsWorldTest, DampingTakesTheSameShareOfVelocityWhateverTheStep)
{
    for (double frameMs : {10.0, 25.0}) {
        auto ball = MakeBall({0, 0, 0});
        ball->body.SetDamping(true, 0.1f, 0.4f);
        ball->body.SetLinearVelocity({10, 0, 0});
        world->StepFrame(frameMs);
        EXPECT_NEAR(ball->body.GetLinearVelocity().x, 9.0f, 1e-4f) << frameMs << " ms";
    }
}

TEST_F(PhysicsWorldTest, TouchAnswersMayChangeTheWorld)
{
    // The library aborts on any change to a space during its collision pass; the answers come
    // after it, so they may add, move, disable and destroy geoms and bodies.
    RecordingObject owners[3];
    auto floor = MakeFloor(world->GetSpace());
    std::unique_ptr<Ball> balls[3];
    for (int i = 0; i < 3; ++i) balls[i] = MakeBall({i * 5.0f, 0.3f, 0}, 0.5f, &owners[i]);
    std::unique_ptr<SphereGeom> added;
    int answering = -1;
    for (int i = 0; i < 3; ++i) {
        owners[i].onTouch = [&, i](NetObject*) {
            if (answering >= 0) return;
            answering = i;
            added = std::make_unique<SphereGeom>();
            EXPECT_TRUE(added->Create(world->GetSpace(), 1.0f));
            added->SetData(GeomSensor, nullptr);
            balls[i]->body.SetPosition({0, 10, 0});
            balls[(i + 1) % 3]->geom.Disable();
            balls[(i + 2) % 3].reset();
        };
    }

    world->StepFrame(16.0);
    ASSERT_GE(answering, 0);
    const auto& told = owners[answering].contacts;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].other, nullptr);  // the level has no owner
    EXPECT_NEAR(told[0].normal.y, 1.0f, 1e-4f);
    EXPECT_TRUE(world->GetSpace()->Contains(*added));
    EXPECT_GT(balls[answering]->body.GetPosition().y, 9.5f);
    // Found in the same pass, but disabled or destroyed by the earlier answer: not told.
    EXPECT_TRUE(owners[(answering + 1) % 3].contacts.empty());
    EXPECT_TRUE(owners[(answering + 2) % 3].contacts.empty());
}

TEST_F(PhysicsWorldTest, ARayThatStopsAtWhatItMeetsIsToldOnlyOfTheNearest)
{
    // Balls along a ray, made far ones first so the pass is not likely to meet them in order;
    // a sensor box the ray lets by is nearest of all. The ray's owner switches the ray off at
    // its first answer, as a bullet does; the ball it struck still hears of it.
    RecordingObject shooter(NetObject::TypeProjectile), sensorOwner(NetObject::TypeSensor);
    RecordingObject owners[3];
    std::unique_ptr<Ball> balls[3];
    for (int i = 2; i >= 0; --i) balls[i] = MakeBall({0, 0, 10.0f + 10.0f * float(i)}, 1.0f, &owners[i]);
    SphereGeom sensor;
    ASSERT_TRUE(sensor.Create(world->GetSpace(), 1.0f));
    sensor.SetPosition({0, 0, 5});
    sensor.SetData(GeomSensor, &sensorOwner);
    RayGeom ray;
    ASSERT_TRUE(ray.Create(world->GetSpace()));
    ray.Set({0, 0, 0}, {0, 0, 1});
    ray.SetData(GeomSensor, &shooter);
    ray.SetNearestTouchOnly([](const NetObject* other) { return !other || other->GetType() != NetObject::TypeSensor; });
    shooter.onTouch = [&](NetObject*) { ray.Disable(); };

    world->StepFrame(16.0);
    ASSERT_EQ(shooter.contacts.size(), 1u);
    EXPECT_EQ(shooter.contacts[0].other, &owners[0]);
    EXPECT_NEAR(shooter.contacts[0].position.z, 9.0f, 1e-3f);
    ASSERT_EQ(owners[0].contacts.size(), 1u);
    EXPECT_EQ(owners[0].contacts[0].other, &shooter);
    EXPECT_TRUE(owners[1].contacts.empty());
    EXPECT_TRUE(owners[2].contacts.empty());
    EXPECT_TRUE(sensorOwner.contacts.empty());

    // Without the rule every ball along it is told.
    for (auto& o : owners) o.contacts.clear();
    shooter.contacts.clear();
    shooter.onTouch = nullptr;
    ray.SetNearestTouchOnly(nullptr);
    ray.SetCollisionBits(AllCollisionBits, AllCollisionBits);
    world->StepFrame(16.0);
    EXPECT_EQ(shooter.contacts.size(), 4u);
}

class RecordingDrawer : public DebugShapeDrawer {
public:
    struct Shape {
        char kind;
        Matrix4 world;
        Vector3 from, to;
        std::uint32_t colour;
    };
    void BeginShapes() override { ++begins; }
    void DrawUnitSphere(const Matrix4& m, std::uint32_t c) override { shapes.push_back({'s', m, {}, {}, c}); }
    void DrawUnitBox(const Matrix4& m, std::uint32_t c) override { shapes.push_back({'b', m, {}, {}, c}); }
    void DrawLine(const Vector3& f, const Vector3& t, std::uint32_t c) override
    {
        shapes.push_back({'l', {}, f, t, c});
    }
    void EndShapes() override { ++ends; }
    int begins = 0, ends = 0;
    std::vector<Shape> shapes;
};

TEST_F(PhysicsWorldTest, DebugDrawingShowsShapesFarthestFirst)
{
    auto floor = MakeFloor(world->GetSpace());  // not drawn
    auto asleep = MakeBall({0, 0, 10}, 2.0f);
    asleep->body.Sleep();
    Space carSpace;
    ASSERT_TRUE(carSpace.CreateSimple(world->GetSpace()));
    // A box of 2 x 4 x 6 offset by (1, 0, 0) inside a transform turned a quarter about y.
    GeomTransform transform;
    auto child = std::make_unique<BoxGeom>();
    ASSERT_TRUE(child->Create(nullptr, 2, 4, 6));
    child->SetPosition({1, 0, 0});
    ASSERT_TRUE(transform.Create(&carSpace, std::move(child)));
    transform.SetPosition({0, 0, 30});
    Quaternion quarter = QuaternionRotationAxis(UnitY, 1.5707964f);
    ASSERT_TRUE(transform.SetQuaternion(quarter));
    RayGeom ray;
    ASSERT_TRUE(ray.Create(world->GetSpace()));  // longest length: drawn 1000 long
    ray.Set({0, 0, 20}, {0, -2, 0});

    RecordingDrawer drawer;
    world->DebugDraw({0, 0, 0}, false);  // no drawer installed: nothing
    world->SetDebugDrawer(&drawer);
    world->DebugDraw({0, 0, 0}, true);
    EXPECT_EQ(drawer.begins, 1);
    EXPECT_EQ(drawer.ends, 1);
    ASSERT_EQ(drawer.shapes.size(), 3u);

    EXPECT_EQ(drawer.shapes[0].kind, 'b');
    EXPECT_EQ(drawer.shapes[0].colour, 0x8020C420u);
    // The renderer's matrix: each row is a local axis scaled by its length, then the position.
    // A quarter turn about y takes local x to world -z and local z to world +x.
    const Matrix4& m = drawer.shapes[0].world;
    EXPECT_NEAR(m._13, -2.0f, 1e-4f);
    EXPECT_NEAR(m._22, 4.0f, 1e-4f);
    EXPECT_NEAR(m._31, 6.0f, 1e-4f);
    EXPECT_NEAR(m._41, 0.0f, 1e-4f);
    EXPECT_NEAR(m._43, 29.0f, 1e-4f);

    EXPECT_EQ(drawer.shapes[1].kind, 'l');
    EXPECT_EQ(drawer.shapes[1].from, Vector3(0, 0, 20));
    EXPECT_NEAR(drawer.shapes[1].to.y, -1000.0f, 1e-2f);

    EXPECT_EQ(drawer.shapes[2].kind, 's');
    EXPECT_EQ(drawer.shapes[2].colour, 0x80804040u);  // asleep
    EXPECT_NEAR(drawer.shapes[2].world._11, 2.0f, 1e-5f);
    EXPECT_NEAR(drawer.shapes[2].world._43, 10.0f, 1e-5f);
    world->SetDebugDrawer(nullptr);
}

}  // namespace
