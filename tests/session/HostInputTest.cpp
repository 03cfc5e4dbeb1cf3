/*
 * Checks the way from controls to a driving car in a hosted game with real car models and a
 * physics world. The host's controls pass through the event queue and land as input bits on its
 * player, while a client's arrive over a loopback connection and become steering, aim and weapon
 * when ApplyAllInputs runs. The fixture adds the physics world, input manager and client to what
 * its base classes supply. What comes over the network is awaited with Pump.
 */
#include "SessionSupport.h"

#include "app/Timer.h"
#include "input/InputManager.h"
#include "world/CarScene.h"
#include "render/ParticleSystem.h"
#include "session/net/Client.h"
#include "session/net/SVEvents.h"
#include "session/net/SendControlsEvent.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace session_test;

// A hosted game with real cars: the host's own and those of clients over the loopback address.
class HostInputTest : public worldtest::CarSceneTest, public HostFixture {
protected:
    void SetUp() override
    {
        // A skipped or failed start returns early from here. GoogleTest still calls TearDown after
        // that, with the three pointers below empty, and resetting an empty pointer does nothing.
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(StartWithModels({"caddy", "turret"}));
        m_world = std::make_unique<PhysicsWorld>();
        StartHost();
        m_input = std::make_unique<InputManager>();
        m_client = std::make_unique<Client>();
        ASSERT_TRUE(server->InitializeLocalPlayer());
    }

    void TearDown() override
    {
        // The host stops while the physics world, input manager and client still exist; the world,
        // made before the other two, goes last.
        StopHost();
        Vehicle::SetGameLinks({});
        m_client.reset();
        m_input.reset();
        m_world.reset();
        CarSceneTest::TearDown();
    }

    // Null for a null player, for an id that maps to nothing and for an entity that is no Vehicle,
    // so a wait can poll it until the car appears.
    Vehicle* CarOf(const Player* p) const
    {
        return p ? dynamic_cast<Vehicle*>(entities->GetEntity(p->entityId)) : nullptr;
    }

    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<InputManager> m_input;
    std::unique_ptr<Client> m_client;
};

TEST_F(HostInputTest, TheHostsOwnCarIsSpawnedAndMappedAtOnce)
{
    const Player* local = players->GetLocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->networkId, 0u);
    EXPECT_EQ(local->name, "Blah");
    ASSERT_NE(CarOf(local), nullptr);
    EXPECT_EQ(players->GetLocalVehicle(), CarOf(local));
    EXPECT_EQ(server->GetNextEntityId(), local->entityId + 1);
    // A second host player under the same id is refused and its car given back.
    EXPECT_FALSE(server->InitializeLocalPlayer());
    EXPECT_EQ(entities->GetEntityCount(), 1u);
}

TEST_F(HostInputTest, TheHostsControlsReachItsPlayerThroughTheQueue)
{
    m_input->GetActionStates()[ActionAccelerate] = 1;
    m_input->GetActionStates()[ActionFirePrimary] = 1;
    SendControlsEvent send;
    send.HandleEvent();
    EXPECT_EQ(players->GetLocalPlayer()->inputBits, 0u);  // posted, not yet handled
    events->Dispatch();
    // The two actions are bits 0 and 5: 0x01 | 0x20 = 0x21.
    EXPECT_EQ(players->GetLocalPlayer()->inputBits, 0x21u);
}

