// "Test_Big" loaded on a hosting process: its spawn points become crates and its placed objects
// props. A car with both shields on raises a shield wall, knocks into the props and drives
// through a crate; screenshots saved under the build folder.
#include "LevelScene.h"

#include "app/Application.h"
#include "app/EventManager.h"
#include "render/Camera.h"
#include "render/ParticleSystem.h"
#include "session/net/Server.h"
#include "world/Crate.h"
#include "world/EntityManager.h"
#include "world/ItemManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Prop.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

class PowerUpSceneShotTest : public modeltest::LevelSceneTest {
protected:
    void SetUp() override
    {
        modeltest::LevelSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_events = std::make_unique<EventManager>();
        MakePhysics();
        m_entities = std::make_unique<EntityManager>();
        m_server = std::make_unique<Server>();
        m_level = std::make_unique<LevelManager>();
        m_level->SetServerHandOver(Server::LevelHandOver());
        ASSERT_TRUE(m_level->Load("Test_Big"));
        ASSERT_NO_FATAL_FAILURE(BuildLevelMesh());
    }

    void TearDown() override
    {
        m_entities.reset();
        m_server.reset();
        ReleaseLevel();
        m_events.reset();
        modeltest::LevelSceneTest::TearDown();
    }

    // One host frame of 16 ms: events, the step, the car's controls, every entity, the scene.
    // With a goal, the driver steers for it as the mouse steering does.
    void Frame(Camera& camera, Vehicle* car, std::int32_t mode, const Vector3* goal = nullptr)
    {
        constexpr float ms = 16.0f;
        m_events->Dispatch();
        m_physics->StepFrame(ms);
        m_time += ms;
        if (car) {
            int steer = 0;
            if (goal) {
                const float side = Cross(car->GetDirection(), Normalize(*goal - car->GetPosition())).y;
                steer = side > 0.05f ? -1 : (side < -0.05f ? 1 : 0);
            }
            car->GetCar().Drive(mode, steer);
            car->SyncPoseFromChassis();
            car->SetAimDirection(car->GetDirection());
        }
        for (const auto& [id, entity] : m_entities->GetEntities()) {
            if (auto* crate = dynamic_cast<Crate*>(entity)) crate->UpdateAt(m_time, ms);
            else if (auto* prop = dynamic_cast<Prop*>(entity)) prop->UpdateFor(ms);
            else if (auto* vehicle = dynamic_cast<Vehicle*>(entity)) vehicle->UpdateFor(ms);
        }
        camera.Update(ms, m_time, {});
        m_particles->Update(ms);
        Clear(0xFF6080A0u);
        Device()->BeginScene();
        camera.RenderScene();
        Device()->EndScene();
    }

    void Run(Camera& camera, Vehicle* car, std::int32_t mode, float seconds, const Vector3* goal = nullptr)
    {
        for (int i = 0; i < int(seconds * 1000.0f / 16.0f); ++i) Frame(camera, car, mode, goal);
    }

    template <class T>
    std::vector<T*> All() const
    {
        std::vector<T*> found;
        for (const auto& [id, entity] : m_entities->GetEntities())
            if (auto* t = dynamic_cast<T*>(entity)) found.push_back(t);
        return found;
    }

    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<Server> m_server;
    double m_time = 0.0;
};

