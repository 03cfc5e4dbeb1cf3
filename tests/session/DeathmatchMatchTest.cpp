// A whole deathmatch over real UDP on 127.0.0.1: this test program hosts the match on the arena
// and starts itself again as the client, which joins by address and port and plays along to the
// end. The host scores its frags; the client sees the cars move in the snapshots, the frags
// arrive, the host's hostile messages dropped, and the match end at the frag limit or the time
// limit, with the results.
#include "SessionSupport.h"
#include "UdpRelay.h"

#include "ai/AIController.h"
#include "ai/NavMesh.h"
#include "app/MenuState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "math/ByteStreamWriter.h"
#include "render/GraphicsDevice.h"
#include "render/ModelScene.h"
#include "render/ParticleSystem.h"
#include "session/game/DeathmatchHooks.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/DeathmatchStates.h"
#include "session/game/RaceLevel.h"
#include "session/game/RaceResults.h"
#include "session/net/Client.h"
#include "session/net/SVEvents.h"
#include "support/LevelData.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace session_test;
using Clock = std::chrono::steady_clock;

// Bytes of a message of the host's own making, as a hostile host would send them.
class RawServerMessage : public SVEvent {
public:
    RawServerMessage(std::uint8_t id, std::vector<std::uint8_t> payload) : m_id(id), m_payload(std::move(payload)) {}
    std::uint8_t GetId() const override { return m_id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return true; }
    void Write(ByteStreamWriter& writer) override
    {
        for (std::uint8_t b : m_payload) writer.WriteUInt8(b);
    }
    void Read(ByteStreamReader&) override {}

private:
    std::uint8_t m_id;
    std::vector<std::uint8_t> m_payload;
};

// One process of the match: the window, the game's managers and the arena's data.
class DeathmatchMatchTest : public modeltest::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        qlog::SetLogStream(&m_log);
        ASSERT_TRUE(Start(false));
        for (const char* name : {"caddy", "turret", "rocket"}) CopyGeneratedModel(name);
        testsupport::CopyGeneratedLevel("Arena", m_dir.Path() / "data");
        std::filesystem::copy_file(std::filesystem::path(QOR_SOURCE_DIR) / "data" / "levels" / "Arena.dth",
                                   m_dir.Path() / "data" / "levels" / "Arena.dth");
        m_timer = std::make_unique<Timer>();
        m_events = std::make_unique<EventManager>();
        m_particles = std::make_unique<ParticleSystem>();
        m_entities = std::make_unique<EntityManager>();
        m_levels = std::make_unique<LevelManager>();
        m_players = std::make_unique<PlayerManager>();
        m_network = std::make_unique<NetworkManager>();
        m_client = std::make_unique<Client>();
        DeathmatchHooks::returnToNetworkMenus = [this](const RaceResults& results) { m_results = results; };
    }

    void TearDown() override
    {
        m_game.reset();
        DeathmatchHooks::returnToNetworkMenus = {};
        m_client.reset();
        m_network.reset();
        m_players.reset();
        m_levels.reset();
        m_entities.reset();
        m_particles.reset();
        m_events.reset();
        m_timer.reset();
        Vehicle::SetGameLinks({});
        qlog::SetLogStream(nullptr);
        ModelSceneTest::TearDown();
    }

    // Game frames until done() or the time is up; each frame also runs frame().
    bool Frames(const std::function<bool()>& done, int ms, const std::function<void()>& frame = {})
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            m_timer->Update();
            m_events->Dispatch();
            m_game->Update();
            if (frame) frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    Vehicle* CarOf(std::uint32_t networkId) const
    {
        const Player* p = m_players->GetPlayer(networkId);
        return p ? dynamic_cast<Vehicle*>(m_entities->GetEntity(p->entityId)) : nullptr;
    }
    bool Logged(const std::string& text) const { return m_log.str().find(text) != std::string::npos; }

    // The host's side of a match that ends by its frag limit ("frag") or its time limit ("time").
    void HostMatch(const std::string& end);
    void HostCrowdMatch();
    void HostLossyMatch();

    std::ostringstream m_log;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<ParticleSystem> m_particles;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<LevelManager> m_levels;
    std::unique_ptr<PlayerManager> m_players;
    std::unique_ptr<NetworkManager> m_network;
    std::unique_ptr<Client> m_client;
    std::unique_ptr<StateManager> m_game = std::make_unique<StateManager>(nullptr, true);
    std::optional<RaceResults> m_results;
};

