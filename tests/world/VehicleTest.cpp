// The vehicle on a real graphics device (its models are drawable ones), in a physics world of its
// own with the entity manager and the particle system.
#include "CarScene.h"

#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "math/MatrixHelpers.h"
#include "app/Application.h"
#include "math/Vector4.h"
#include "platform/gfx/Effect.h"
#include "render/Camera.h"
#include "render/DirectedEmitter.h"
#include "render/Font.h"
#include "render/EmissionParams.h"
#include "render/ParticleSystem.h"
#include "sound/SoundManager.h"
#include "support/StillEntity.h"
#include "world/BoxGeom.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A shot as a vehicle sees it.
class FakeShot : public testsupport::StillEntity, public ShotImpact {
public:
    FakeShot(std::int32_t shooter, float damage, std::int32_t kind = 0)
        : StillEntity(TypeProjectile), m_shooter(shooter), m_damage(damage), m_kind(kind) {}
    std::int32_t GetShooterId() const override { return m_shooter; }
    float GetDamage() const override { return m_damage; }
    // The tests with this shot look at health and scores. Those that measure the push override the
    // force in HardShot.
    float GetPushForce() const override { return 1000.0f; }
    std::int32_t GetKind() const override { return m_kind; }

private:
    std::int32_t m_shooter;
    float m_damage;
    std::int32_t m_kind;
};

// A prop as a vehicle sees it: it stands still.
using FakeProp = testsupport::StillEntity;

// A controller that leaves the car alone and counts its calls. Having one set is what marks a
// vehicle as computer-driven in the damage report test.
class NoDriver : public VehicleController {
public:
    void Update(Vehicle&, float) override { ++updates; }
    void OnContact(Vehicle&, std::int32_t id, const Vector3&, const Vector3&) override { contacts.push_back(id); }
    int updates = 0;
    std::vector<std::int32_t> contacts;
};

// The fixture sets up the world and the entity manager in which the cars live. Sound is left out
// and its member stays null unless a test makes it. Most tests call Touch, UpdateFor and
// SyncPoseFromChassis by hand, so they decide what counts as one step; the crash and push tests
// let the physics report the contacts.
class VehicleTest : public worldtest::CarSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        // After a skip the members below stay null, so a derived SetUp has to test for the skip
        // again before it spawns anything.
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(StartWithModels({"caddy", "buggy", "turret"}));
        m_world = std::make_unique<PhysicsWorld>();
        m_entities = std::make_unique<EntityManager>();
        // The links are static and shared by all vehicles, so what an earlier test set is cleared
        // before the first spawn.
        Vehicle::SetGameLinks({});
    }

    void TearDown() override
    {
        // Links set by a test may refer to its local variables, which are gone by now. They are
        // dropped before the entities go, so that no vehicle can call them on its way out.
        Vehicle::SetGameLinks({});
        // The entities go first: a vehicle that is removed stops its sound channels and frees its
        // bodies, and for that the sound manager and the world must still exist.
        m_entities.reset();
        m_sound.reset();
        m_world.reset();
        CarSceneTest::TearDown();
    }

    // A vehicle made and added as the server does it.
    Vehicle* Spawn(const std::string& model = "")
    {
        Vehicle* v = m_entities->NewVehicle();
        EXPECT_NE(v, nullptr);
        if (!v) return nullptr;
        v->SetModelName(model);
        const std::int32_t id = m_nextId++;
        m_entities->HandleAddEvent(id, v);
        // The car is looked up by id rather than returned directly. If its spawn failed it has
        // gone back to the pool, and the lookup then gives null instead of a released object.
        return static_cast<Vehicle*>(m_entities->GetEntity(id));
    }

    // Car models over the caddy's wheels: "onebox" of one box, "threebox" of the same box cut
    // lengthways into three, so a crash meets all three at once.
    void WriteBoxCars()
    {
        WriteBoxCar("onebox", {modeltest::BoxShape({0, 0, 0}, {5.0f, 3.0f, 13.0f})});
        // Three boxes 5/3 wide, centred at -5/3, 0 and 5/3, fill exactly the width from -2.5 to
        // 2.5 of the single box. The two models differ in the number of shapes and not in outline.
        WriteBoxCar("threebox", {modeltest::BoxShape({-5.0f / 3, 0, 0}, {5.0f / 3, 3.0f, 13.0f}),
                                 modeltest::BoxShape({0, 0, 0}, {5.0f / 3, 3.0f, 13.0f}),
                                 modeltest::BoxShape({5.0f / 3, 0, 0}, {5.0f / 3, 3.0f, 13.0f})});
    }

    void WriteBoxCar(const std::string& name, const std::vector<BoundingVolume>& shapes)
    {
        ModelFile caddy;
        ASSERT_TRUE(caddy.Load((modeltest::kRunData / "Models" / "caddy.mdl").string()));
        modeltest::ModelRecipe recipe;
        recipe.materials = {"none.png"};
        modeltest::AddBox(recipe.main, 0, {0, 0, 0}, {2.5f, 1.5f, 6.5f});
        recipe.shapes = shapes;
        // The wheels keep the caddy's own volumes, so the cars roll on the same wheels and a
        // difference in a crash can come only from the chassis shapes.
        for (const SubMeshRecord& sub : caddy.SubMeshes()) {
            modeltest::SubMeshSpec wheel;
            modeltest::AddBox(wheel.mesh, 0, sub.volume.centre, {0.5f, 1.0f, 1.0f});
            wheel.volume = sub.volume;
            recipe.subMeshes.push_back(wheel);
        }
        WriteModel(name, recipe);
    }

    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<SoundManager> m_sound;
    // Ids start at 1 because a shooter id of 0 stands for nobody, as in the shots that no car
    // fired.
    std::int32_t m_nextId = 1;
};

