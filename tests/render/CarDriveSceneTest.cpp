// A car spawned on "Test_Big" and driven by a script under the chase camera, drawn as the game
// draws a frame, with screenshots saved under the build folder.
#include "ModelScene.h"

#include "app/Application.h"
#include "render/Camera.h"
#include "render/CameraRayProbe.h"
#include "render/CameraWorld.h"
#include "render/DirectedEmitter.h"
#include "render/Font.h"
#include "render/ParticleSystem.h"
#include "support/LevelData.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/LevelTriMeshGeom.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The running game as the camera sees it: the level mesh for its probe, no race.
class LevelOnlyWorld : public CameraWorld {
public:
    Geom* LevelMesh() override { return mesh; }
    bool IsRaceRunning() override { return false; }
    int CheckpointCount() override { return 0; }
    Vector3 CheckpointPosition(int) override { return ZeroVector; }
    void DrawCheckpoint(int) override {}
    void SetLocalAimMode(int) override {}
    Geom* mesh = nullptr;
};

class CarDriveSceneTest : public modeltest::ModelSceneTest {
protected:
    void SetUp() override
    {
        modeltest::ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        testsupport::CopyGeneratedLevel("Test_Big", m_dir.Path() / "data");
        fs::copy(modeltest::kRunData / "Textures", m_dir.Path() / "data" / "Textures",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(modeltest::kRunData / "Models", m_dir.Path() / "data" / "Models",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        m_particles = std::make_unique<ParticleSystem>();
        ASSERT_TRUE(Start(true));
        m_font = std::make_unique<Font>("Verdana", 10, Font::kBold);
        m_font->BuildGlyphTexture(Device());
        m_font->CreateDrawResources();
        DefaultFont = m_font.get();

        m_level = std::make_unique<LevelManager>();
        ASSERT_TRUE(m_level->Load("Test_Big"));
        m_physics = std::make_unique<PhysicsWorld>();
        m_physics->SetGravity(0, -58.8f, 0);
        // The level's collision mesh, as a race builds it.
        std::vector<std::uint32_t> indices;
        for (const TriangleGroup& g : m_level->Groups())
            for (const FileTriangle& t : g.triangles) indices.insert(indices.end(), t.index.begin(), t.index.end());
        m_mesh = std::make_unique<LevelTriMeshGeom>();
        const auto& vertices = m_level->Vertices();
        ASSERT_TRUE(m_mesh->Build(m_physics->GetSpace(), vertices.data(), sizeof(FileVertex),
                                  std::uint32_t(vertices.size()), indices));
        m_world.mesh = m_mesh.get();
        Camera::SetWorld(&m_world);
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
        Camera::SetWorld(nullptr);
        m_entities.reset();
        m_mesh.reset();
        m_physics.reset();
        m_level.reset();
        DefaultFont = nullptr;
        m_font.reset();
        m_particles.reset();
        modeltest::ModelSceneTest::TearDown();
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

    float GroundAt(float x, float z)
    {
        CameraRayProbe& probe = CameraRayProbe::Shared();
        probe.Aim({x, 1000, z}, {0, -1, 0});
        const float hit = probe.Cast(m_mesh.get());
        EXPECT_NE(hit, CameraRayProbe::kNoHit);
        return 1000.0f - hit;
    }

    std::string Shot(const std::string& name)
    {
        const fs::path folder = fs::path(QOR_RUN_DIR).parent_path() / "screenshots";
        fs::create_directories(folder);
        const std::string path = (folder / name).string();
        EXPECT_TRUE(m_graphics->SaveScreenshot(path.c_str()));
        std::cout << "[ screenshot ] " << path << std::endl;
        return path;
    }

    std::unique_ptr<ParticleSystem> m_particles;
    std::unique_ptr<Font> m_font;
    std::unique_ptr<LevelManager> m_level;
    std::unique_ptr<PhysicsWorld> m_physics;
    std::unique_ptr<LevelTriMeshGeom> m_mesh;
    std::unique_ptr<EntityManager> m_entities;
    LevelOnlyWorld m_world;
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
