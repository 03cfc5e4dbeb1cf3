// The five power-ups on a car: using them, their effects frame by frame and how they end.
#include "world/PowerUpScene.h"

#include "input/InputTypes.h"
#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "world/HealthPackSparkleEvent.h"
#include "world/ItemManager.h"
#include "world/ItemRoutines.h"
#include "session/game/Player.h"
#include "world/RemoveWallEvent.h"

#include <cmath>
#include <vector>

namespace {

using powerup_test::FakeShot;

// Drives the power-up items on spawned cars with hand-made clocks, so that each effect can be
// checked at an exact game time. A test puts an item in the car's hand and uses it with Use, which
// on success enters it in the car's list of active items. RunFrame then gives the items in that
// list one frame each and drops the finished ones, and Run repeats this until the list is empty.
// The game time lives in the tests, so each call has to carry on from the time the last one
// reached. Walls and their removal also go through the event queue, which has to be dispatched
// before entities are counted.
class ItemTest : public powerup_test::PowerUpSceneTest {
protected:
    // Runs the car's running items for frames of frameMs from game time start until none runs
    // or the time is up; returns the game time reached.
    double Run(Vehicle& car, double start, float frameMs, double until)
    {
        // The limit is checked before a frame is added, so the time returned can pass it by up to
        // one frame. It keeps an item that does not end from hanging the test.
        double t = start;
        while (!car.ActiveItems().empty() && t < until) {
            t += frameMs;
            RunFrame(car, t, frameMs);
        }
        return t;
    }

