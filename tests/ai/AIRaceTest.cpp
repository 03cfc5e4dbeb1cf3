// Three computer drivers race round Test_Big on the shipped race "test" with the real car physics
// and no window: every gate in order, two laps each within a bounded game time, none stuck.
#include "AIRaceSupport.h"

#include "app/Log.h"
#include "render/ModelFile.h"
#include "render/CameraRayProbe.h"
#include "world/CollideGeoms.h"
#include "world/CollisionCategory.h"
#include "session/game/LevelFile.h"
#include "support/GfxTestWindow.h"
#include "support/LevelData.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class AIRaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::current_path(m_dir.Path());
        const fs::path data = m_dir.Path() / "data";
        testsupport::CopyGeneratedLevel("Test_Big", data);
        fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data" / "levels" / "test.lvl", data / "levels" / "test.lvl");
        const LevelFile file("test");
        ASSERT_FALSE(file.Checkpoints().empty());
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(airace::InstallNavMesh(data, file.Checkpoints(), m_meshSource));
        m_meshSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        qlog::SetLogStream(&m_log);
        m_world = std::make_unique<PhysicsWorld>();
        m_world->SetGravity(0, -58.8f, 0);
        m_events = std::make_unique<EventManager>();
        m_entities = std::make_unique<EntityManager>();
        m_entities->Init();
        m_players = std::make_unique<PlayerManager>();
        m_players->Init();
        m_levels = std::make_unique<LevelManager>();
        m_server = std::make_unique<Server>();
        m_race = std::make_unique<RaceLevel>();
        ASSERT_TRUE(m_race->Load("test")) << m_log.str();
        ASSERT_GT(m_race->GetNavigationGeom().TriangleCount(), 0u);
        ASSERT_TRUE(m_race->GetNavMesh().HasRouteTable());
        ASSERT_TRUE(m_caddy.Load((fs::path(QOR_RUN_DIR) / "data" / "Models" / "caddy.mdl").string()));
    }

    void TearDown() override
    {
        m_race.reset();
        if (m_players) m_players->Clear();
        if (m_entities) m_entities->Shutdown();
        m_server.reset();
        m_levels.reset();
        m_players.reset();
        m_entities.reset();
        m_events.reset();
        m_world.reset();
        qlog::SetLogStream(nullptr);
        fs::current_path(m_oldDir);
    }

    // A computer driver's car with the caddy's shapes and wheels, as the server makes one.
    airace::CarLog AddDriver(std::uint32_t networkId, const std::string& name)
    {
        const std::int32_t id = static_cast<std::int32_t>(networkId) + 1;
        Vehicle* car = m_entities->NewVehicle();
        EXPECT_NE(car, nullptr);
        std::vector<BoundingVolume> shapes(m_caddy.Shapes().begin(), m_caddy.Shapes().end());
        std::vector<BoundingVolume> wheels;
        for (const SubMeshRecord& sub : m_caddy.SubMeshes()) wheels.push_back(sub.volume);
        EXPECT_TRUE(car->GetCar().Build(shapes, wheels, car));
        car->Respawn();
        EXPECT_TRUE(m_entities->AddEntity(id, car));
        airace::CarLog log;
        log.car = car;
        log.player = m_players->CreatePlayer(id, networkId, name);
        auto driver = std::make_unique<AIController>();
        driver->Init(*car);
        car->AdoptController(std::move(driver));
        return log;
    }

    testsupport::TempDir m_dir;
    fs::path m_oldDir;
    std::string m_meshSource;
    double m_meshSeconds = 0.0;
    std::ostringstream m_log;
    ModelFile m_caddy;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<PlayerManager> m_players;
    std::unique_ptr<LevelManager> m_levels;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<RaceLevel> m_race;
};