TEST_F(HostInputTest, ARemoteClientsInputDrivesItsCar)
{
    TestClient client;
    ASSERT_EQ(client.Connect(server->LocalPort()), platform::kNetPending);
    ASSERT_TRUE(Pump([&] { return client.Completed() && CarOf(players->GetPlayer(client.session.Self())) != nullptr; }));
    Player* remote = players->GetPlayer(client.session.Self());
    ASSERT_GE(remote->networkId, net::kFirstClientPlayerId);
    Vehicle* car = CarOf(remote);
    ASSERT_NE(car, nullptr);
    car->GetCar().SetPosition({0, 100, 0});

    // Sent at three times unit length, about (2.12, 0, 2.12), and expected on the car as (0.707,
    // 0, 0.707): the length is normalised away.
    const Vector3 aim = Normalize(Vector3{1, 0, 1});
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            client.SendInput((1u << ActionAccelerate) | (1u << ActionTurnLeft), aim * 3.0f, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    });
    auto frame = [&] {
        m_world->Step();
        server->ApplyAllInputs();
    };
    const bool steered = Pump([&] { return car->GetCar().GetSteeringTarget() > 0.0f; }, 3000, frame);
    // The outcome is asserted after the join, not in place: a failed ASSERT returns from the test,
    // and destroying a std::thread that is still joinable ends the program.
    stop = true;
    sender.join();
    ASSERT_TRUE(steered);
    EXPECT_NEAR(car->AimDirection().x, aim.x, 1e-5f);
    EXPECT_NEAR(car->AimDirection().z, aim.z, 1e-5f);
    EXPECT_EQ(car->GetCurrentWeapon(), 2);
    // The host's own car is not touched by another player's controls.
    EXPECT_EQ(CarOf(players->GetLocalPlayer())->GetCar().GetSteeringTarget(), 0.0f);

    // Leaving takes the car with the player.
    const std::int32_t id = remote->entityId;
    client.session.Close();
    // The id was copied before the close, because the player behind remote goes away with the
    // connection.
    ASSERT_TRUE(Pump([&] { return entities->GetEntity(id) == nullptr; }));
    EXPECT_EQ(RemotePlayers(), 0u);
}

TEST_F(HostInputTest, ARemoteDriverHearsOfItsDamageAndTheHostDoesNot)
{
    TestClient client;
    ASSERT_EQ(client.Connect(server->LocalPort()), platform::kNetPending);
    ASSERT_TRUE(Pump([&] { return client.Completed() && CarOf(players->GetPlayer(client.session.Self())) != nullptr; }));
    Vehicle* remoteCar = CarOf(players->GetPlayer(client.session.Self()));
    Vehicle* hostCar = CarOf(players->GetLocalPlayer());
    // Both cars deal damage, the host's first, so a message sent to the client for the 60 as well
    // would raise the count below to 2.
    hostCar->AddDamageDealt(60);
    hostCar->UpdateFor(10.0f);
    remoteCar->AddDamageDealt(30);
    remoteCar->UpdateFor(10.0f);
    ASSERT_TRUE(Pump([&] { return client.Got(SV_Damage_Event::Id); }));
    int damages = 0;
    for (std::uint8_t id : client.Ids()) damages += id == SV_Damage_Event::Id;
    EXPECT_EQ(damages, 1);
}

TEST_F(HostInputTest, DrivingRules)
{
    Player* local = players->GetLocalPlayer();
    Vehicle* car = CarOf(local);
    ASSERT_NE(car, nullptr);
    struct Case {
        std::uint32_t bits;
        float steer;
    } cases[] = {
        {1u << ActionTurnLeft, 1.0f},
        {(1u << ActionTurnLeft) | (1u << ActionTurnRight), -1.0f},
        {0, 0.0f},
    };
    // Only the sign of steer counts. Left gives a positive target, left and right together a
    // negative one, so right wins, and no keys give zero, where neither comparison holds.
    for (const Case& c : cases) {
        server->ApplyPlayerInput(c.bits, *local);
        EXPECT_EQ(car->GetCar().GetSteeringTarget() > 0.0f, c.steer > 0.0f);
        EXPECT_EQ(car->GetCar().GetSteeringTarget() < 0.0f, c.steer < 0.0f);
    }
    // A computer driver's aim and weapon follow its controls, its held item never does.
    Player* ai = server->AddAIPlayer(1, "AI", "");
    ASSERT_NE(ai, nullptr);
    events->Dispatch();
    Vehicle* aiCar = CarOf(ai);
    ASSERT_NE(aiCar, nullptr);
    ai->aim = {0, 0, -1};
    ai->weaponSlot = 5;
    ai->inputFlag = 200;
    aiCar->Items() = {};
    server->ApplyPlayerInput(0, *ai);
    EXPECT_EQ(aiCar->AimDirection().z, -1.0f);
    EXPECT_EQ(aiCar->GetCurrentWeapon(), 5);
    EXPECT_EQ(server->AddAIPlayer(1, "again", "caddy"), nullptr);
}

}  // namespace
