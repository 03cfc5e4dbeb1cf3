// The computer drivers' map in a hosted deathmatch: with no race, the routes come from the
// match's own navigation mesh, from the loading of its level until the match is let go.
#include "ai/AIController.h"
#include "ai/NavMesh.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "render/ModelScene.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/DeathmatchStates.h"
#include "session/game/RaceLevel.h"
#include "support/LevelData.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class DeathmatchDriversMapTest : public modeltest::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        qlog::SetLogStream(&m_log);
        ASSERT_TRUE(Start(false));
        const fs::path data = m_dir.Path() / "data";
        testsupport::CopyGeneratedLevel("Arena", data);
        fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data" / "levels" / "Arena.dth", data / "levels" / "Arena.dth");
        // Any deathmatch reads the one drivers' mesh of the data folder.
        const fs::path mesh = fs::path(QOR_RUN_DIR) / "data" / "levels" / "navMesh.mesh";
        ASSERT_TRUE(fs::exists(mesh)) << mesh;
        fs::copy_file(mesh, data / "levels" / "navMesh.mesh");
        ASSERT_TRUE(m_expected.Load("navMesh.mesh"));
        ASSERT_FALSE(m_expected.cells.empty());
        m_timer = std::make_unique<Timer>();
        m_events = std::make_unique<EventManager>();
        m_entities = std::make_unique<EntityManager>();
        m_levels = std::make_unique<LevelManager>();
    }

    void TearDown() override
    {
        m_state.reset();
        DeathmatchGame::ReleaseSession();
        DeathmatchGame::ReleaseWorld();
        m_levels.reset();
        m_entities.reset();
        m_events.reset();
        m_timer.reset();
        qlog::SetLogStream(nullptr);
        ModelSceneTest::TearDown();
    }

    std::ostringstream m_log;
    NavMesh m_expected;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<LevelManager> m_levels;
    std::unique_ptr<GameState> m_state;
};

TEST_F(DeathmatchDriversMapTest, HostedMatchGivesItsMeshToTheDriversUntilItIsLetGo)
{
    ASSERT_EQ(RaceLevel::Instance(), nullptr);
    EXPECT_EQ(AIController::NavigationMesh(), nullptr) << "no race and no match: no map";

    m_state.reset(DeathmatchGame::BeginHostedMatch("Arena", 10, 300000));
    ASSERT_NE(m_state, nullptr) << m_log.str();
    const DeathmatchSession* session = DeathmatchSession::Instance();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->HasLevel());

    const NavMesh* map = AIController::NavigationMesh();
    ASSERT_EQ(map, &session->GetNavMesh());
    EXPECT_EQ(map->cells.size(), m_expected.cells.size());
    EXPECT_EQ(map->routes, m_expected.routes);

    // A match whose level is gone has no map to drive on, and a released one none at all.
    DeathmatchSession::Instance()->UnloadLevel();
    EXPECT_EQ(AIController::NavigationMesh(), nullptr);
    DeathmatchGame::ReleaseSession();
    EXPECT_EQ(AIController::NavigationMesh(), nullptr);
}

}  // namespace