TEST_F(VehicleTest, SpawnLoadsTheChosenModelOrTheCaddy)
{
    // An empty name and a name without a model both end at the caddy, but the second is also
    // expected in the log.
    struct Case {
        const char* chosen;
        const char* loaded;
    } cases[] = {{"", "caddy"}, {"buggy", "buggy"}, {"no_such_car", "caddy"}};
    for (const Case& c : cases) {
        // The count is taken anew for each car. Emitters of a removed car stay in the particle
        // system until its next update, which this test does not run.
        const std::size_t emittersBefore = m_particles->EmitterCount();
        Vehicle* v = Spawn(c.chosen);
        ASSERT_NE(v, nullptr) << c.chosen;
        EXPECT_EQ(v->GetModelName(), c.loaded);
        EXPECT_EQ(v->GetType(), NetObject::TypeVehicle);
        EXPECT_EQ(v->GetHealth(), 1000);
        EXPECT_EQ(v->GetLives(), 3);
        EXPECT_TRUE(v->IsAlive());
        EXPECT_EQ(v->GetDamageFactor(), 1.0f);
        EXPECT_EQ(v->GetCar().GetWheelCount(), 4u);
        EXPECT_EQ(v->GetReceivedState().wheelCount, 4);
        EXPECT_EQ(v->GetCar().GetChassis().GetPosition(), Vehicle::FirstAppearance);
        EXPECT_EQ(v->GetPosition(), Vehicle::FirstAppearance);
        // Two exhausts of the model, then smoke, two dust and fire.
        EXPECT_EQ(v->GetModelEmitterCount(), 2u);
        EXPECT_EQ(m_particles->EmitterCount(), emittersBefore + 6);
        ASSERT_NE(v->GetDustEmitter(0), nullptr);
        // The dust starts one unit below the anchor of wheel 2, given in the car's own space.
        EXPECT_EQ(v->GetDustEmitter(0)->GetParams()->localOffset,
                  v->GetCar().GetWheel(2).anchor - UnitY);
        EXPECT_EQ(v->GetSmokeEmitter()->GetParams()->localOffset, (Vector3{0, 3, -5}));
        EXPECT_EQ(v->GetFireEmitter()->GetParams()->localOffset, (Vector3{0, 3.2f, 5.5f}));
        m_entities->RemoveEntity(v->GetId());
    }
    EXPECT_NE(LogText().find("no_such_car"), std::string::npos);
}

TEST_F(VehicleTest, AVehicleWhoseModelFailsIsReleasedBeforeItReachesThePhysics)
{
    // The caddy is the fallback for other models, so deleting its file leaves a vehicle with
    // nothing it can load.
    std::filesystem::remove(m_dir.Path() / "data" / "Models" / "caddy.mdl");
    Vehicle* v = m_entities->NewVehicle();
    ASSERT_NE(v, nullptr);
    // Spawn is not used here because it would return null, and the pointer is needed to recognise
    // the pool slot afterwards.
    m_entities->HandleAddEvent(7, v);
    EXPECT_EQ(m_entities->GetEntity(7), nullptr);
    Vehicle* next = m_entities->NewVehicle();  // the pool took it back: its place is free
    EXPECT_EQ(next, v);
    m_entities->Delete(next);
    // A failed spawn must leave no trace: no body, no geom in the space and no emitter that would
    // point at a vehicle back in the pool.
    EXPECT_TRUE(m_world->GetBodies().empty());
    EXPECT_EQ(dSpaceGetNumGeoms(m_world->GetSpace()->GetId()), 0);
    EXPECT_EQ(m_particles->EmitterCount(), 0u);
}

TEST_F(VehicleTest, ImpactDamageTable)
{
    Vehicle* a = Spawn();
    Vehicle* b = Spawn();
    ASSERT_TRUE(a && b);
    // Damage begins where the closing speed passes 25 by a whole point. At 30 a hit on the side
    // costs the full 25 - 30 = -5, while head-on costs only -2. The tail hit at 40 costs -7 of a
    // possible -15. A car 5 units above the other is still hurt, one 6 units above is not.
    struct Case {
        const char* what;
        Vector3 aVelocity, bPosition, bVelocity, contact;
        int damage;
    } cases[] = {
        {"head-on at 30", {0, 0, 15}, {0, 0, 13}, {0, 0, -15}, {0, 0, 6.5f}, -2},
        {"closing at 25.9", {0, 0, 12.95f}, {0, 0, 13}, {0, 0, -12.95f}, {0, 0, 6.5f}, 0},
        {"hit on the side at 30", {0, 0, 0}, {10, 0, 0}, {-30, 0, 0}, {2.5f, 0, 0}, -5},
        {"tail hit at 40", {0, 0, 0}, {0, 0, -13}, {0, 0, 40}, {0, 0, -6.5f}, -7},
        {"6 units above", {0, 0, 15}, {0, -6, 13}, {0, 0, -15}, {0, 0, 6.5f}, 0},
        {"5 units above", {0, 0, 15}, {0, -5, 13}, {0, 0, -15}, {0, 0, 6.5f}, -2},
    };
    for (const Case& c : cases) {
        // The first car faces +z and the second -z, so in the head-on rows their speeds add up: 15
        // + 15 = 30, and 12.95 + 12.95 = 25.9.
        Place(*a, ZeroVector, UnitZ, c.aVelocity);
        Place(*b, c.bPosition, -UnitZ, c.bVelocity);
        // The result is computed for the first car and is zero or negative, ready to be added to
        // its health. Nothing is stepped, so the rows do not affect each other.
        EXPECT_EQ(a->ComputeImpactDamage(*b, c.contact), c.damage) << c.what;
    }
}

// Two cars closing head-on at 30 in empty space, stepped and updated as the game does.
class CrashTest : public VehicleTest, public ::testing::WithParamInterface<std::tuple<double, const char*>> {};

TEST_P(CrashTest, OneCrashDealsTheSameDamageAtAnyFrameRateAndShapeCount)
{
    const auto [frameMs, model] = GetParam();
    WriteBoxCars();
    Vehicle* a = Spawn(model);
    Vehicle* b = Spawn(model);
    ASSERT_TRUE(a && b);
    // A box model that failed to load would silently become the caddy, and the test would pass
    // without trying the shapes it is about.
    ASSERT_EQ(a->GetModelName(), model);
    Place(*a, {0, 0, -20}, UnitZ, {0, 0, 15});
    Place(*b, {0, 0, 20}, -UnitZ, {0, 0, -15});
    // The centres start 40 apart and close at 30 per second. Box cars 13 long meet after (40 - 13)
    // / 30 = 0.9 seconds, so 2500 ms leaves ample time for the crash and what follows it.
    for (double t = 0.0; t < 2500.0; t += frameMs) {
        m_world->StepFrame(frameMs);
        for (Vehicle* v : {a, b}) {
            // The pose is copied from the chassis after the step and before the update, so that
            // the update and GetPosition see where the car is now. UpdateFor also closes the step
            // for counting touches.
            v->SyncPoseFromChassis();
            v->UpdateFor(float(frameMs));
        }
    }
    EXPECT_LT(a->GetPosition().z, b->GetPosition().z) << "they met and did not pass through each other";
    // A head-on crash closing at 30 costs 2 points, as in the damage table. Counting each shape or
    // each step of contact would take more.
    EXPECT_EQ(a->GetHealth(), 998);
    EXPECT_EQ(b->GetHealth(), 998);
}