TEST_F(AIRaceTest, ThreeComputerDriversRaceTwoLapsRoundTestBig)
{
    std::vector<airace::CarLog> cars;
    for (std::uint32_t i = 1; i <= 3; ++i) cars.push_back(AddDriver(i, "Computer " + std::to_string(i)));
    std::vector<Vehicle*> grid;
    for (const airace::CarLog& c : cars) grid.push_back(c.car);
    m_race->PlaceVehiclesAtStart(grid);
    m_race->SetRaceStarted(true);
    m_race->SetRaceOver(false);

    // Two laps of the circuit take well under two minutes each; the run stops by itself.
    constexpr double kBoundMs = 300000.0;
    airace::RaceRunner runner(*m_server, *m_race, cars);
    auto done = [&] {
        return std::all_of(cars.begin(), cars.end(), [](const airace::CarLog& c) { return c.laps >= 2; });
    };
    if (getenv("AIDEBUG")) {
        for (const BoundingVolume& v : m_caddy.Shapes()) std::printf("shape kind %d c=(%.2f %.2f %.2f) s=(%.2f %.2f %.2f)\n", int(v.kind), v.centre.x, v.centre.y, v.centre.z, v.size[0], v.size[1], v.size[2]);
        for (const SubMeshRecord& sub : m_caddy.SubMeshes()) { const BoundingVolume& v = sub.volume; std::printf("wheel kind %d c=(%.2f %.2f %.2f) s=(%.2f %.2f %.2f)\n", int(v.kind), v.centre.x, v.centre.y, v.centre.z, v.size[0], v.size[1], v.size[2]);}
    }
    if (getenv("AIDEBUG")) for (int i = 0; i < m_race->GetCheckpointCount(); ++i) {
        const Vector3 c = m_race->GetCheckpointPosition(i);
        CameraRayProbe& probe = CameraRayProbe::Shared();
        probe.Aim({c.x, 1000, c.z}, {0, -1, 0});
        const float level = 1000.0f - probe.Cast(m_race->GetLevelMesh());
        RayGeom ray; ray.Create(nullptr); ray.SetCollisionBits(CatCellRay, MaskCellRay); ray.SetLength(2000); ray.Set({c.x, 1000, c.z}, {0, -1, 0});
        int n = CollideGeoms(ray, m_race->GetNavigationGeom());
        float best = 1e9; Vector3 bc;
        for (const NavCell& cell : m_race->GetNavMesh().cells) { float d = std::hypot(cell.centre.x - c.x, cell.centre.z - c.z); if (d < best) { best = d; bc = cell.centre; } }
        std::printf("nearest cell %.1f away at (%.1f %.1f %.1f)\n", best, bc.x, bc.y, bc.z);
        std::printf("gate %d y=%.1f level=%.2f nav contacts=%d tri=%d\n", i, c.y, level, n, ray.GetHitTriangle());
    }
    if (getenv("AIDEBUG")) for (float x : {115.f, 121.7f, 125.f, 129.5f, 135.f, 150.f}) {
        CameraRayProbe& probe = CameraRayProbe::Shared();
        probe.Aim({x, 1000, 256}, {0, -1, 0});
        std::printf("ground at x=%.1f z=256: %.2f\n", x, 1000.0f - probe.Cast(m_race->GetLevelMesh()));
    }
    while (!done() && runner.Now() < kBoundMs) {
        runner.Frame();
        if (getenv("AIDEBUG") && int(runner.Now()) % 480 == 0) {
            auto* ai = static_cast<AIController*>(cars[0].car->GetController());
            const Vector3 p = cars[0].car->ChassisPosition();
            std::printf("t=%.1f bits=%u pos=(%.1f %.1f %.1f) v=%.1f cell=%d goalTri=%d path=%d turn=%d thr=%.0f next=%d wheels=%zu det=%zu gear=%zu\n", runner.Now()/1000, cars[0].player->inputBits,
                p.x, p.y, p.z, cars[0].car->GetVelocity().Length(), ai->Graph(1).Find(6)->Output()->value, ai->GoalSensor().GetHitTriangle(),
                ai->Graph(1).Find(7)->Output()->value, ai->Controls().turn, ai->Controls().throttle, cars[0].car->GetNextCheckpoint(), cars[0].car->GetCar().GetWheelCount(), cars[0].car->GetCar().GetDetachedWheelCount(), cars[0].car->GetCar().GetGear());
            Vector3 wp; Matrix4 wr; for (size_t w=0; w<cars[0].car->GetCar().GetWheelCount(); ++w) { cars[0].car->GetCar().GetWheelTransform(w, wp, wr); std::printf("  wheel %zu (%.1f %.1f %.1f)\n", w, wp.x, wp.y, wp.z);} 
        }
    }

    std::printf("[ race ] drivers' mesh: %s (%zu cells, ready in %.1f s); game time %.1f s\n", m_meshSource.c_str(),
                m_race->GetNavMesh().cells.size(), m_meshSeconds, runner.Now() / 1000.0);
    for (const airace::CarLog& c : cars) {
        std::printf("[ race ] %s: %d laps,", c.player->name.c_str(), c.laps);
        for (double t : c.lapTimes) std::printf(" %.2f s", t / 1000.0);
        std::printf("; %zu gates passed; next gate %d; longest stall %.1f s at (%.0f, %.0f, %.0f); %d fetched back\n",
                    c.gates.size() - 1, c.car->GetNextCheckpoint(), c.longestStall / 1000.0, c.stallAt.x, c.stallAt.y,
                    c.stallAt.z, c.respawns);
    }
    for (const airace::CarLog& c : cars) {
        EXPECT_GE(c.laps, 2) << c.player->name;
        EXPECT_TRUE(c.inOrder) << c.player->name;
        EXPECT_GE(c.gates.size() - 1, 2u * static_cast<std::size_t>(m_race->GetCheckpointCount())) << c.player->name;
        EXPECT_LT(c.longestStall, 5000.0) << c.player->name;
    }
}

}  // namespace
