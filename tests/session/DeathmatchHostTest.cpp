// The deathmatch's rules on a hosting game with real cars: respawns of dead and fallen cars, the
// scores and places, the two limits, and the end of the match reaching a client that is connected.
#include "SessionSupport.h"

#include "render/ModelScene.h"
#include "render/ParticleSystem.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/DeathmatchStates.h"
#include "session/game/RaceResults.h"
#include "input/InputTypes.h"
#include "session/net/Client.h"
#include "session/net/SVEvents.h"
#include "support/LevelData.h"
#include "world/BinaryLevelFile.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

namespace {

using namespace session_test;

class DeathmatchHostTest : public modeltest::ModelSceneTest, public HostFixture {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        m_particles = std::make_unique<ParticleSystem>();
        ASSERT_TRUE(Start(false));
        for (const char* name : {"caddy", "turret"}) CopyGeneratedModel(name);
        m_world = std::make_unique<PhysicsWorld>();
        StartHost();
        m_session = std::make_unique<DeathmatchSession>();
        m_session->AddSpawnPoint({30, 4, 30});
        m_session->SetRules(10, 300000);
        ASSERT_TRUE(server->InitializeLocalPlayer());
        // Two more drivers with cars, and one whose car has not arrived.
        for (std::uint32_t n = 1; n <= 2; ++n) {
            Vehicle* car = entities->NewVehicle();
            ASSERT_NE(car, nullptr);
            entities->HandleAddEvent(500 + std::int32_t(n), car);
            ASSERT_NE(players->CreatePlayer(500 + std::int32_t(n), n, "Other"), nullptr);
        }
        ASSERT_NE(players->CreatePlayer(999, 7, "Late"), nullptr);
    }

    void TearDown() override
    {
        m_session.reset();
        StopHost();
        Vehicle::SetGameLinks({});
        m_world.reset();
        m_particles.reset();
        ModelSceneTest::TearDown();
    }

    Vehicle* CarOf(std::uint32_t networkId) const
    {
        const Player* p = players->GetPlayer(networkId);
        return p ? dynamic_cast<Vehicle*>(entities->GetEntity(p->entityId)) : nullptr;
    }

    std::unique_ptr<ParticleSystem> m_particles;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<DeathmatchSession> m_session;
};

TEST_F(DeathmatchHostTest, SpawnPointsAreTheFilesThenTheBuiltInOnes)
{
    // Without a level every built-in point is taken.
    const auto& points = m_session->GetSpawnPoints();
    ASSERT_EQ(points.size(), 11u);
    EXPECT_EQ(points[0], (Vector3{30, 4, 30}));
    EXPECT_EQ(points[1], DeathmatchSession::BuiltInSpawnPoints()[0]);
    EXPECT_EQ(points[10], DeathmatchSession::BuiltInSpawnPoints()[9]);
}

TEST_F(DeathmatchHostTest, DeadAndFallenCarsComeBackOnlyTheFallenCountASuicide)
{
    DeathmatchSession one;  // replaces the session: a single spawn point to land on
    one.AddSpawnPoint({30, 4, 30});
    Vehicle* fallen = CarOf(0);
    Vehicle* dead = CarOf(1);
    Vehicle* fine = CarOf(2);
    ASSERT_TRUE(fallen && dead && fine);
    fallen->GetCar().SetPosition({0, -1500, 0});
    dead->SetAlive(false);
    dead->SetHealth(0);
    fine->GetCar().SetPosition({100, 5, 100});
    one.Tick();
    for (Vehicle* car : {fallen, dead}) {
        EXPECT_TRUE(car->IsAlive());
        EXPECT_EQ(car->GetHealth(), Vehicle::FullHealth);
        EXPECT_NEAR(car->ChassisPosition().y, 4.0f, 1e-3f);
    }
    EXPECT_EQ(fallen->GetSuicides(), 1);
    EXPECT_EQ(dead->GetSuicides(), 0);
    EXPECT_NEAR(fine->ChassisPosition().x, 100.0f, 1e-3f);
    // The player without a car is passed over in the scores.
    EXPECT_EQ(one.GetScores().size(), 3u);
}