// Three frame lengths times three models make nine runs, named like onebox_16ms.
INSTANTIATE_TEST_SUITE_P(FramesAndShapes, CrashTest,
                         ::testing::Combine(::testing::Values(10.0, 16.0, 25.0), ::testing::Values("caddy", "onebox", "threebox")),
                         [](const ::testing::TestParamInfo<CrashTest::ParamType>& info) {
                             return std::string(std::get<1>(info.param)) + "_" +
                                    std::to_string(int(std::get<0>(info.param))) + "ms";
                         });

// A heavy thing that does not give way (a prop carried along at 40) ploughs into a car's side
// and stays against it while it pushes the car away: one crash, whatever the frame rate.
class PushTest : public VehicleTest, public ::testing::WithParamInterface<double> {};

TEST_P(PushTest, AContactThatLastsIsOneCrash)
{
    const double frameMs = GetParam();
    Vehicle* car = Spawn();
    ASSERT_TRUE(car);
    // The car faces +x, so the blade that comes along +z meets its flank.
    Place(*car, ZeroVector, UnitX, ZeroVector);

    class Plough : public FakeProp {
    public:
        // The reported velocity is what the car's damage is computed from. The physics does not
        // move the blade, which has no body; the loop below does.
        Vector3 GetVelocity() const override { return {0, 0, 40}; }
    } plough;
    plough.SetPosition({0, 0, -10});
    BoxGeom blade;
    ASSERT_TRUE(blade.Create(m_world->GetSpace(), 20, 10, 4));
    // The geom's data names the plough as its owner, which is how the car learns whose speed it
    // met.
    blade.SetData(GeomSolid, &plough);
    blade.SetCollisionBits(CatProp, MaskProp);
    for (double t = 0.0; t < 600.0; t += frameMs) {
        // The blade moves by its reported speed times the frame time, for example 40 * 0.016 =
        // 0.64 units in a 16 ms frame. Path and speed therefore agree at each frame rate, and 600
        // ms take it 24 units forward.
        plough.SetPosition(plough.GetPosition() + plough.GetVelocity() * float(frameMs * 0.001));
        blade.SetPosition(plough.GetPosition());
        m_world->StepFrame(frameMs);
        car->SyncPoseFromChassis();
        car->UpdateFor(float(frameMs));
    }
    // Closing at 40, the first contact off the middle of the car's flank: (25 - 40) / 1.8, once.
    EXPECT_EQ(car->GetHealth(), 1000 - 8);
}

INSTANTIATE_TEST_SUITE_P(Frames, PushTest, ::testing::Values(10.0, 16.0, 25.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(int(info.param)) + "ms";
                         });

// A shot's push lasts the one step it lands in: the car takes the same knock whatever the
// frame rate.
class ShotPushTest : public VehicleTest, public ::testing::WithParamInterface<double> {
protected:
    static constexpr float Push = 200000.0f;
    // A shot of shooter 0 with a force large enough to measure. No car is credited with its
    // damage, so nothing but the target changes.
    class HardShot : public FakeShot {
    public:
        HardShot(float damage, std::int32_t kind) : FakeShot(0, damage, kind) {}
        float GetPushForce() const override { return Push; }
    };

    // The car's momentum, chassis and wheels together: what a knock gives it, however the
    // hinges share it out.
    static Vector3 Momentum(const Vehicle& car)
    {
        const CarPhysics& physics = car.GetCar();
        Vector3 sum = physics.GetChassis().GetLinearVelocity() * physics.GetChassis().GetMass().mass;
        // The hinges pass part of a knock on to the wheels within the step. The chassis alone
        // would show a share that depends on the step length, while the sum does not.
        for (std::size_t i = 0; i < physics.GetWheelCount(); ++i) {
            const RigidBody& wheel = physics.GetWheel(i).body;
            sum += wheel.GetLinearVelocity() * wheel.GetMass().mass;
        }
        return sum;
    }
};