TEST_F(PowerUpSceneShotTest, CratesPropsAndAShieldOnTestBig)
{
    // The level's spawn points and objects arrive with the first dispatch.
    m_events->Dispatch();
    const std::vector<Crate*> crates = All<Crate>();
    const std::vector<Prop*> props = All<Prop>();
    EXPECT_EQ(crates.size(), m_level->GetFile().SpawnPoints().size());
    EXPECT_EQ(props.size(), m_level->GetFile().LevelEntities().size());
    ASSERT_FALSE(crates.empty());
    ASSERT_FALSE(props.empty());
    auto flat = [](const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); };

    // The two crates just past the start line: the last two spawn points.
    Crate* red = crates[crates.size() - 1];
    Crate* blue = crates[crates.size() - 2];
    ASSERT_EQ(red->GetKind(), Crate::KindAmmunition);
    ASSERT_EQ(blue->GetKind(), Crate::KindItem);
    ASSERT_LT(flat(red->GetPosition(), blue->GetPosition()), 12.0f);

    // A car with the absorbing shield on (the blue glow), 25 units short of the red crate.
    Vehicle* car = m_entities->NewVehicle();
    ASSERT_TRUE(car);
    const std::int32_t carId = m_server->GetNextEntityId();
    m_server->RegisterEntity(car);
    m_events->Dispatch();
    ASSERT_EQ(m_entities->GetEntity(carId), car);
    Vector3 side = red->GetPosition() - blue->GetPosition();
    side.y = 0.0f;
    const Vector3 ahead = Normalize(Cross(UnitY, Normalize(side))) * -1.0f;
    auto place = [&](const Vector3& at, const Vector3& forward) {
        Matrix4 facing;
        facing.SetBasis(forward, UnitY);
        car->Teleport(at + Vector3{0, 3, 0}, facing);
        car->GetCar().SetVelocity(ZeroVector);
    };
    place(red->GetPosition() - ahead * 25.0f, ahead);
    car->GetItemManager().SetCurrentItem(ItemAbsorbingShield);
    ASSERT_TRUE(car->GetItemManager().UseItem(ItemClock{m_time, 0.0f, 0.0}));

    Camera camera;
    camera.SetupChase(car, Vector3{-9.0f, 9.0f, -24.0f});
    camera.SetMode(Camera::RigidChase);
    Run(camera, car, CarPhysics::Brake, 1.5f);
    EXPECT_EQ(car->GetShieldFlags(), Vehicle::AbsorbingShield);
    EXPECT_GE(camera.EntitiesDrawn(), 3) << "the car and both crates";
    Shot("powerups-1-crates-and-shield.png");

    // The reflecting shield too, and the wall rising behind the car a second after use.
    for (std::uint8_t item : {ItemReflectingShield, ItemShieldWall}) {
        car->GetItemManager().SetCurrentItem(item);
        ASSERT_TRUE(car->GetItemManager().UseItem(ItemClock{m_time, 0.0f, 0.0}));
    }
    Run(camera, car, CarPhysics::Brake, 1.2f);
    Prop* wall = nullptr;
    for (Prop* p : All<Prop>())
        if (p->GetKind() == Prop::KindWall) wall = p;
    ASSERT_NE(wall, nullptr);
    const Vector3 wallAt = wall->GetGeom()->GetPosition();
    camera.SetupChase(car, Vector3{0.0f, 26.0f, -40.0f});
    Run(camera, car, CarPhysics::Brake, 0.5f);
    EXPECT_EQ(wall->GetGeom()->GetPosition(), wallAt) << "the wall stands still";
    EXPECT_EQ(car->GetShieldFlags(), Vehicle::AbsorbingShield | Vehicle::ReflectingShield);
    Shot("powerups-2-shield-wall.png");

    // Through the red crate: it is gone, and the car has its ammunition.
    Crate::SetRandomDraw([] { return 20; });
    const int rockets = car->Ammunition()[1];
    const Vector3 redAt = red->GetPosition();
    camera.SetupChase(car, Vector3{-9.0f, 9.0f, -24.0f});
    for (int i = 0; i < 200 && red->IsActive(); ++i) Frame(camera, car, CarPhysics::Forward, &redAt);
    Crate::SetRandomDraw({});
    EXPECT_FALSE(red->IsActive());
    EXPECT_EQ(car->Ammunition()[1], rockets + 25) << "+25 Rockets";
    Run(camera, car, CarPhysics::Brake, 0.4f);
    Shot("powerups-3-crate-picked-up.png");

    // Into the stack of barrels beside the start apron: they are knocked about.
    Prop* barrel = nullptr;
    for (Prop* p : All<Prop>())
        if (p->GetKind() == Prop::KindExplosive && (!barrel || p->GetPosition().x > barrel->GetPosition().x)) barrel = p;
    ASSERT_NE(barrel, nullptr);
    // Only ids are kept from here: a barrel may break and go.
    const Vector3 barrelAt = barrel->GetPosition();
    std::vector<std::pair<std::int32_t, Vector3>> near;
    for (Prop* p : All<Prop>())
        if (flat(p->GetPosition(), barrelAt) < 20.0f) near.emplace_back(p->GetId(), p->GetPosition());
    Vector3 across = barrelAt - red->GetPosition();
    across.y = 0.0f;
    across = Normalize(across);
    place(barrelAt - across * 26.0f, across);
    camera.SetupChase(car, Vector3{-10.0f, 20.0f, -36.0f});
    Run(camera, car, CarPhysics::Brake, 0.5f);
    Run(camera, car, CarPhysics::Forward, 1.1f, &barrelAt);
    Run(camera, car, CarPhysics::Brake, 0.3f);
    // Seen from above the stack, off to the side.
    const Vector3 eye = barrelAt - across * 24.0f + Normalize(Cross(UnitY, across)) * 18.0f + Vector3{0, 16, 0};
    camera.SetMode(Camera::FreeFlight);
    camera.SetEye(eye);
    camera.SetLookDirection(Normalize(barrelAt - eye));
    Run(camera, car, CarPhysics::Brake, 0.1f);
    Shot("powerups-4-barrels-knocked.png");
    int moved = 0;
    for (const auto& [id, was] : near) {
        const BEntity* p = m_entities->GetEntity(id);
        if (!p || (p->GetPosition() - was).Length() > 1.0f) ++moved;
    }
    EXPECT_GE(moved, 1);
}

}  // namespace