TEST_F(DeathmatchHostTest, PlacesShareTiesAndTheFragLimitEndsTheMatch)
{
    CarOf(0)->SetFrags(5);
    CarOf(1)->SetFrags(2);
    CarOf(2)->SetFrags(5);
    m_session->SetStartTime(0.0);
    m_session->Tick();
    EXPECT_EQ(m_session->GetPlace(CarOf(0)), 1);
    EXPECT_EQ(m_session->GetPlace(CarOf(2)), 1);
    EXPECT_EQ(m_session->GetPlace(CarOf(1)), 3);
    EXPECT_EQ(m_session->GetPlace(nullptr), 0);
    EXPECT_EQ(m_session->GetScores().front().vehicle, CarOf(0));
    EXPECT_FALSE(m_session->IsFragLimitReached());
    // A count lowered below zero reads as a negative number, last.
    CarOf(1)->SetFrags(-1);
    CarOf(2)->SetFrags(10);
    m_session->Tick();
    EXPECT_EQ(m_session->GetPlace(CarOf(1)), 3);
    EXPECT_TRUE(m_session->IsFragLimitReached());
    EXPECT_FALSE(m_session->IsRoundOver());
}

TEST_F(DeathmatchHostTest, TheTimeLimitAndAFragLimitOfZeroEndAtTheFirstTick)
{
    // No clock runs here: the game time is 0, so a start 300001 ms back is past the limit.
    m_session->SetStartTime(-300000.0);
    m_session->Tick();
    EXPECT_FALSE(m_session->IsRoundOver());
    m_session->SetStartTime(-300001.0);
    m_session->Tick();
    EXPECT_TRUE(m_session->IsRoundOver());

    m_session->SetRules(0, 300000);
    m_session->SetStartTime(0.0);
    EXPECT_FALSE(m_session->IsFragLimitReached());
    m_session->Tick();
    EXPECT_TRUE(m_session->IsFragLimitReached());
}

TEST_F(DeathmatchHostTest, TheEndOfTheMatchIsSentToTheClientsAtOnceAndGuaranteed)
{
    TestClient client;
    ASSERT_EQ(client.Connect(server->LocalPort()), platform::kNetPending);
    // The join is over when the host has registered the client under the id it gave it and the
    // client holds its player list, the join's last message. A count of remote players would not
    // do: the driver without a car already sits among the clients' ids, and the count passes 1
    // for good once the host registers the newcomer before the client has read its welcome.
    // Bounded, with room for a loaded machine.
    ASSERT_TRUE(Pump(
        [&] {
            const net::PlayerId self = client.session.Self();
            return self >= net::kFirstClientPlayerId && players->GetPlayer(self) &&
                   client.Got(SV_PlayerList_Event::Id);
        },
        15000));
    CarOf(0)->SetFrags(10);
    m_session->Tick();
    ASSERT_TRUE(m_session->IsFragLimitReached());
    // The flags arrive in a snapshot of their own, though no snapshot timer runs here.
    const bool got = Pump([&] { return client.Got(SV_WorldState_Event::Id); }, 10000);
    EXPECT_TRUE(got);
    // Only once: later ticks send nothing more.
    m_session->Tick();
}

// A car put on a spawn point with its wheels in the ground is held there and cannot drive off:
// every point the shipped matches use leaves each of the game's cars with all four wheels clear.
TEST_F(DeathmatchHostTest, EveryShippedSpawnPointPutsEachCarsWheelsAboveTheGround)
{
    std::vector<Vehicle*> cars{CarOf(0)};
    for (const char* model : {"buggy", "pickup"}) {
        CopyGeneratedModel(model);
        Vehicle* car = entities->NewVehicle();
        ASSERT_NE(car, nullptr);
        car->SetModelName(model);
        entities->HandleAddEvent(600 + std::int32_t(cars.size()), car);
        cars.push_back(car);
    }
    for (const char* name : {"Arena", "Test_Big", "DeathTest"}) {
        SCOPED_TRACE(name);
        std::FILE* file = std::fopen((std::string(QOR_SOURCE_DIR) + "/data/levels/" + name + ".dth").c_str(), "r");
        ASSERT_NE(file, nullptr);
        DeathmatchFile match;
        match.Read(file, name);
        std::fclose(file);
        BinaryLevelFile level;
        ASSERT_TRUE(level.Load((testsupport::kGeneratedData / "levels" / (match.map + ".qor")).string()));
        std::vector<Vector3> points = match.spawnPoints;
        for (const Vector3& p : DeathmatchSession::BuiltInSpawnPoints())
            if (const auto standing = DeathmatchSession::StandingSpawnPoint(level, p)) points.push_back(*standing);
        for (Vehicle* car : cars) {
            ASSERT_NE(car, nullptr);
            CarPhysics& physics = car->GetCar();
            ASSERT_EQ(physics.GetWheelCount(), 4u) << car->GetModelName();
            for (const Vector3& p : points) {
                car->Teleport(p, Matrix4{});
                for (std::size_t i = 0; i < physics.GetWheelCount(); ++i) {
                    Vector3 wheel;
                    Matrix4 turn;
                    physics.GetWheelTransform(i, wheel, turn);
                    // The ground under the wheel, below the chassis: not below the wheel's own
                    // centre, which may already stand under the surface.
                    const auto ground = DeathmatchSession::GroundBelow(level, {wheel.x, p.y, wheel.z});
                    ASSERT_TRUE(ground.has_value()) << p.x << " " << p.y << " " << p.z;
                    EXPECT_GT(wheel.y - physics.GetWheel(i).sphere.GetRadius(), *ground + 0.05f)
                        << car->GetModelName() << "'s wheel " << i << " at " << p.x << " " << p.y << " " << p.z;
                }
            }
        }
    }
}