TEST_P(ShotPushTest, AShotPushesACarTheSameAtAnyStepLength)
{
    const double frameMs = GetParam();
    // The expected momentum is the force held for the fixed reference step. It does not contain
    // the frame length, so a push that simply lasted the whole frame would fail at two of the
    // three lengths or more.
    const float knock = Push * PhysicsWorld::ReferenceStep;
    Vehicle* car = Spawn();
    ASSERT_TRUE(car);
    Place(*car, ZeroVector, UnitZ, ZeroVector);
    m_world->StepFrame(frameMs);
    // The car must be at rest before the shot, or the momentum read afterwards would not be the
    // knock alone.
    ASSERT_NEAR(Length(Momentum(*car)), 0.0f, 1e-3f);

    // A rocket along +x, struck at the chassis.
    HardShot rocket(70.0f, 1);
    // The length of 3 must not matter: the expected momentum is one knock, so the direction has to
    // be normalised.
    rocket.SetDirection({3, 0, 0});
    const Vector3 at = car->GetCar().GetChassis().GetPosition();
    car->Touch(&rocket, at, -UnitX);
    m_world->StepFrame(frameMs);
    EXPECT_EQ(car->GetHealth(), 930);
    Vector3 m = Momentum(*car);
    // The tolerance is one per cent of the knock, room for what damping and the hinge solver take
    // within the step.
    EXPECT_NEAR(m.x, knock, knock * 0.01f) << frameMs;
    EXPECT_NEAR(m.z, 0.0f, knock * 0.01f);

    // A blast pushes away from its centre; one whose centre is the contact hurts without a push.
    HardShot blast(20.0f, 12);
    blast.SetPosition(car->GetCar().GetChassis().GetPosition() + Vector3{0, 0, 5});
    car->SyncPoseFromChassis();
    // The update ends the rocket's step, so that the blasts arrive as new hits in a step of their
    // own.
    car->UpdateFor(float(frameMs));
    // The car still carries the rocket's knock, so the blast is measured as the change from here.
    const Vector3 before = Momentum(*car);
    const Vector3 hit = car->GetCar().GetChassis().GetPosition();
    car->Touch(&blast, hit, UnitZ);
    HardShot onTop(20.0f, 12);
    onTop.SetPosition(hit);
    car->Touch(&onTop, hit, UnitZ);
    m_world->StepFrame(frameMs);
    // Both blasts count in full: 930 - 20 - 20 = 890.
    EXPECT_EQ(car->GetHealth(), 890);
    m = Momentum(*car) - before;
    // The blast is 5 units ahead on +z and pushes towards -z. One knock and not two shows that the
    // blast centred on the contact pushed nothing.
    EXPECT_NEAR(m.z, -knock, knock * 0.01f) << frameMs;
    EXPECT_NEAR(m.x, 0.0f, knock * 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Steps, ShotPushTest, ::testing::Values(10.0, 16.0, 25.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(int(info.param)) + "ms";
                         });

TEST_F(VehicleTest, TouchesOfOneCrashCountOnce)
{
    Vehicle* a = Spawn();
    Vehicle* b = Spawn();
    ASSERT_TRUE(a && b);
    // The car stands across the other's path and is struck in the middle of its side, where the
    // damage is not reduced: 25 - 40 = -15.
    Place(*a, ZeroVector, UnitX, ZeroVector);
    Place(*b, {0, 0, 10}, -UnitZ, {0, 0, -40});
    // Three shapes report the same crash in one step, and again in the next while they touch.
    for (int i = 0; i < 3; ++i) a->Touch(b, {0, 0, 2.5f}, UnitZ);
    EXPECT_EQ(a->GetHealth(), 1000 - 15);
    // What the car loses is credited to the one that hit it, and also only once for the three
    // touches.
    EXPECT_EQ(b->GetDamageDealt(), 15);
    a->UpdateFor(16);
    // The touch falls in the step right after the last one, so it prolongs the old crash instead
    // of starting another.
    a->Touch(b, {0, 0, 2.5f}, UnitZ);
    EXPECT_EQ(a->GetHealth(), 1000 - 15);
    // Apart for a step, then a second crash.
    a->UpdateFor(16);
    // The first update closes the step that had the touch above. This second one is the step
    // without contact that ends the crash.
    a->UpdateFor(16);
    a->Touch(b, {0, 0, 2.5f}, UnitZ);
    EXPECT_EQ(a->GetHealth(), 1000 - 30);
    // A paused frame is no step: the same crash still.
    a->UpdateFor(0);
    // The touch before the pause and this one have no real step between them. If an update of 0 ms
    // counted as a step, pausing while in contact could charge the crash again.
    a->Touch(b, {0, 0, 2.5f}, UnitZ);
    EXPECT_EQ(a->GetHealth(), 1000 - 30);
}

TEST_F(VehicleTest, DeathBelowOneHealthScoresAndRespawns)
{
    Vehicle* a = Spawn();
    Vehicle* b = Spawn();
    ASSERT_TRUE(a && b);
    FakeProp prop;

    // Besides the health, each row fixes who scores. A ram or shot by the other car gives that car
    // a frag. A prop gives the victim a suicide, its own rocket a suicide and a frag less, and a
    // shot of nobody changes no score.
    struct Case {
        const char* what;
        int startHealth;
        std::function<void()> hit;
        bool dies;
        int aFrags, aSuicides, bFrags;
    };
    const Case cases[] = {
        {"rammed to exactly 1", 4, [&] { a->Touch(b, {0, 0, 2.5f}, UnitZ); }, false, 0, 0, 0},
        {"rammed to 0 by a car", 2, [&] { a->Touch(b, {0, 0, 2.5f}, UnitZ); }, true, 0, 0, 1},
        {"hits a prop", 2, [&] { a->Touch(&prop, {0, 0, 2.5f}, UnitZ); }, true, 0, 1, 0},
        {"own rocket", 50, [&] { FakeShot s(a->GetId(), 60); a->Touch(&s, {0, 0, 2}, UnitZ); }, true, -1, 1, 0},
        {"the other's rocket", 50, [&] { FakeShot s(b->GetId(), 60); a->Touch(&s, {0, 0, 2}, UnitZ); }, true, 0, 0, 1},
        {"a shot of nobody", 50, [&] { FakeShot s(0, 60); a->Touch(&s, {0, 0, 2}, UnitZ); }, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Earlier rows may have left the car dead, and a dead car takes no hits, so it is revived
        // before its health is set.
        a->Respawn();
        a->SetHealth(c.startHealth);
        a->SetFrags(0);
        a->SetSuicides(0);
        b->SetFrags(0);
        // Something moving at 28 into the side of a still car: 3 points of damage.
        Place(*a, ZeroVector, UnitX, ZeroVector);
        // The closing speed of 28 costs 25 - 28 = -3. From 4 that leaves exactly 1 and the car
        // lives; from 2 it leaves -1 and the car dies.
        Place(*b, {0, 0, 10}, -UnitZ, {0, 0, -28});
        // ... or the car into a prop at that speed.
        prop.SetPosition({0, 0, 2.5f});
        // The prop cannot move, so in this row the car brings the speed. The row is found by its
        // text, which means that rewording it would leave the car standing and the row failing.
        if (std::strcmp(c.what, "hits a prop") == 0) a->GetCar().SetVelocity({0, 0, 28});
        a->UpdateFor(16);
        // Two updates without a touch end the contact of the previous row. With one, the new ram
        // would count as part of the old crash and do no damage.
        a->UpdateFor(16);  // a fresh crash
        c.hit();
        EXPECT_EQ(!a->IsAlive(), c.dies) << c.what;
        EXPECT_EQ(a->GetFrags(), c.aFrags) << c.what;
        EXPECT_EQ(a->GetSuicides(), c.aSuicides) << c.what;
        EXPECT_EQ(b->GetFrags(), c.bFrags) << c.what;
        if (c.dies) {
            // Death throws the car upwards, which shows as a vertical speed of more than 60 right
            // after the hit.
            EXPECT_GT(a->GetVelocity().y, 60.0f) << c.what << ": the wreck jumps";
        }
    }
    // A dead car takes no more shots and is not killed twice.
    FakeShot s(b->GetId(), 60);
    a->Touch(&s, {0, 0, 2}, UnitZ);
    // The last row left the car dead with no frag for the other, so a count still at 0 shows that
    // shooting the wreck earns nothing.
    EXPECT_EQ(b->GetFrags(), 0);
    a->Respawn();
    EXPECT_EQ(a->GetHealth(), 1000);
    EXPECT_TRUE(a->IsAlive());
}

TEST_F(VehicleTest, ShotsFollowTheDamageAndReflectFactors)
{
    Vehicle* a = Spawn();
    Vehicle* b = Spawn();
    ASSERT_TRUE(a && b);
    // The order of the factors shows in the numbers: 100 * 0.5 = 50 is taken, and a quarter of
    // those 50, 12.5 cut to 12, goes back to the shooter. A quarter of the full 100 would have
    // been 25.
    a->SetDamageFactor(0.5f);
    a->SetReflectFactor(0.25f);
    FakeShot shot(b->GetId(), 100);
    shot.SetPosition({0, 0, -10});
    shot.SetDirection(UnitZ);
    a->Touch(&shot, {50, 80, 0}, UnitZ);
    EXPECT_EQ(a->GetHealth(), 950);
    EXPECT_EQ(b->GetDamageDealt(), 50);
    EXPECT_EQ(b->GetHealth(), 1000 - 12);
    // The same shot object is remembered for the step, so a second shape that reports it changes
    // nothing.
    a->Touch(&shot, {50, 80, 0}, UnitZ);  // the same shot on another shape in the same step
    EXPECT_EQ(a->GetHealth(), 950);

    // Damage past anything health holds never wraps it round to healthy.
    a->UpdateFor(16);
    // Reflection is turned off so that the huge shot does not strike the shooter too, whose damage
    // count is checked next.
    a->SetReflectFactor(0.0f);
    FakeShot huge(b->GetId(), 1e30f);
    a->SetHealth(10);
    a->Touch(&huge, {50, 80, 0}, UnitZ);
    EXPECT_LT(a->GetHealth(), 0);
    // The dealt damage stops at 32767, the largest signed 16-bit value, and further damage leaves
    // it there.
    EXPECT_EQ(b->GetDamageDealt(), 32767);
    b->AddDamageDealt(1000);
    EXPECT_EQ(b->GetDamageDealt(), 32767);
    EXPECT_EQ(a->AddHealth(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
    // One less than the smallest int would wrap round to a large positive health, so the sum has
    // to stop at the bottom.
    EXPECT_EQ(a->AddHealth(-1), std::numeric_limits<int>::min());
    a->SetHealth(990);
    // At the upper end health stops at the full 1000, although 990 + 50 would be 1040.
    EXPECT_EQ(a->AddHealth(50), 1000);
}

TEST(VehicleDamageBandsTest, SoundsAndMessageLevels)
{
    // The rows sit on the edges of the bands: 1 to 19 is low, 25 to 49 medium, 50 and more high.
    // Between them, 20 to 24 gives neither a sound nor a level, so the bands are not contiguous
    // and -1 means nothing to report.
    struct Case {
        int damage;
        const char* sound;
        int level;
    } cases[] = {{0, nullptr, -1},   {1, "misc/LowDamage.wav", 0}, {19, "misc/LowDamage.wav", 0},
                 {20, nullptr, -1},  {22, nullptr, -1},         {24, nullptr, -1},
                 {25, "misc/Meddamage.wav", 1}, {49, "misc/Meddamage.wav", 1}, {50, "misc/HighDamage.wav", 2},
                 {32767, "misc/HighDamage.wav", 2}};
    for (const Case& c : cases) {
        const char* sound = Vehicle::DamageSoundFor(c.damage);
        EXPECT_STREQ(sound ? sound : "", c.sound ? c.sound : "") << c.damage;
        EXPECT_EQ(Vehicle::DamageLevelFor(c.damage), c.level) << c.damage;
    }
}

TEST_F(VehicleTest, DamageDealtGoesToARemoteDriverOnly)
{
    Vehicle* local = Spawn();
    Vehicle* remote = Spawn();
    Vehicle* computer = Spawn();
    ASSERT_TRUE(local && remote && computer);
    NoDriver brain;
    // The controller is what sets the computer's car apart. The remote one is simply neither the
    // local vehicle nor one with a controller.
    computer->SetController(&brain);
    std::vector<std::pair<const Vehicle*, int>> sent;
    Vehicle::GameLinks links;
    links.localVehicle = [&] { return local; };
    links.sendDamage = [&](Vehicle& v, int level) { sent.emplace_back(&v, level); };
    Vehicle::SetGameLinks(links);

    // The damages give the levels 1, none, 2 and 0 in turn, so four rounds lead to three messages,
    // all for the remote car.
    for (int d : {30, 22, 60, 5}) {
        for (Vehicle* v : {local, remote, computer}) {
            v->AddDamageDealt(d);
            v->UpdateFor(16);
            // The update empties the count for all three cars, reported or not, so damage does not
            // pile up into a later and higher band.
            EXPECT_EQ(v->GetDamageDealt(), 0);
        }
    }
    const std::vector<std::pair<const Vehicle*, int>> expected{{remote, 1}, {remote, 2}, {remote, 0}};
    EXPECT_EQ(sent, expected);
    // The controller is asked once per update of its own car: four rounds, four calls.
    EXPECT_EQ(brain.updates, 4);
}

TEST_F(VehicleTest, SmokeAndFireFollowTheHealth)
{
    Vehicle* v = Spawn();
    ASSERT_TRUE(v);
    v->GetCar().SetVelocity(ZeroVector);
    // Smoke starts below 600 and fire below 300, where smoke is left as it was. A car that drops
    // from 650 straight to 250 therefore burns without smoke, while one that passes through 450
    // has both. Repair to 800 stops the two.
    struct Case {
        std::vector<int> healths;
        float smoke, fire;
    } cases[] = {{{1000}, 0, 0}, {{600}, 0, 0}, {{599}, 30, 0}, {{300}, 30, 0},
                 {{650, 250}, 0, 5}, {{650, 450, 250}, 30, 5}, {{450, 800}, 0, 0}};
    for (const Case& c : cases) {
        v->SetHealth(1000);
        // An update at full health turns both emitters off, so a row does not inherit smoke from
        // the one before.
        v->UpdateFor(16);
        for (int h : c.healths) {
            v->SetHealth(h);
            v->UpdateFor(16);
        }
        // An interval of 0 means that the emitter is off.
        EXPECT_EQ(v->GetSmokeEmitter()->GetInterval(), c.smoke) << c.healths.back();
        EXPECT_EQ(v->GetFireEmitter()->GetInterval(), c.fire) << c.healths.back();
    }
    // A still car burns straight up.
    v->SetHealth(100);
    v->UpdateFor(16);
    EXPECT_EQ(v->GetFireEmitter()->GetParams()->localDirection, UnitY);
    EXPECT_EQ(v->GetSmokeEmitter()->GetParams()->localDirection, UnitY);
    // A moving one trails them behind.
    v->GetCar().SetVelocity({0, 0, 20});
    v->UpdateFor(16);
    // The direction is in the car's own space: up and backwards, against its motion along +z.
    EXPECT_EQ(v->GetFireEmitter()->GetParams()->localDirection, (Vector3{0, 1, -1}));
    const Vector3 offset = v->GetFireEmitter()->GetParams()->localOffset;
    // The origin of the flames is spread by up to 1.5 in x and z around (0, 6), so a range is
    // checked there. The height is fixed and can be compared exactly.
    EXPECT_LE(std::fabs(offset.x), 1.5f);
    EXPECT_EQ(offset.y, 3.2f);
    EXPECT_NEAR(offset.z, 6.0f, 1.5f);
}

TEST_F(VehicleTest, DustAndScreechWhileTurningOnTheGround)
{
    // The two samples are copied to the relative data folder from which the sound manager will
    // load them.
    for (const char* sample : {"misc/screech.wav", "Engine/dieselengine.wav"}) {
        std::filesystem::create_directories((std::filesystem::path("data/Sounds") / sample).parent_path());
        std::filesystem::copy_file(modeltest::kRunData / "Sounds" / sample, std::filesystem::path("data/Sounds") / sample);
    }
    // The manager must exist before the spawn, because the engine sound is started there.
    m_sound = std::make_unique<SoundManager>();
    // The loopback output lets the test run on a machine without a sound device.
    ASSERT_TRUE(m_sound->Initialize(44100, platform::audio::Output::Loopback));
    Vehicle* v = Spawn();
    ASSERT_TRUE(v);
    v->SyncPoseFromChassis();
    const int engine = v->GetEngineChannel();
    ASSERT_GE(engine, 0) << "the engine runs from the spawn on";
    EXPECT_NE(m_sound->FindRecord(engine), nullptr);

    v->GetCar().GetChassis().SetAngularVelocity({0, 2, 0});
    // A touch by nothing means contact with the level. UpdateEffects uses this mark up, so it has
    // to be set again before each call that should find the car on the ground.
    v->Touch(nullptr, ZeroVector, UnitY);  // on the level
    v->UpdateEffects();
    EXPECT_TRUE(v->IsScreeching());
    ASSERT_GE(v->GetScreechChannel(), 0);
    const SoundChannel* record = m_sound->FindRecord(v->GetScreechChannel());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->owner, v);
    EXPECT_EQ(v->GetDustEmitter(0)->GetInterval(), 25.0f);
    EXPECT_EQ(v->GetDustEmitter(1)->GetParams()->localDirection, (Vector3{0, 5, -1}));

    const int first = v->GetScreechChannel();
    // The car still turns as fast as before. Only the missing contact stops the screech and the
    // dust.
    v->UpdateEffects();  // no contact with the level since: in the air
    EXPECT_FALSE(v->IsScreeching());
    EXPECT_EQ(m_sound->FindRecord(first), nullptr);
    EXPECT_EQ(v->GetDustEmitter(0)->GetInterval(), 0.0f);

    // Slow turning on the ground raises no dust either.
    v->GetCar().GetChassis().SetAngularVelocity({0, 1.2f, 0});
    v->Touch(nullptr, ZeroVector, UnitY);
    v->UpdateEffects();
    // A turn rate of 1.2 is below what the effects need, while 2 was enough above.
    EXPECT_FALSE(v->IsScreeching());

    // A car that goes stops its screech and lets go of its emitters.
    v->GetCar().GetChassis().SetAngularVelocity({0, 2, 0});
    v->Touch(nullptr, ZeroVector, UnitY);
    v->UpdateEffects();
    const int channel = v->GetScreechChannel();
    ASSERT_NE(m_sound->FindRecord(channel), nullptr);
    m_entities->RemoveEntity(v->GetId());
    EXPECT_EQ(m_sound->FindRecord(channel), nullptr);
    EXPECT_EQ(m_sound->FindRecord(engine), nullptr);
    // The emitters outlive the car for a moment so that the particle system can drop them itself.
    // Until then they must have no owner, since the car may already be reused from the pool.
    for (std::size_t i = 0; i < m_particles->EmitterCount(); ++i)
        EXPECT_EQ(static_cast<DirectedEmitter*>(m_particles->GetEmitter(i))->GetOwner(), nullptr);
    m_particles->Update(16);
    EXPECT_EQ(m_particles->EmitterCount(), 0u);
    // A channel that still had the removed car as its owner would be read here.
    m_sound->Update();  // nothing left that points at the car
}

TEST_F(VehicleTest, DrawingShowsTheShieldAndOtherDriversNamesNearby)
{
    Vehicle* v = Spawn();
    Vehicle* other = Spawn();
    ASSERT_TRUE(v && other);
    Font font("Verdana", 10, Font::kBold);
    font.BuildGlyphTexture(Device());
    font.CreateDrawResources();
    // The name tags are drawn with this global font. It points at a local object and is therefore
    // cleared again before the test leaves that part.
    DefaultFont = &font;
    Camera camera;
    GraphicsDevice& gd = *m_graphics;

    // Sets up who is local and where the eye is, draws the car once and returns the number of draw
    // calls. A name tag shows as calls beyond those of the bare car.
    auto draws = [&](const Vector3& eye, const Vehicle* local) {
        Vehicle::GameLinks links;
        links.localVehicle = [local] { return local; };
        links.findDriver = [](std::int32_t, std::string& name) {
            name = "Player 2";
            return true;
        };
        Vehicle::SetGameLinks(links);
        camera.SetEye(eye);
        const std::uint64_t before = Device()->DrawCount();
        v->Draw();
        return Device()->DrawCount() - before;
    };
    // Without links there is no driver to look up and hence no tag, which makes this count the
    // baseline.
    Vehicle::SetGameLinks({});
    std::uint64_t before = Device()->DrawCount();
    v->Draw();
    const std::uint64_t carOnly = Device()->DrawCount() - before;
    EXPECT_GT(carOnly, 0u);
    EXPECT_GT(draws(Vehicle::FirstAppearance + Vector3{0, 0, 300}, other), carOnly) << "another driver's name nearby";
    // The limit for reading a name lies between 300 and 360 units from the eye.
    EXPECT_EQ(draws(Vehicle::FirstAppearance + Vector3{0, 0, 360}, other), carOnly) << "too far to read";
    EXPECT_EQ(draws(Vehicle::FirstAppearance + Vector3{0, 0, 10}, v), carOnly) << "no tag over one's own car";
    DefaultFont = nullptr;

    // With both shields up the red of the reflecting one wins, so the last two rows expect the
    // same glow.
    struct Case {
        std::uint8_t flags;
        Vector4 glow;
    } cases[] = {{Vehicle::AbsorbingShield, {0.1f, 0.1f, 0.7f, 1.0f}},
                 {Vehicle::ReflectingShield, {0.7f, 0.1f, 0.1f, 1.0f}},
                 {Vehicle::AbsorbingShield | Vehicle::ReflectingShield, {0.7f, 0.1f, 0.1f, 1.0f}}};
    ASSERT_TRUE(gd.GetShieldEffect());
    for (const Case& c : cases) {
        // The colour is wiped first, so a value left by the previous row cannot pass for a new
        // one.
        gd.GetShieldEffect()->SetVector("GlowColor", Vector4(0, 0, 0, 0));
        v->SetShieldFlags(c.flags);
        v->Draw();
        Vector4 glow;
        ASSERT_TRUE(platform::Succeeded(gd.GetShieldEffect()->GetVector("GlowColor", glow)));
        EXPECT_EQ(glow.x, c.glow.x) << int(c.flags);
        EXPECT_EQ(glow.z, c.glow.z) << int(c.flags);
        // The shield is drawn with its own effect, and the default one has to be current again for
        // whatever is drawn next.
        EXPECT_EQ(gd.GetCurrentEffect(), &gd.GetDefaultEffect());
    }
}

TEST_F(VehicleTest, EmittersTheParticleSystemDroppedAreLeftAlone)
{
    Vehicle* v = Spawn();
    ASSERT_TRUE(v);
    // This drops the emitters while the car still refers to them. The getter has to notice and
    // give null.
    m_particles->Clear();
    EXPECT_EQ(v->GetSmokeEmitter(), nullptr);
    v->SetHealth(100);
    // At 100 health the update would light the fire, so it must cope with emitters that are gone.
    // The removal below must do so as well when it lets go of them.
    v->UpdateFor(16);
    m_entities->RemoveEntity(v->GetId());
}

// A record written by one car and read into another.
class VehicleRecordTest : public VehicleTest {
protected:
    void SetUp() override
    {
        VehicleTest::SetUp();
        // The base SetUp may have skipped without making an entity manager, and Spawn would then
        // use a null pointer.
        if (IsSkipped()) return;
        source = Spawn();
        copy = Spawn();
        ASSERT_TRUE(source && copy);
        // The values differ from those of a fresh car (1000 health, 3 lives), and the copy keeps
        // the fresh ones. A test can tell from them whether a record was taken over.
        source->SetHealth(640);
        source->SetLives(2);
        source->SetFrags(-3);
        source->SetShieldFlags(Vehicle::ReflectingShield);
        source->Ammunition() = {5, 0, 7, 0, 0, 0, 0, -1};
        source->Items() = {1, 0, 2, 0, 3};
        // Item ids announced as used travel in the record after the counts, here two of them.
        source->ItemsToSend() = {1, 4};
        Place(*source, {10, 20, 30}, UnitX, {0, 0, 5});
        source->Write(record);
    }

    // Reads bytes into the copy; true when the reader accepted them.
    bool ReadInto(const std::vector<std::uint8_t>& bytes)
    {
        ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        try {
            copy->Read(reader);
        } catch (const std::exception&) {
            return false;
        }
        return reader.Ok();
    }

    Vehicle* source = nullptr;
    Vehicle* copy = nullptr;
    ByteStreamWriter record;
};

TEST_F(VehicleRecordTest, RoundTrip)
{
    // Scores take 10 bytes, the car state 52 + 1 + 4 * 52 = 261 for chassis, wheel count and
    // wheels. Eight ammunition counts and five item counts of two bytes make 26, then come the
    // number of used items and two ids: 300 bytes in all.
    EXPECT_EQ(record.Size(), 4u + 4 + 1 + 1 + 261 + 16 + 10 + 1 + 2);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ReadInto(record.Buffer()));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copy->GetHealth(), 640);
    EXPECT_EQ(copy->GetLives(), 2);
    EXPECT_EQ(copy->GetFrags(), -3);
    EXPECT_EQ(copy->GetShieldFlags(), Vehicle::ReflectingShield);
    EXPECT_EQ(copy->Ammunition(), source->Ammunition());
    EXPECT_EQ(copy->Items(), source->Items());
    // The announced health pack (item 1) started on the copy: its sparkles and its log line.
    EXPECT_NE(copy->GetItemManager().GetItem(ItemHealthPack).emitter, nullptr);
    EXPECT_NE(log.find("Healthpack used."), std::string::npos);
    EXPECT_EQ(copy->GetReceivedState().chassis.position, (Vector3{10, 20, 30}));
    // Reading moves nothing; applying does.
    EXPECT_EQ(copy->GetCar().GetChassis().GetPosition(), Vehicle::FirstAppearance);
    // Read stores what arrived and this call moves the bodies, so the live car can be updated at a
    // moment of its own choosing.
    copy->ApplyNetworkState(*copy);
    EXPECT_EQ(copy->GetCar().GetChassis().GetPosition(), (Vector3{10, 20, 30}));
    EXPECT_EQ(copy->GetVelocity(), (Vector3{0, 0, 5}));
    // The wheels have their own states in the record. If only the chassis were moved, the hinges
    // would be torn apart.
    EXPECT_NEAR((copy->GetCar().GetWheel(3).body.GetPosition() - source->GetCar().GetWheel(3).body.GetPosition()).Length(),
                0.0f, 1e-4);

    // A snapshot's copy taken over by the live one, which releases it.
    Vehicle::SetGameLinks({});
    Vehicle* snapshot = m_entities->NewVehicle();
    ASSERT_NE(snapshot, nullptr);
    // The source is moved after the first record, so the snapshot holds a place the copy cannot
    // already have.
    source->GetCar().SetPosition({-4, 2, 1});
    ByteStreamWriter again;
    source->Write(again);
    ByteStreamReader reader(again.Data(), static_cast<std::uint32_t>(again.Size()));
    snapshot->Read(reader);
    // CopyFrom takes the values over and releases the snapshot, so the pointer must not be used as
    // a car afterwards. The next NewVehicle returning the same address confirms it.
    copy->CopyFrom(*snapshot);
    Vehicle* next = m_entities->NewVehicle();
    EXPECT_EQ(next, snapshot);
    m_entities->Delete(next);
    EXPECT_EQ(copy->GetCar().GetChassis().GetPosition(), (Vector3{-4, 2, 1}));
}

TEST_F(VehicleRecordTest, HostileRecordsAreRefusedWhole)
{
    // Offsets in the record: 10 bytes of scores, the chassis state, the wheel count, four wheels,
    // 26 bytes of counts, the used-item count and the ids.
    const std::size_t wheelCountAt = 10 + 52;
    // Worked out, the wheel count is at byte 62 and the number of used items at 62 + 1 + 208 + 26
    // = 297.
    const std::size_t usedCountAt = wheelCountAt + 1 + 4 * 52 + 26;
    // These two checks guard the offsets. If the layout changes, the test stops here instead of
    // spoiling the wrong bytes and passing for another reason.
    ASSERT_EQ(record.Buffer()[wheelCountAt], 4);
    ASSERT_EQ(record.Buffer()[usedCountAt], 2);
    // Each row breaks one rule: at most the wheels a car has room for, item ids below the five
    // that exist, finite numbers throughout, and exactly as many bytes as the counts promise.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } cases[] = {
        {"seven wheels", [&](auto& b) { b[wheelCountAt] = 7; }},
        {"item 5", [&](auto& b) { b[usedCountAt + 2] = 5; }},
        {"a chassis position that is no number", [&](auto& b) { std::memset(&b[10], 0xFF, 4); }},
        {"an infinite wheel speed", [&](auto& b) {
             const std::uint8_t inf[4] = {0x7F, 0x80, 0, 0};
             // This skips the chassis and the whole first wheel and reaches the last float of the
             // second one. A check that looks only at the chassis or the first wheel would miss
             // it.
             std::memcpy(&b[wheelCountAt + 1 + 52 + 48], inf, 4);
         }},
        {"cut short", [](auto& b) { b.pop_back(); }},
        {"more used items than there are", [&](auto& b) { b[usedCountAt] = 3; }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = record.Buffer();
        c.spoil(bytes);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadInto(bytes)) << c.what;
        testing::internal::GetCapturedStdout();
        // The same copy is used for all rows and must still hold its spawn values after each.
        // Reading therefore has to check the whole record before it stores any of it, or a fault
        // near the end would leave the scores changed.
        EXPECT_EQ(copy->GetHealth(), 1000) << c.what;
        EXPECT_EQ(copy->GetLives(), 3) << c.what;
        EXPECT_EQ(copy->Ammunition()[0], 999) << c.what;  // the gun's rounds at spawn
        EXPECT_EQ(copy->GetReceivedState().chassis.position, ZeroVector) << c.what;
        // The record announces a used health pack, and a refused one must not start it.
        EXPECT_EQ(copy->GetItemManager().GetItem(ItemHealthPack).emitter, nullptr) << c.what;
    }
}