    static void RunFrame(Vehicle& car, double t, float frameMs)
    {
        const ItemClock clock{t, frameMs, t};
        // UpdateItem answers true when the item is over. Erasing it moves the next item into slot
        // i, so i advances only when nothing was erased; otherwise that next item would miss its
        // frame.
        for (std::size_t i = 0; i < car.ActiveItems().size();) {
            if (car.GetItemManager().UpdateItem(car.ActiveItems()[i], clock))
                car.ActiveItems().erase(car.ActiveItems().begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }

    static bool Use(Vehicle& car, std::uint8_t item, double t)
    {
        // Whatever the car held before is replaced. The frame time is zero because using an item
        // is a moment, not a frame.
        car.GetItemManager().SetCurrentItem(item);
        return car.GetItemManager().UseItem(ItemClock{t, 0.0f, t});
    }
};

TEST_F(ItemTest, AnItemIsUsedOnlyWhenHeldAndReady)
{
    Vehicle* car = SpawnCar();
    ASSERT_TRUE(car);
    ItemManager& items = car->GetItemManager();
    EXPECT_EQ(items.GetCurrentItem(), ItemManager::NoItem);
    EXPECT_FALSE(items.UseItem(ItemClock{0.0, 0.0f, 0.0}));

    ASSERT_TRUE(Use(*car, ItemHealthPack, 1000.0));
    EXPECT_EQ(items.GetCurrentItem(), ItemManager::NoItem) << "used up";
    EXPECT_EQ(car->ActiveItems(), (std::vector<std::uint8_t>{ItemHealthPack}));
    EXPECT_EQ(car->ItemsToSend(), (std::vector<std::uint8_t>{ItemHealthPack}));

    // A second pack picked up a second later waits for the first one's cool-down of 1500 ms.
    items.SetCurrentItem(ItemHealthPack);
    // Only the first clock value moves here while the third stays 0, so the wait is counted on the
    // first. The pack was used at 1000 with a wait of 1500: 2499 is still too early and 2500 is
    // just enough.
    EXPECT_FALSE(items.UseItem(ItemClock{2000.0, 0.0f, 0.0}));
    EXPECT_EQ(items.GetCurrentItem(), ItemHealthPack) << "the car keeps it";
    EXPECT_FALSE(items.UseItem(ItemClock{2499.0, 0.0f, 0.0}));
    EXPECT_TRUE(items.UseItem(ItemClock{2500.0, 0.0f, 0.0}));
    // No frame has run since the first use, so the first pack is still active when the second one
    // starts.
    EXPECT_EQ(car->ActiveItems().size(), 1u) << "a running item is listed once";

    // Ids that name no item hold nothing.
    items.SetCurrentItem(5);
    EXPECT_EQ(items.GetCurrentItem(), ItemManager::NoItem);
    // True means finished, so a frame loop drops an unknown id from the list instead of carrying
    // it forever.
    EXPECT_TRUE(items.UpdateItem(9, ItemClock{}));
}

TEST_F(ItemTest, TheHealthPackGivesAPointAMillisecondForOneSecond)
{
    Vehicle* car = SpawnCar();
    ASSERT_TRUE(car);
    // In the last case each 16.5 ms frame gives 16 whole points. 61 frames make 1006.5 ms and 976
    // points; the 6.5 ms too many take back 6, which leaves -2000 + 970 = -1030.
    struct Case {
        int start;
        float frameMs;
        int end;
    } cases[] = {
        {400, 16.0f, 1000},                // the 1000 points are clamped
        {-2000, 10.0f, -1000},             // whole frames: exactly 1000
        {-2000, 16.5f, -2000 + 61 * 16 - 6},  // 61 frames of 16, the last overshoot of 6.5 taken back
    };
    double t = 0.0;
    for (const Case& c : cases) {
        car->SetHealth(c.start);
        // The same car serves all cases, so the time jumps well past the 1500 ms cool-down;
        // otherwise the next use would be refused.
        t += 5000.0;
        ASSERT_TRUE(Use(*car, ItemHealthPack, t));
        const double end = Run(*car, t, c.frameMs, t + 5000.0);
        EXPECT_EQ(car->GetHealth(), c.end) << c.start << " at " << c.frameMs;
        // The end falls on a whole frame, hence the slack of two frames.
        EXPECT_LE(end - t, 1000.0 + 2 * c.frameMs) << "it lasts a second";
    }
}

TEST_F(ItemTest, TheHealthPackSparklesCircleTheCarAndForgetItWhenItGoes)
{
    Vehicle* car = SpawnCar();
    ASSERT_TRUE(car);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Use(*car, ItemHealthPack, 0.0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Healthpack used."), std::string::npos);
    DirectedEmitter* sparkle = car->GetItemManager().GetItem(ItemHealthPack).emitter;
    ASSERT_NE(sparkle, nullptr);
    EXPECT_EQ(sparkle->GetOwner(), car);
    EXPECT_EQ(sparkle->GetLifetime(), 1000.0f);

    HealthPackSparkleEvent event(sparkle, *car, 1000.0f);
    EXPECT_TRUE(event.Step(7.0, 16.0f));
    EXPECT_EQ(sparkle->GetParams()->localOffset, HealthPackSparkleEvent::OffsetAt(7.0));
    EXPECT_NEAR(HealthPackSparkleEvent::OffsetAt(7.0).Length(), 3.0f, 1e-5) << "7 % 5 + 1 from the car";
    // Together with the 16 ms of the first step this makes 1016 ms, more than the 1000 the event
    // was given.
    EXPECT_FALSE(event.Step(8.0, 1000.0f)) << "the time is up";

    // The car goes while the sparkles still run: the event finds it gone and stops.
    HealthPackSparkleEvent late(sparkle, *car, 1000.0f);
    const std::int32_t id = car->GetId();
    m_entities->RemoveEntity(id);
    EXPECT_FALSE(late.Step(9.0, 16.0f));
    // Another car built where the first was, under the same id, is not mistaken for it.
    Vehicle* other = m_entities->NewVehicle();
    ASSERT_TRUE(other);
    // Looking up the id alone would now find a car, so the event needs more than the id to know
    // its own.
    m_entities->HandleAddEvent(id, other);
    EXPECT_FALSE(late.Step(10.0, 16.0f));
}

// The nitro lasts 1500 ms, which holds five beats of 300 ms. Frames of 700 ms reach only 700, 1400
// and 2100 before it ends, so they give three shoves and the missed beats are not made up.
TEST_F(ItemTest, NitroShovesEvery300MsAtAnyFrameRate)
{
    struct Case {
        float frameMs;
        int pushes;
    } cases[] = {{10.0f, 5}, {25.0f, 5}, {100.0f, 5}, {700.0f, 3}};
    float firstGain = -1.0f;
    for (const Case& c : cases) {
        Vehicle* car = SpawnCar({0, 10, 0}, UnitX);
        ASSERT_TRUE(car);
        // The count also serves as the index of the first emitter the nitro adds.
        const std::size_t before = m_particles->EmitterCount();
        ASSERT_TRUE(Use(*car, ItemNitro, 0.0));
        // A spark emitter at each of the car's exhausts, for as long as the nitro lasts.
        ASSERT_EQ(m_particles->EmitterCount(), before + car->GetModel()->Get()->Emitters().size());
        EXPECT_EQ(m_particles->GetEmitter(before)->GetLifetime(), 1500.0f);

        int pushes = 0;
        double t = 0.0;
        while (!car->ActiveItems().empty() && t < 5000.0) {
            // RunFrame does not step the physics world, so a change of speed across it comes from
            // the item alone.
            const float speedBefore = car->GetCar().GetChassis().GetLinearVelocity().x;
            t += c.frameMs;
            RunFrame(*car, t, c.frameMs);
            const float gain = car->GetCar().GetChassis().GetLinearVelocity().x - speedBefore;
            if (gain > 0.0f) {
                ++pushes;
                // The first gain is kept across all cases, so later shoves are compared between
                // frame rates and not just within one.
                if (firstGain < 0.0f) firstGain = gain;
                EXPECT_NEAR(gain, firstGain, 1e-3f) << "the same shove at " << c.frameMs << " ms";
                // The shove has to come within one frame before a beat. With 10 ms frames 290 and
                // 300 pass, while 310 is measured against 600 and fails. The small subtraction
                // keeps a time right on a beat from being rounded up to the next one.
                EXPECT_NEAR(t, 300.0 * std::ceil(t / 300.0 - 1e-9), c.frameMs) << "on the 300 ms beat";
            }
        }
        EXPECT_EQ(pushes, c.pushes) << "at most one a frame, " << c.frameMs << " ms frames";
        m_entities->RemoveEntity(car->GetId());
    }
    // The gain in speed is force times a fixed step over mass; the length of the frame has no part
    // in it.
    EXPECT_NEAR(firstGain, NitroForce * NitroReferenceStep / CarPhysics::ChassisMass, 1e-2f);
}

TEST_F(ItemTest, TheAbsorbingShieldHalvesShotsAndTheReflectingOneHitsBack)
{
    Vehicle* car = SpawnCar();
    Vehicle* shooter = SpawnCar({30, 0, 0});
    ASSERT_TRUE(car && shooter);
    FakeShot shot(shooter->GetId(), 100.0f, 0.0f);
    shot.SetPosition({0, 0, -5});

    ASSERT_TRUE(Use(*car, ItemAbsorbingShield, 0.0));
    ASSERT_TRUE(Use(*car, ItemReflectingShield, 0.0));
    // The flags are read straight after use, the two factors only once a frame has run.
    EXPECT_EQ(car->GetShieldFlags(), Vehicle::AbsorbingShield | Vehicle::ReflectingShield) << "both glow";
    RunFrame(*car, 16.0, 16.0f);
    EXPECT_FLOAT_EQ(car->GetDamageFactor(), 0.5f);
    EXPECT_FLOAT_EQ(car->GetReflectFactor(), 0.2f);

    car->Touch(&shot, {0, 0, -2}, UnitZ);
    // 100 times 0.5 takes 50 from the car's 1000. The reflected share is taken from those 50, not
    // from the full 100: 50 times 0.2 costs the shooter 10.
    EXPECT_EQ(car->GetHealth(), 950) << "half of 100";
    EXPECT_EQ(shooter->GetHealth(), 990) << "a fifth of the 50 dealt, back to the shooter";

    // Both end after their 10 seconds, and the car is as it was.
    const double end = Run(*car, 16.0, 20.0f, 20000.0);
    // Run stops only when both shields are over. The tolerance is three frames of 20 ms.
    EXPECT_NEAR(end, 10000.0, 60.0);
    EXPECT_FLOAT_EQ(car->GetDamageFactor(), 1.0f);
    EXPECT_FLOAT_EQ(car->GetReflectFactor(), 0.0f);
    EXPECT_EQ(car->GetShieldFlags(), 0);
    EXPECT_NE(LogText().find("Shield Reduce end"), std::string::npos);
}

TEST_F(ItemTest, TheShieldWallRisesBehindTheCarAndStandsStill)
{
    Vehicle* car = SpawnCar({0, 1.5f, 0}, UnitZ);
    ASSERT_TRUE(car);
    ASSERT_TRUE(Use(*car, ItemShieldWall, 0.0));
    const std::size_t before = m_entities->GetEntityCount();
    // Exactly 1000 ms is not enough; the wall comes with the frame that goes past it.
    RunFrame(*car, 1000.0, 1000.0f);
    m_events->Dispatch();
    EXPECT_EQ(m_entities->GetEntityCount(), before) << "not before a second has passed";
    RunFrame(*car, 1016.0, 16.0f);
    m_events->Dispatch();
    ASSERT_EQ(m_entities->GetEntityCount(), before + 1);
    Prop* wall = nullptr;
    // The test has no id for the new wall, so it looks for the one prop among the entities.
    for (const auto& [id, entity] : m_entities->GetEntities())
        if (auto* prop = dynamic_cast<Prop*>(entity)) wall = prop;
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetKind(), Prop::KindWall);
    EXPECT_EQ(wall->GetHealth(), 500);
    EXPECT_EQ(wall->GetBody(), nullptr) << "nothing to fall or be pushed";
    EXPECT_EQ(m_events->TimerCount(EventClock::Real), 1u) << "its removal (no sound without a mixer)";

    // Behind the car, turned across its path; the model's pivot puts its foot near the ground.
    const WallPlacement placed = PlaceWall(car->GetPosition(), UnitZ, UnitY);
    // The car faces +z at height 1.5, so the wall is placed 15 back along -z at the same height.
    EXPECT_NEAR((placed.position - Vector3{0, 1.5f, -15}).Length(), 0.0f, 1e-4);
    const Vector3 at = wall->GetGeom()->GetPosition();
    EXPECT_NEAR(at.x, 0.0f, 1e-3);
    EXPECT_NEAR(at.z, -15.0f, 1e-3);
    // The shape's centre lies 1.5 above the placement point, at 3.
    EXPECT_NEAR(at.y, 1.5f + 1.5f, 1e-3);
    // The wall's own z axis lies along the world's x axis. Either direction will do, hence the
    // absolute value.
    EXPECT_NEAR(std::fabs(wall->GetGeom()->GetRotation().RotateVector(UnitZ).x), 1.0f, 1e-4) << "across the road";

    // Gravity, a rocket and a snapshot that says it moves leave it where it is.
    FakeShot rocket(car->GetId(), 70.0f, 180000.0f);
    rocket.SetDirection(UnitZ);
    wall->Touch(&rocket, at, -UnitZ);
    for (int i = 0; i < 100; ++i) {
        m_world->StepFrame(16.0);
        wall->UpdateFor(16.0f);
    }
    EXPECT_EQ(wall->GetHealth(), 430) << "the rocket hurts it";
    EXPECT_NEAR((wall->GetGeom()->GetPosition() - at).Length(), 0.0f, 1e-5);

    // The item's time runs out: the wall comes down with its removal event.
    Run(*car, 1016.0, 100.0f, 20000.0);
    // The removal is run by hand instead of waiting for its timer. HandleEvent only marks the
    // wall, which stays in the manager until the queue is dispatched, so it is checked before
    // that.
    RemoveWallEvent removal(wall->GetId(), wall->GetSerial());
    removal.HandleEvent();
    EXPECT_TRUE(wall->IsRemovalPending());
    m_events->Dispatch();
    EXPECT_EQ(m_entities->GetEntityCount(), before);
    removal.HandleEvent();  // already gone: nothing
}

TEST_F(ItemTest, ACarThatGoesTakesItsItemSparksWithIt)
{
    Vehicle* car = SpawnCar();
    ASSERT_TRUE(car);
    ASSERT_TRUE(Use(*car, ItemNitro, 0.0));
    // The list is copied while the car still exists, because its item manager cannot be asked once
    // the car has been removed.
    const std::vector<DirectedEmitter*> sparks = car->GetItemManager().LiveEmitters();
    ASSERT_FALSE(sparks.empty());
    m_entities->RemoveEntity(car->GetId());
    for (DirectedEmitter* e : sparks) {
        EXPECT_EQ(e->GetOwner(), nullptr);
        EXPECT_LE(e->GetLifetime(), 0.0f);
    }
    // The emitters get one more update without their car, which must not reach for the owner they
    // lost.
    m_particles->Update(16.0f);
}

TEST_F(ItemTest, HostInputUsesTheHeldItem)
{
    Vehicle* car = SpawnCar();
    ASSERT_TRUE(car);
    Player player(car->GetId(), 7, "driver");
    car->GetItemManager().SetCurrentItem(ItemNitro);
    m_server->ApplyPlayerInput(0, player);
    EXPECT_EQ(car->GetItemManager().GetCurrentItem(), ItemNitro) << "not without the button";
    // The input word holds one bit per action, so the action's number is shifted into place.
    m_server->ApplyPlayerInput(1u << ActionUseItem, player);
    EXPECT_EQ(car->GetItemManager().GetCurrentItem(), ItemManager::NoItem);
    EXPECT_EQ(car->ActiveItems(), (std::vector<std::uint8_t>{ItemNitro}));
}

}  // namespace
