// A car spawned on "Test_Big" and driven by a script under the chase camera, drawn as the game
// draws a frame, with screenshots saved under the build folder.
#include "LevelScene.h"

#include "app/Application.h"
#include "render/Camera.h"
#include "render/DirectedEmitter.h"
#include "render/ParticleSystem.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class CarDriveSceneTest : public modeltest::LevelSceneTest {
protected:
    void SetUp() override
    {
        modeltest::LevelSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_level = std::make_unique<LevelManager>();
        ASSERT_TRUE(m_level->Load("Test_Big"));
        MakePhysics();
        ASSERT_NO_FATAL_FAILURE(BuildLevelMesh());
        m_entities = std::make_unique<EntityManager>();

        Vehicle::GameLinks links;
        links.findDriver = [](std::int32_t, std::string& name) {
            name = "Player 1";
            return true;
        };
        Vehicle::SetGameLinks(links);
    }

    void TearDown() override
    {
        Vehicle::SetGameLinks({});
        m_entities.reset();
        modeltest::LevelSceneTest::TearDown();
    }

    // One frame of the game at 16 ms: the step, the driver's inputs, the updates, the scene.
    void Frame(Camera& camera, Vehicle& car, std::int32_t mode, std::int32_t steer)
    {
        constexpr float ms = 16.0f;
        m_physics->StepFrame(ms);
        car.GetCar().Drive(mode, steer);
        car.SyncPoseFromChassis();
        car.UpdateFor(ms);
        car.SetAimDirection(car.GetDirection());  // the driver keeps the turret pointing ahead
        camera.Update(ms, m_time, {});
        m_particles->Update(ms);
        m_time += ms;

        Clear(0xFF6080A0u);
        Device()->BeginScene();
        camera.RenderScene();
        Device()->EndScene();
    }

    void Drive(Camera& camera, Vehicle& car, std::int32_t mode, std::int32_t steer, float seconds)
    {
        for (int i = 0; i < int(seconds * 1000.0f / 16.0f); ++i) Frame(camera, car, mode, steer);
    }

    std::unique_ptr<EntityManager> m_entities;
    double m_time = 0.0;
};

TEST_F(CarDriveSceneTest, ACarDrivesTurnsAndBurnsOnTestBig)
{
    Vehicle* car = m_entities->NewVehicle();
    ASSERT_NE(car, nullptr);
    m_entities->HandleAddEvent(1, car);
    ASSERT_EQ(m_entities->GetEntity(1), car);

    Camera camera;
    // The chase that follows the car round from behind and above.
    camera.SetupChase(car, Vector3{0.0f, 14.0f, -30.0f});
    camera.SetMode(Camera::RigidChase);

    // It drops from where cars first appear; then the game's rules put it on the race's start
    // apron, as a respawn does, heading down the first straight.
    Drive(camera, *car, CarPhysics::Coast, 0, 1.0f);
    EXPECT_LT(car->GetPosition().y, Vehicle::FirstAppearance.y - 2.0f);
    Matrix4 heading;
    heading.SetBasis(UnitX, UnitY);
    const Vector3 start{70.0f, GroundAt(70.0f, 262.0f) + 4.0f, 262.0f};
    car->Teleport(start, heading);
    Drive(camera, *car, CarPhysics::Brake, 0, 2.0f);
    const Vector3 landed = car->GetPosition();
    EXPECT_GT(car->GetUp().y, 0.9f);
    EXPECT_EQ(car->GetHealth(), 1000) << "settling on the level does no harm";
    Shot("car-1-spawned.png");

    Drive(camera, *car, CarPhysics::Forward, 0, 1.5f);
    EXPECT_GT((car->GetPosition() - landed).Length(), 30.0f);
    EXPECT_GE(camera.EntitiesDrawn(), 1);
    Shot("car-2-driving.png");

    // Slowed for the bend, then a hard left, braking into it: the car slews round, the tyres
    // screech and throw up dust.
    for (int i = 0; i < 200 && car->GetVelocity().Length() > 30.0f; ++i) Frame(camera, *car, CarPhysics::Brake, 0);
    int dustyFrames = 0;
    for (int i = 0; i < 90; ++i) {
        Frame(camera, *car, i < 30 ? CarPhysics::Forward : CarPhysics::Brake, 1);
        const bool dusty = car->GetDustEmitter(0) && car->GetDustEmitter(0)->GetInterval() > 0.0f;
        if (dusty && ++dustyFrames == 25) Shot("car-3-turning.png");
    }
    EXPECT_GE(dustyFrames, 25);

    // Damaged: it smokes, then burns.
    car->SetHealth(450);
    Drive(camera, *car, CarPhysics::Forward, 0, 1.5f);
    EXPECT_EQ(car->GetSmokeEmitter()->GetInterval(), 30.0f);
    Shot("car-4-smoking.png");
    car->SetHealth(200);
    Drive(camera, *car, CarPhysics::Brake, 0, 2.0f);
    EXPECT_EQ(car->GetFireEmitter()->GetInterval(), 5.0f);
    Shot("car-5-burning.png");
    EXPECT_LT(car->GetVelocity().Length(), 3.0f);
    EXPECT_GT(car->GetUp().y, 0.8f);

    // From the side: the wheels on their hinges under the wreck.
    camera.SetupChase(car, Vector3{26.0f, 7.0f, 4.0f});
    camera.SetMode(Camera::RigidChase);
    Drive(camera, *car, CarPhysics::Brake, 0, 0.5f);
    Shot("car-6-side.png");
}

}  // namespace