// The host's car goes round the spawn points, one a second, so the clients' copies move.
void HopRound(Vehicle* car, long sinceMs, long& hops)
{
    const DeathmatchSession* session = DeathmatchSession::Instance();
    if (!car || !session || sinceMs <= 1000 * hops || session->GetSpawnPoints().empty()) return;
    const auto& points = session->GetSpawnPoints();
    car->Teleport(points[static_cast<std::size_t>(hops++) % points.size()], Matrix4{});
}

pid_t StartClientProcess(std::uint16_t port, const std::string& end)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("QOR_TEST_DM_PORT=" + std::to_string(port));
    env.push_back("QOR_TEST_DM_END=" + end);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=DeathmatchMatchTest.ClientSide";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return child;
}

// The child's exit status, waiting at most ms.
std::optional<int> WaitChild(pid_t child, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return std::nullopt;
}

void DeathmatchMatchTest::HostMatch(const std::string& end)
{
    DeathmatchGame::HostSettings settings;
    settings.port = 0;
    settings.openToNetwork = false;
    settings.fragLimit = end == "frag" ? 2 : 100;
    settings.timeLimitMs = end == "frag" ? 60000 : 4000;
    ASSERT_TRUE(DeathmatchGame::HostMatch(settings, *m_game));
    // The match's first frame: the host's own car exists and the server listens.
    m_game->Update();
    Server* server = Server::Instance();
    ASSERT_NE(server, nullptr);
    const pid_t child = StartClientProcess(server->LocalPort(), end);
    ASSERT_GT(child, 0);

    // The client joins: a remote player with its car.
    const bool joined = Frames([&] { return m_players->GetPlayers().size() == 2 && CarOf(m_players->GetPlayers().rbegin()->first); }, 8000);
    EXPECT_TRUE(joined);
    // The host's car goes round the spawn points; after two seconds (frag) it scores a frag a
    // second.
    const auto start = Clock::now();
    int frags = 0;
    long hops = 0;
    bool hostile = end != "frag";
    const bool ended = Frames([&] { return m_results.has_value(); }, end == "lost" ? 3000 : 20000, [&] {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        Vehicle* mine = CarOf(0);
        HopRound(mine, since, hops);
        if (end == "frag" && mine && since > 2000 + 1000 * frags && frags < 2) mine->SetFrags(static_cast<std::int8_t>(++frags));
        if (!hostile && mine && since > 1500) {
            // Hostile messages mid-match, once the client holds the host's car: a snapshot naming
            // that car as a prop, a player record cut short.
            hostile = true;
            const auto carId = static_cast<std::uint8_t>(mine->GetId());
            RawServerMessage wrongKind(SV_WorldState_Event::Id, {1, 0, 0, 0, 1, 0, 0, 0, carId, 3, 0});
            RawServerMessage cut(SV_PlayerAdded_Event::Id, {0, 0, 0, 9, 0, 0, 0, 9, 0x85, 'X'});
            server->SendEvent(wrongKind, platform::net::kAllPlayers, netsend::AllBits);
            server->SendEvent(cut, platform::net::kAllPlayers, netsend::AllBits);
        }
    });
    if (end == "lost") {
        // The host goes away mid-match: its state ends with the game.
        EXPECT_FALSE(ended);
        m_game.reset();
    } else {
        ASSERT_TRUE(ended);
        EXPECT_TRUE(m_results->roundOver);
    }
    if (end == "frag") {
        EXPECT_EQ(m_results->fragCount, 2);
        EXPECT_EQ(m_results->place, 1);
    }
    const std::optional<int> status = WaitChild(child, 20000);
    ASSERT_TRUE(status.has_value()) << "the client did not end";
    EXPECT_EQ(*status, 0) << "the client's side failed";
}

