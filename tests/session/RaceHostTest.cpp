// A race on a hosting game with real cars: the grid, the standings and the fetching back of a
// fallen car go through the players' registry, the entity manager, the event queue and the camera.
#include "SessionSupport.h"

#include "render/Camera.h"
#include "world/CarScene.h"
#include "render/ParticleSystem.h"
#include "session/game/RaceLevel.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

namespace {

using namespace session_test;

// Only the scene base is a test fixture with its own SetUp and TearDown; the host side is started
// and stopped by hand, which lets this class fix the order between models, physics world, host and
// race.
class RaceHostTest : public worldtest::CarSceneTest, public HostFixture {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested here
        // before anything is built on the models.
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(StartWithModels({"caddy", "turret"}));
        m_world = std::make_unique<PhysicsWorld>();
        StartHost();
        ASSERT_TRUE(server->InitializeLocalPlayer());
        // A second driver with a car of its own, after the host in the registry.
        Vehicle* other = entities->NewVehicle();
        ASSERT_NE(other, nullptr);
        entities->HandleAddEvent(500, other);
        ASSERT_NE(players->CreatePlayer(500, 1, "Other"), nullptr);

        m_race = std::make_unique<RaceLevel>();
        for (int i = 0; i < 3; ++i) m_race->AddCheckpoint({100.0f * static_cast<float>(i), 5.0f, 0.0f}, i);
        m_race->SetStartPosition({0, 3, -100});
        m_race->SetStartDirection({0, 0, 1});
        m_race->SetFallingThreshold(-80.0f);
    }

    // This also runs after a skipped or failed SetUp, where resetting an empty pointer does
    // nothing. The physics world outlives the host and is released only after the vehicles' game
    // links have been emptied.
    void TearDown() override
    {
        m_camera.reset();
        m_race.reset();
        StopHost();
        Vehicle::SetGameLinks({});
        m_world.reset();
        CarSceneTest::TearDown();
    }

    // Gives null both for an unknown player and for an entity that is missing or is no vehicle. It
    // searches again on each call, so no pointer is kept between steps.
    Vehicle* CarOf(std::uint32_t networkId) const
    {
        const Player* p = players->GetPlayer(networkId);
        return p ? dynamic_cast<Vehicle*>(entities->GetEntity(p->entityId)) : nullptr;
    }

    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<RaceLevel> m_race;
    std::unique_ptr<Camera> m_camera;
};

TEST_F(RaceHostTest, TheGridStandsThePlayersCarsInRegistryOrder)
{
    StartGridEvent grid;
    grid.HandleEvent();
    const Vector3 host = CarOf(0)->ChassisPosition();
    const Vector3 other = CarOf(1)->ChassisPosition();
    // The start is at x 0 facing along z, so the cars spread sideways along x in steps of 10: one
    // step gives 10 and minus two give -20. Both keep the start's z of -100.
    EXPECT_NEAR(host.x, 10.0f, 1e-3f);
    EXPECT_NEAR(other.x, -20.0f, 1e-3f);  // +1 and -2 steps
    EXPECT_NEAR(host.z, -100.0f, 1e-3f);
    EXPECT_NEAR(other.z, -100.0f, 1e-3f);
}

TEST_F(RaceHostTest, AFallenCarComesBackAfterFiveSecondsWithItsCameraMode)
{
    Vehicle* car = CarOf(0);
    ASSERT_NE(car, nullptr);
    m_camera = std::make_unique<Camera>();
    ChaseCameraEvent chase(m_camera.get());
    chase.HandleEvent();
    ASSERT_EQ(m_camera->GetTarget(), car);
    EXPECT_EQ(m_camera->GetMode(), Camera::AimChase);

    // With checkpoint 1 next, the car belongs back at checkpoint 0, which stands at (0, 5, 0). The
    // expected height of 7 below is two units above it.
    car->SetNextCheckpoint(1);
    // A height of -200 is under the falling threshold of -80, while the other car at 50 is well
    // above it. Updating the standings is what notices the fall.
    car->GetCar().SetPosition({0, -200, 0});
    CarOf(1)->GetCar().SetPosition({0, 50, 0});
    UpdateStandingsEvent standings;
    standings.HandleEvent();
    EXPECT_FALSE(car->IsAlive());
    EXPECT_TRUE(car->IsRespawnPending());
    EXPECT_TRUE(CarOf(1)->IsAlive());
    EXPECT_EQ(m_camera->GetMode(), Camera::Orbit);
    ASSERT_EQ(m_race->GetStandings().size(), 2u);

    // Time is passed in, so nothing really waits. At 4999 the respawn is not yet due and at
    // exactly 5000 it is.
    EXPECT_FALSE(events->FireNextTimer(EventClock::Game, 4999.0));
    ASSERT_TRUE(events->FireNextTimer(EventClock::Game, 5000.0));
    EXPECT_TRUE(car->IsAlive());
    EXPECT_FALSE(car->IsRespawnPending());
    EXPECT_EQ(car->GetCar().GetDetachedWheelCount(), 0u);
    EXPECT_NEAR(car->ChassisPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(car->ChassisPosition().y, 7.0f, 1e-3f);
    EXPECT_EQ(m_camera->GetMode(), Camera::AimChase);
}

TEST_F(RaceHostTest, ARespawnForACarThatIsGoneDoesNothing)
{
    // The event holds an entity id, not a pointer, so a car that has gone by the time it fires is
    // simply not found.
    RespawnEvent gone(12345, Camera::AimChase);
    gone.HandleEvent();
    RespawnEvent noRace(CarOf(0)->GetId(), Camera::AimChase);
    CarOf(0)->GetCar().SetPosition({0, -200, 0});
    // The race goes after the event was built but before it is handled. Without a race there is no
    // place to return to, and the car stays at -200.
    m_race.reset();
    noRace.HandleEvent();
    EXPECT_NEAR(CarOf(0)->ChassisPosition().y, -200.0f, 1e-3f);
}

}  // namespace
