// Three computer drivers race round Test_Big on the shipped race "test" with the real car physics
// and no window, the game clock stepped by the test: how far each gets, gate by gate, in a bounded
// game time, with its lap times and its longest stall printed.
#include "AIRaceSupport.h"

#include "app/Log.h"
#include "render/ModelFile.h"
#include "session/game/LevelFile.h"
#include "support/GfxTestWindow.h"
#include "support/LevelData.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(airace::InstallNavMesh(data)) << "the build makes the drivers' mesh";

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

    // A car with the caddy's shapes and wheels.
    bool BuildCaddy(Vehicle& car)
    {
        std::vector<BoundingVolume> shapes(m_caddy.Shapes().begin(), m_caddy.Shapes().end());
        std::vector<BoundingVolume> wheels;
        for (const SubMeshRecord& sub : m_caddy.SubMeshes()) wheels.push_back(sub.volume);
        return car.GetCar().Build(shapes, wheels, &car);
    }

    // A computer driver's car, as the server makes one.
    airace::CarLog AddDriver(std::uint32_t networkId, const std::string& name)
    {
        const std::int32_t id = static_cast<std::int32_t>(networkId) + 1;
        Vehicle* car = m_entities->NewVehicle();
        EXPECT_NE(car, nullptr);
        EXPECT_TRUE(BuildCaddy(*car));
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

TEST_F(AIRaceTest, ThreeComputerDriversRaceRoundTestBigThroughTheirGates)
{
    std::vector<airace::CarLog> cars;
    for (std::uint32_t i = 1; i <= 3; ++i) cars.push_back(AddDriver(i, "Computer " + std::to_string(i)));
    // The quick race's grid: the player's car first, then its three opponents. The player drives
    // off out of their way: here its car is taken off the circuit before the start.
    Vehicle* player = m_entities->NewVehicle();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(BuildCaddy(*player));
    std::vector<Vehicle*> grid{player};
    for (const airace::CarLog& c : cars) grid.push_back(c.car);
    m_race->PlaceVehiclesAtStart(grid);
    player->Teleport(Vector3{50.0f, 80.0f, 0.0f}, Matrix4{});
    m_race->SetRaceStarted(true);
    m_race->SetRaceOver(false);

    // A lap takes a driver about 40 s; the run stops by itself when every car has run the race's
    // laps, or at the bound.
    constexpr double kBoundMs = 200000.0;
    const int laps = m_race->GetLaps();
    ASSERT_EQ(laps, 3);
    airace::RaceRunner runner(*m_server, *m_race, cars);
    auto done = [&] {
        return std::all_of(cars.begin(), cars.end(), [&](const airace::CarLog& c) { return c.laps >= laps; });
    };
    while (!done() && runner.Now() < kBoundMs) runner.Frame();

    std::printf("[ race ] drivers' mesh of %zu cells; game time %.1f s\n", m_race->GetNavMesh().cells.size(),
                runner.Now() / 1000.0);
    for (const airace::CarLog& c : cars) {
        std::printf("[ race ] %s: %d laps,", c.player->name.c_str(), c.laps);
        double total = 0.0;
        for (std::size_t k = 0; k < c.lapTimes.size(); ++k) {
            std::printf(" %.2f s", c.lapTimes[k] / 1000.0);
            if (k < static_cast<std::size_t>(laps)) total += c.lapTimes[k];
        }
        if (c.laps >= laps) std::printf(" (the race in %.2f s)", total / 1000.0);
        std::printf("; %zu gates passed; next gate %d; longest stall %.1f s at (%.0f, %.0f, %.0f); %d fetched back\n",
                    c.gates.size() - 1, c.car->GetNextCheckpoint(), c.longestStall / 1000.0, c.stallAt.x, c.stallAt.y,
                    c.stallAt.z, c.respawns);
    }
    // Every car leaves the grid and takes its gates in order, and the leaders run the race's laps.
    // The drivers never reverse, nor does anything fetch back a car that is stuck on its wheels,
    // so a car knocked off the road onto the bank in the bunch may stay there.
    int finished = 0;
    for (const airace::CarLog& c : cars) {
        EXPECT_TRUE(c.inOrder) << c.player->name;
        EXPECT_GE(c.gates.size() - 1, 2u) << c.player->name;
        if (c.laps >= laps) ++finished;
    }
    EXPECT_GE(finished, 1);
}

}  // namespace
