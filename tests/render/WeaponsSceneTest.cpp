// A car on "Test_Big" firing each of its eight weapons at a car ahead, hosted as the game hosts
// it and drawn as the game draws a frame, with screenshots saved under the build folder.
#include "LevelScene.h"

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Timer.h"
#include "platform/Clock.h"
#include "render/Camera.h"
#include "render/ParticleSystem.h"
#include "session/game/Player.h"
#include "session/net/Server.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Projectile.h"
#include "world/Vehicle.h"
#include "world/WeaponManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class WeaponsSceneTest : public modeltest::LevelSceneTest {
protected:
    void SetUp() override
    {
        modeltest::LevelSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        platform::SetClockSource([this] { return m_clock; });
        m_timer = std::make_unique<Timer>();
        m_timer->SetRunning(true);
        m_events = std::make_unique<EventManager>();
        m_level = std::make_unique<LevelManager>();
        ASSERT_TRUE(m_level->Load("Test_Big"));
        MakePhysics();
        ASSERT_NO_FATAL_FAILURE(BuildLevelMesh());
        m_entities = std::make_unique<EntityManager>();
        m_server = std::make_unique<Server>();
        Vehicle::SetGameLinks({});
    }

    void TearDown() override
    {
        m_entities.reset();
        m_server.reset();
        ReleaseLevel();
        m_events.reset();
        m_timer.reset();
        platform::ResetClockSource();
        modeltest::LevelSceneTest::TearDown();
    }

    Vehicle* Car(const Vector3& at, const Vector3& forward)
    {
        Vehicle* car = m_entities->NewVehicle();
        EXPECT_NE(car, nullptr);
        m_server->RegisterEntity(car);
        m_events->Dispatch();
        Matrix4 heading;
        heading.SetBasis(forward, UnitY);
        car->Teleport(at, heading);
        car->GetCar().SetVelocity(ZeroVector);
        car->SyncPoseFromChassis();
        return car;
    }

    // One frame of the hosted game at 16 ms: clock, events, step, the driver's controls (the
    // target car just stands), updates, camera, particles, the scene.
    void Frame(Camera& camera, Player* driver, std::uint32_t bits)
    {
        constexpr std::uint32_t ms = 16;
        m_clock += ms;
        m_timer->Update();
        m_events->Dispatch();
        m_physics->Step();
        for (const auto& [id, entity] : m_entities->GetEntities()) {
            auto* car = dynamic_cast<Vehicle*>(entity);
            if (!car) continue;
            if (driver && car->GetId() == driver->entityId) m_server->ApplyPlayerInput(bits, *driver);
            else car->SyncPoseFromChassis();
        }
        m_entities->UpdateAll();
        camera.Update(float(ms), m_timer->GameTime(), {});
        m_particles->Update(float(ms));

        Clear(0xFF6080A0u);
        Device()->BeginScene();
        camera.RenderScene();
        Device()->EndScene();
    }

    int LiveOfKind(std::int32_t kind) const
    {
        int n = 0;
        for (const auto& [id, entity] : m_entities->GetEntities())
            if (const auto* shot = dynamic_cast<const Projectile*>(entity); shot && shot->GetKind() == kind) ++n;
        return n;
    }

    std::uint32_t m_clock = 1000;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<Server> m_server;
};

TEST_F(WeaponsSceneTest, ACarFiresEachWeaponAtACarAhead)
{
    // On the start apron, heading down the first straight, with a target standing ahead.
    const Vector3 start{70.0f, GroundAt(70.0f, 262.0f) + 3.0f, 262.0f};
    Vehicle* shooter = Car(start, UnitX);
    Vehicle* target = Car({start.x + 70.0f, GroundAt(start.x + 70.0f, 262.0f) + 3.0f, 262.0f}, -UnitZ);
    ASSERT_TRUE(shooter && target);
    Player driver(shooter->GetId(), 7, "gunner");

    Camera camera;
    camera.SetupChase(shooter, Vector3{-14.0f, 9.0f, -22.0f});
    camera.SetMode(Camera::RigidChase);
    for (int i = 0; i < 60; ++i) Frame(camera, &driver, 0);

    struct Case {
        int weapon;
        const char* name;
        Vector3 aim;     // in the world: x is down the straight
        bool fromSide;   // lobbed shots are seen from beside their path
        int frames;      // fired for, then drawn
        int shotAt;      // the frame of the screenshot
    } cases[] = {
        {0, "gun", {1, -0.02f, 0}, false, 40, 12},     {1, "rocket", {1, 0.0f, 0}, false, 40, 14},
        {2, "stinger", {1, 0.0f, 0}, false, 30, 12},   {3, "mortar", {1, 0.35f, 0}, true, 50, 22},
        {4, "homing", {1, 0.05f, 0.2f}, false, 60, 24}, {5, "grenade", {1, 0.3f, 0}, true, 60, 24},
        {6, "mine", {1, 0.25f, 0}, true, 60, 50},      {7, "hellfire", {1, 0.2f, 0}, true, 90, 44},
    };
    for (const Case& c : cases) {
        // Beside the target, out towards the middle of the path, looking at it.
        if (c.fromSide) camera.SetupChase(target, Vector3{30.0f, 18.0f, 75.0f});
        else camera.SetupChase(shooter, Vector3{-14.0f, 9.0f, -22.0f});
        camera.SetMode(Camera::RigidChase);
        driver.aim = Normalize(c.aim);
        driver.weaponSlot = std::uint8_t(c.weapon);
        const std::int16_t before = shooter->Ammunition()[std::size_t(c.weapon)];
        for (int i = 0; i < c.frames; ++i) {
            // One press: the fire bit held for the first frame only (the gun for ten).
            const bool fire = c.weapon == 0 ? i < 10 : i == 0;
            Frame(camera, &driver, fire ? 1u << 5 : 0u);
            if (i == c.shotAt)
                Shot("weapons-" + std::to_string(c.weapon) + "-" + c.name + ".png");
        }
        EXPECT_LT(shooter->Ammunition()[std::size_t(c.weapon)], before) << WeaponManager::Label(c.weapon);
        for (int i = 0; i < 40; ++i) Frame(camera, &driver, 0);
    }
    EXPECT_LT(target->GetHealth(), 1000) << "the target took hits";
    EXPECT_LT(shooter->GetWeapons().GetAmmunition(7), 10);

    // A close blast beside the target, seen from the side.
    camera.SetupChase(target, Vector3{-30.0f, 10.0f, 10.0f});
    camera.SetMode(Camera::RigidChase);
    for (int i = 0; i < 20; ++i) Frame(camera, &driver, 0);
    ASSERT_NE(CreateExplosion(shooter->GetId(), target->ChassisPosition() + Vector3{0, 1, 8}, KindExplosion20),
              nullptr);
    bool blasted = false;
    for (int i = 0; i < 14; ++i) {
        Frame(camera, &driver, 0);
        blasted = blasted || LiveOfKind(KindExplosion20) > 0;
        if (i == 4) Shot("weapons-9-explosion.png");
    }
    EXPECT_TRUE(blasted);
}

}  // namespace