// Two clients: one there from the start that leaves mid-match, one that joins late and plays to
// the end; the host counts its players up to three and back to two.
void DeathmatchMatchTest::HostCrowdMatch()
{
    DeathmatchGame::HostSettings settings;
    settings.port = 0;
    settings.openToNetwork = false;
    settings.fragLimit = 2;
    settings.timeLimitMs = 60000;
    ASSERT_TRUE(DeathmatchGame::HostMatch(settings, *m_game));
    m_game->Update();
    Server* server = Server::Instance();
    ASSERT_NE(server, nullptr);
    const std::uint16_t port = server->LocalPort();
    const pid_t leaver = StartClientProcess(port, "leave");
    ASSERT_GT(leaver, 0);
    ASSERT_TRUE(Frames([&] { return m_players->GetPlayers().size() == 2; }, 8000));
    const auto start = Clock::now();
    pid_t late = -1;
    int frags = 0;
    std::size_t most = 0;
    long hops = 0;
    bool backToTwo = false;
    const bool ended = Frames([&] { return m_results.has_value(); }, 30000, [&] {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (late < 0 && since > 2000) late = StartClientProcess(port, "late");
        const std::size_t count = m_players->GetPlayers().size();
        most = std::max(most, count);
        if (most == 3 && count == 2) backToTwo = true;
        Vehicle* mine = CarOf(0);
        HopRound(mine, since, hops);
        if (mine && backToTwo && since > 9000 + 1000 * frags && frags < 2) mine->SetFrags(static_cast<std::int8_t>(++frags));
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(most, 3u);
    EXPECT_TRUE(backToTwo);
    for (pid_t child : {leaver, late}) {
        ASSERT_GT(child, 0);
        const std::optional<int> status = WaitChild(child, 20000);
        ASSERT_TRUE(status.has_value()) << "a client did not end";
        EXPECT_EQ(*status, 0) << "a client's side failed";
    }
}

// Two clients through a relay that loses a tenth of the datagrams and delays the rest by 150 ms:
// both join, see the frags and the end, and show the same places.
void DeathmatchMatchTest::HostLossyMatch()
{
    DeathmatchGame::HostSettings settings;
    settings.port = 0;
    settings.openToNetwork = false;
    settings.fragLimit = 2;
    settings.timeLimitMs = 60000;
    ASSERT_TRUE(DeathmatchGame::HostMatch(settings, *m_game));
    m_game->Update();
    Server* server = Server::Instance();
    ASSERT_NE(server, nullptr);
    UdpRelay relay(server->LocalPort(), 0.1, 150);
    std::vector<pid_t> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(StartClientProcess(relay.Port(), "relay"));
    const bool joined = Frames([&] { return m_players->GetPlayers().size() == 3; }, 20000);
    EXPECT_TRUE(joined);
    const auto start = Clock::now();
    int frags = 0;
    long hops = 0;
    const bool ended = Frames([&] { return m_results.has_value(); }, 30000, [&] {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        Vehicle* mine = CarOf(0);
        HopRound(mine, since, hops);
        if (joined && mine && since > 3000 + 1000 * frags && frags < 2) mine->SetFrags(static_cast<std::int8_t>(++frags));
    });
    EXPECT_TRUE(ended);
    EXPECT_GT(relay.Dropped(), 0u);
    for (pid_t child : clients) {
        ASSERT_GT(child, 0);
        const std::optional<int> status = WaitChild(child, 25000);
        ASSERT_TRUE(status.has_value()) << "a client did not end";
        EXPECT_EQ(*status, 0) << "a client's side failed";
    }
}

TEST_F(DeathmatchMatchTest, ClientSide)
{
    const char* port = std::getenv("QOR_TEST_DM_PORT");
    const char* endVar = std::getenv("QOR_TEST_DM_END");
    if (!port || !endVar) GTEST_SKIP() << "run by the host's tests only";
    if (IsSkipped()) return;
    const std::string end = endVar;
    // Through the relay's losses and delays the connect and the introduction are resent, and one
    // join in a hundred takes more than the game's 5 s to connect (up to 9 s seen).
    if (end == "relay") m_client->SetConnectTimeout(20000);
    ASSERT_TRUE(DeathmatchGame::JoinMatch(std::string("127.0.0.1:") + port, "Client3", *m_game));

    std::optional<Vector3> firstSeen;
    float moved = 0.0f;
    int hostFrags = 0;
    bool sawEnd = false;
    bool sawLocal = false;
    bool followed = false;
    std::string message;
    DeathmatchHooks::showMessage = [&](const std::string& text) { message = text; };
    // A picture of the client's view once the match has run for three seconds.
    const auto joinedAt = Clock::now();
    bool shot = end != "frag";
    std::optional<double> remainingAtJoin;
    std::optional<Clock::time_point> localSince;
    DeathmatchHooks::frameDrawn = [&] {
        if (shot || Clock::now() - joinedAt < std::chrono::seconds(3) || !m_players->GetLocalVehicle()) return;
        shot = true;
        const auto path = std::filesystem::path(QOR_RUN_DIR).parent_path() / "screenshots" / "deathmatch_client.png";
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(GraphicsDevice::Instance()->SaveScreenshot(path.string().c_str()));
    };
    const auto leaving = [&] { return end == "leave" && localSince && Clock::now() - *localSince > std::chrono::seconds(6); };
    const bool ended = Frames([&] { return m_results.has_value() || leaving(); }, 30000, [&] {
        sawLocal = sawLocal || m_players->GetLocalVehicle() != nullptr;
        if (sawLocal && !localSince) localSince = Clock::now();
        if (auto* match = dynamic_cast<DeathmatchServerState*>(m_game->Current())) {
            auto* local = dynamic_cast<Vehicle*>(m_players->GetLocalVehicle());
            followed = followed || (local && match->GetCamera().GetTarget() == local);
        }
        const DeathmatchSession* joined = DeathmatchSession::Instance();
        if (sawLocal && joined && !joined->GetName().empty() && !remainingAtJoin)
            remainingAtJoin = joined->TimeLimitMs() - (m_timer->GameTime() - joined->StartTimeMs());
        if (Vehicle* host = CarOf(0)) {
            const Vector3 p = host->ChassisPosition();
            if (!firstSeen) firstSeen = p;
            moved = std::max(moved, Length(p - *firstSeen));
            hostFrags = std::max<int>(hostFrags, host->GetFrags());
        }
        if (const DeathmatchSession* session = DeathmatchSession::Instance())
            sawEnd = sawEnd || (end == "time" ? session->IsRoundOver() : session->IsFragLimitReached());
    });
    DeathmatchHooks::showMessage = {};
    DeathmatchHooks::frameDrawn = {};
    EXPECT_TRUE(shot);
    ASSERT_TRUE(ended) << m_log.str();
    EXPECT_TRUE(sawLocal);
    // The camera takes the client's own car once it has arrived.
    EXPECT_TRUE(followed);
    if (end == "leave") {
        // Leaving mid-match: the match's state ends here and the host lets the player go.
        EXPECT_GT(moved, 1.0f);
        m_game.reset();
        EXPECT_TRUE(m_results.has_value());
        return;
    }
    if (end == "late") {
        // Joined at least two seconds into a 60 s match: the clock shows the host's time.
        ASSERT_TRUE(remainingAtJoin.has_value());
        EXPECT_LT(*remainingAtJoin, 58000.0);
        EXPECT_GT(*remainingAtJoin, 40000.0);
    }
    if (end == "lost") {
        // Back to the menus with a message, and no place: the match did not end.
        EXPECT_TRUE(Logged("The connection to the host was lost"));
        EXPECT_EQ(message, "The connection to the host was lost.");
        EXPECT_FALSE(m_results->roundOver);
        EXPECT_EQ(m_results->place, 0);
        return;
    }
    EXPECT_TRUE(firstSeen.has_value());
    EXPECT_GT(moved, 1.0f);
    EXPECT_TRUE(sawEnd);
    EXPECT_TRUE(m_results->roundOver);
    EXPECT_TRUE(Logged("Got Game Init Event"));
    if (end == "frag" || end == "late" || end == "relay") {
        EXPECT_EQ(hostFrags, 2);
        EXPECT_EQ(m_results->place, 2);
    }
    if (end == "frag") {
        EXPECT_TRUE(Logged("changed its kind"));
        EXPECT_TRUE(Logged("dropped"));
    }
}

TEST_F(DeathmatchMatchTest, AJoinThatFailsGoesBackToTheMenusWithNothingLeft)
{
    if (IsSkipped()) return;
    // A port that nobody hosts on: the connect fails within its time-out.
    m_client->SetConnectTimeout(500);
    ASSERT_TRUE(DeathmatchGame::JoinMatch("127.0.0.1:9", "Client3", *m_game));
    std::string message;
    DeathmatchHooks::showMessage = [&](const std::string& text) { message = text; };
    const bool back = Frames([&] { return dynamic_cast<MenuState*>(m_game->Current()) != nullptr; }, 5000);
    DeathmatchHooks::showMessage = {};
    EXPECT_TRUE(back);
    EXPECT_EQ(message, "The host could not be reached.");
    EXPECT_EQ(PhysicsWorld::Instance(), nullptr);
    EXPECT_EQ(DeathmatchSession::Instance(), nullptr);
    // A refused text starts nothing.
    EXPECT_FALSE(DeathmatchGame::JoinMatch("127.0.0.1:0", "Client3", *m_game));
}

// With no race, the computer drivers find their routes on the hosted match's own mesh, from the
// loading of its level until the match is let go.
TEST_F(DeathmatchMatchTest, AHostedMatchGivesItsNavigationMeshToTheComputerDrivers)
{
    if (IsSkipped()) return;
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(QOR_RUN_DIR) / "data" / "levels" / "navMesh.mesh";
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    fs::copy_file(shipped, m_dir.Path() / "data" / "levels" / "navMesh.mesh");
    NavMesh expected;
    ASSERT_TRUE(expected.Load("navMesh.mesh"));
    ASSERT_FALSE(expected.cells.empty());
    ASSERT_EQ(RaceLevel::Instance(), nullptr);
    EXPECT_EQ(AIController::NavigationMesh(), nullptr) << "no race and no match: no map";

    std::unique_ptr<GameState> state(DeathmatchGame::BeginHostedMatch("Arena", 10, 300000));
    ASSERT_NE(state, nullptr) << m_log.str();
    DeathmatchSession* session = DeathmatchSession::Instance();
    ASSERT_NE(session, nullptr);
    const NavMesh* map = AIController::NavigationMesh();
    EXPECT_EQ(map, &session->GetNavMesh());
    if (map) {
        EXPECT_EQ(map->cells.size(), expected.cells.size());
        EXPECT_EQ(map->routes, expected.routes);
    }
    // A match whose level is gone has no map to drive on, and a released one none at all.
    session->UnloadLevel();
    EXPECT_EQ(AIController::NavigationMesh(), nullptr);
    state.reset();
    DeathmatchGame::ReleaseSession();
    DeathmatchGame::ReleaseWorld();
    EXPECT_EQ(AIController::NavigationMesh(), nullptr);
}

TEST_F(DeathmatchMatchTest, AMatchEndsAtItsFragLimitOnTheClientToo)
{
    if (IsSkipped()) return;
    HostMatch("frag");
}

TEST_F(DeathmatchMatchTest, TheHostsLossSendsTheClientBackToTheMenus)
{
    if (IsSkipped()) return;
    HostMatch("lost");
}

TEST_F(DeathmatchMatchTest, AClientLeavesMidMatchAndALateOneSeesTheHostsClock)
{
    if (IsSkipped()) return;
    HostCrowdMatch();
}

TEST_F(DeathmatchMatchTest, UnderLossAndDelayEveryClientSeesTheSameEnd)
{
    if (IsSkipped()) return;
    HostLossyMatch();
}

TEST_F(DeathmatchMatchTest, AMatchEndsAtItsTimeLimitOnTheClientToo)
{
    if (IsSkipped()) return;
    HostMatch("time");
}

}  // namespace