TEST_F(VehicleTest, TeleportLeavesMovingForward)
{
    Vehicle* v = Spawn();
    ASSERT_TRUE(v);
    const Matrix4 r = MatrixRotationY(1.5707963f);
    v->Teleport({100, 20, -40}, r);
    EXPECT_EQ(v->GetCar().GetChassis().GetPosition(), (Vector3{100, 20, -40}));
    const Vector3 velocity = v->GetVelocity();
    // The speed is always 8 along the new forward, the z axis turned by a quarter turn, whatever
    // the car did before.
    EXPECT_NEAR(velocity.Length(), 8.0f, 1e-4);
    EXPECT_NEAR(Dot(velocity, r.RotateVector(UnitZ)), 8.0f, 1e-4);
    // Spin from before the teleport is cleared, or the car would turn away from its new heading.
    EXPECT_EQ(v->GetCar().GetChassis().GetAngularVelocity(), ZeroVector);
}

TEST_F(VehicleTest, UpdateRemoteRevivesACopyWithHealth)
{
    Vehicle* v = Spawn();
    ASSERT_TRUE(v);
    FakeProp prop;
    v->SetHealth(0);
    // Setting the health to 0 alone is not relied on here. The touch by a prop makes the car
    // notice it and die.
    v->Touch(&prop, ZeroVector, UnitY);
    EXPECT_FALSE(v->IsAlive());
    v->UpdateRemoteFor(16);
    // An update without health leaves the copy dead. It comes back once the health has risen,
    // which is how a client learns of a respawn without a message of its own.
    EXPECT_FALSE(v->IsAlive());
    v->SetHealth(500);
    v->UpdateRemoteFor(16);
    EXPECT_TRUE(v->IsAlive());
}

}  // namespace
