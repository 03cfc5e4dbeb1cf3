// Three computer opponents added by the hosting server, as the quick race adds them, racing round
// Test_Big under the chase camera; screenshots saved under the build folder.
#include "LevelScene.h"

#include "ai/AIRaceSupport.h"
#include "app/Application.h"
#include "render/Camera.h"
#include "render/ParticleSystem.h"
#include "session/SessionSupport.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Films a simulated race with one lambda, which steps the race, the camera and the particles by
// the same fixed frame and then draws a single picture. The fixture joins a level scene to a
// hosting server: SetUp puts the race level and the navigation mesh in the test's data folder
// first, because the level, physics, host and race made after that depend on them. The cars exist
// once the server's events are dispatched, so the test looks them up after that and then opens the
// race.
class AIRaceSceneTest : public modeltest::LevelSceneTest, public session_test::HostFixture {
protected:
    void SetUp() override
    {
        modeltest::LevelSceneTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so it
        // has to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path data = m_dir.Path() / "data";
        fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data" / "levels" / "test.lvl", data / "levels" / "test.lvl",
                      fs::copy_options::overwrite_existing);
        ASSERT_TRUE(airace::InstallNavMesh(data));

        m_level = std::make_unique<LevelManager>();
        MakePhysics();
        StartHost();
        m_race = std::make_unique<RaceLevel>();
        ASSERT_TRUE(m_race->Load("test"));
        Vehicle::GameLinks links;
        // An entity that belongs to no player gives false and leaves name as it was.
        links.findDriver = [this](std::int32_t id, std::string& name) {
            const Player* p = players->FindByEntity(id);
            if (p) name = p->name;
            return p != nullptr;
        };
        Vehicle::SetGameLinks(links);
    }

    void TearDown() override
    {
        m_race.reset();
        StopHost();
        // The link set in SetUp captures this fixture, which is destroyed after the test, so it is
        // replaced with empty links.
        Vehicle::SetGameLinks({});
        modeltest::LevelSceneTest::TearDown();
    }

    std::unique_ptr<RaceLevel> m_race;
};

TEST_F(AIRaceSceneTest, TheServersComputerOpponentsRaceRoundTestBig)
{
    std::vector<airace::CarLog> cars;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        Player* player = server->AddAIPlayer(i, "Computer " + std::to_string(i), "");
        ASSERT_NE(player, nullptr);
        airace::CarLog log;
        log.player = player;
        cars.push_back(log);
    }
    events->Dispatch();  // the cars are added and spawned
    for (airace::CarLog& c : cars) {
        c.car = dynamic_cast<Vehicle*>(entities->GetEntity(c.player->entityId));
        ASSERT_NE(c.car, nullptr);
        ASSERT_NE(dynamic_cast<AIController*>(c.car->GetController()), nullptr) << "the server gives it its driver";
    }
    StartGridEvent grid;
    grid.HandleEvent();
    m_race->SetRaceStarted(true);
    m_race->SetRaceOver(false);

    Camera camera;
    camera.SetupChase(cars[0].car, Vector3{0.0f, 16.0f, -34.0f});
    camera.SetMode(Camera::RigidChase);
    airace::RaceRunner runner(*server, *m_race, cars);
    double time = 0.0;
    auto frames = [&](float seconds) {
        // The frame count is cut to a whole number, so a last part of a frame is not simulated.
        for (int i = 0; i < int(seconds * 1000.0f / airace::RaceRunner::FrameMs); ++i) {
            runner.Frame();
            camera.Update(airace::RaceRunner::FrameMs, time, {});
            m_particles->Update(airace::RaceRunner::FrameMs);
            time += airace::RaceRunner::FrameMs;
        }
        Clear(0xFF96BEE6u);
        Device()->BeginScene();
        camera.RenderScene();
        Device()->EndScene();
    };

    frames(1.5f);
    Shot("ai-1-start.png");
    const Vector3 start = cars[0].car->ChassisPosition();
    frames(3.0f);
    // Straight-line distance from the point taken after the first 1.5 s: more than 60 units in 3 s
    // means over 20 units a second on average.
    EXPECT_GT((cars[0].car->ChassisPosition() - start).Length(), 60.0f) << "the leader is under way";
    Shot("ai-2-first-straight.png");
    frames(5.0f);
    Shot("ai-3-first-bend.png");
    // From behind the field.
    camera.SetupChase(cars[2].car, Vector3{0.0f, 30.0f, -60.0f});
    frames(4.0f);
    Shot("ai-4-the-field.png");
    for (const airace::CarLog& c : cars) {
        EXPECT_TRUE(c.inOrder) << c.player->name;
        EXPECT_GE(c.gates.size() - 1, 1u) << c.player->name;
    }
}

}  // namespace