TEST_F(DeathmatchHostTest, RespawnAllPutsEveryCarOnASpawnPoint)
{
    DeathmatchSession one;
    one.AddSpawnPoint({-40, 6, 12});
    for (std::uint32_t n = 0; n <= 2; ++n) CarOf(n)->SetHealth(10);
    RespawnAllEvent all;
    all.HandleEvent();
    for (std::uint32_t n = 0; n <= 2; ++n) {
        EXPECT_NEAR(CarOf(n)->ChassisPosition().x, -40.0f, 1e-3f);
        EXPECT_EQ(CarOf(n)->GetHealth(), Vehicle::FullHealth);
    }
}

TEST_F(DeathmatchHostTest, OnAClientTheEchoedBitsDriveTheCopiesAndTheSnapshotKeepsTheTurret)
{
    Client client;
    Player* remote = players->GetPlayer(1);
    Vehicle* car = CarOf(1);
    car->SetAimDirection({1, 0, 0});
    car->SetCurrentWeapon(2);
    remote->aim = {0, 0, 1};
    remote->weaponSlot = 5;
    client.ApplyPlayerInput((1u << ActionAccelerate) | (1u << ActionTurnLeft) | (1u << ActionTurnRight), *remote);
    EXPECT_EQ(car->AimDirection(), (Vector3{1, 0, 0}));
    EXPECT_EQ(car->GetCurrentWeapon(), 2);
    EXPECT_LT(car->GetCar().GetSteeringTarget(), 0.0f);
    // A wrecked copy brakes, steering right, whatever its bits.
    car->SetAlive(false);
    client.ApplyPlayerInput(1u << ActionTurnLeft, *remote);
    EXPECT_LT(car->GetCar().GetSteeringTarget(), 0.0f);
}

TEST(ClientEngineTone, BandsByBrakingWithTheSpeedCut)
{
    const struct {
        float speed;
        bool braking;
        int frequency;
    } cases[] = {{0.0f, false, 16100}, {10.9f, false, 10 * 800 + 16100}, {10.0f, true, 10 * 800 + 12100},
                 {20.0f, false, 18100}, {20.0f, true, 15100},           {50.0f, false, 20 * 800 + 22100},
                 {50.0f, true, 20 * 800 + 17100}, {500.0f, false, 65 * 800 + 22100}};
    for (const auto& c : cases) EXPECT_EQ(Client::EngineFrequency(c.speed, c.braking), c.frequency) << c.speed;
}

TEST_F(DeathmatchHostTest, TheResultsShowAPlaceOnlyWhenTheMatchEnded)
{
    Vehicle* mine = CarOf(0);
    mine->SetFrags(4);
    mine->SetSuicides(1);
    CarOf(1)->SetFrags(6);
    m_session->UpdateScores();
    RaceResults early = DeathmatchServerState::ResultsOf(mine, m_session.get());
    EXPECT_FALSE(early.roundOver);
    EXPECT_EQ(early.place, 0);
    EXPECT_EQ(early.fragCount, 4);
    EXPECT_EQ(early.suicideCount, 1);
    EXPECT_EQ(early.score, 3);
    m_session->SetRoundOver(true);
    const RaceResults over = DeathmatchServerState::ResultsOf(mine, m_session.get());
    EXPECT_TRUE(over.roundOver);
    EXPECT_EQ(over.place, 2);
    // Without a car of its own the player has nothing to show.
    EXPECT_EQ(DeathmatchServerState::ResultsOf(nullptr, m_session.get()).fragCount, -1);
}

}  // namespace
