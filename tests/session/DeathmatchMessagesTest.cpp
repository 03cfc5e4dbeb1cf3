// The deathmatch's server-to-client messages: the game init with its file name, the match's end
// flags inside the world snapshot, and the entities a client makes from their records through
// the kinds registered with the entity manager.
#include "app/EventManager.h"
#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/PlayerManager.h"
#include "session/net/SVEvents.h"
#include "session/net/Server.h"
#include "world/EntityManager.h"
#include "world/EntityTestSupport.h"
#include "world/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A received kind whose record is one byte, its kind 0 to 2; any other byte is refused.
class RecordCrate : public entity_test::TestCrate {
public:
    void Read(ByteStreamReader& reader) override
    {
        if (reader.ReadUInt8(kind) && kind > 2) reader.SetFailed();
    }
    std::uint8_t kind = 0;
};

BEntity* MakeRecordCrate(ByteStreamReader& reader)
{
    auto* crate = EntityManager::Instance()->New<RecordCrate>();
    crate->Read(reader);
    if (reader.Ok()) return crate;
    crate->Release();
    return nullptr;
}

// A client in a deathmatch: its registries, an empty session and a working folder of its own.
class DeathmatchMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("qor_dm_msg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "data" / "levels");
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        qlog::SetLogStream(&m_log);
        m_events = std::make_unique<EventManager>();
        m_entities = std::make_unique<EntityManager>();
        m_players = std::make_unique<PlayerManager>();
        m_players->Init();
        m_session = std::make_unique<DeathmatchSession>();
    }
    void TearDown() override
    {
        EntityManager::SetRecordKind(NetObject::TypeCrate, {});
        m_session.reset();
        m_players.reset();
        m_entities.reset();
        m_events.reset();
        m_world.reset();
        qlog::SetLogStream(nullptr);
        std::filesystem::current_path(m_oldDir);
        std::filesystem::remove_all(m_dir);
    }

    void Receive(const Bytes& frame)
    {
        ASSERT_TRUE(DispatchSVEvent(frame.data(), frame.size()));
        m_events->Dispatch();
    }
    bool Logged(const std::string& text) const { return m_log.str().find(text) != std::string::npos; }

    std::filesystem::path m_dir, m_oldDir;
    std::ostringstream m_log;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<PlayerManager> m_players;
    std::unique_ptr<DeathmatchSession> m_session;
    std::unique_ptr<PhysicsWorld> m_world;
};

Bytes GameInit(const std::string& name)
{
    Bytes frame{1, 0x00, 0x04, 0x93, 0xE0, 0, 0, 0, 10, 0, 0, 0x05, 0xDC,
                static_cast<std::uint8_t>(0x80 | name.size())};
    frame.insert(frame.end(), name.begin(), name.end());
    return frame;
}

TEST_F(DeathmatchMessagesTest, GameInitCarriesTheRulesTheElapsedTimeAndTheName)
{
    // The host's side: 300000 ms, 10 frags, the match started 1500 ms before the clock's 0.
    m_session->SetTimeLimit(300000);
    m_session->SetFragLimit(10);
    m_session->SetStartTime(-1500.0);
    m_session->SetName("Arena");
    SV_GameInit_Event init;
    EXPECT_EQ(Frame(init), GameInit("Arena"));
    EXPECT_EQ(ServerSendFlags(init, netsend::AllBits), 0x138u);

    // The client's: the file loads, the clock shows the host's elapsed time.
    std::ofstream("data/levels/Arena.dth") << "SPAWNPOINTS 1\n1 2 3\n";
    DeathmatchSession& client = *m_session;
    client.SetTimeLimit(0);
    client.SetStartTime(0.0);
    client.SetName("");
    Receive(GameInit("Arena"));
    EXPECT_TRUE(Logged("Got Game Init Event"));
    EXPECT_EQ(client.GetTimeLimit(), 300000);
    EXPECT_EQ(client.FragLimit(), 10);
    EXPECT_DOUBLE_EQ(client.GetStartTime(), -1500.0);
    EXPECT_EQ(client.GetName(), "Arena");
    ASSERT_EQ(client.GetSpawnPoints().size(), 1u);
}

TEST_F(DeathmatchMessagesTest, GameInitWithAHostileNameOrCutShortIsDropped)
{
    std::ofstream("data/levels/ok.dth") << "SPAWNPOINTS 1\n1 2 3\n";
    std::ofstream("data/x.dth") << "SPAWNPOINTS 1\n1 2 3\n";
    m_session->SetName("kept");
    for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string(""), std::string("ok.dth"),
                                    std::string("o k"), std::string(65, 'a')}) {
        SCOPED_TRACE(name);
        m_log.str("");
        Bytes frame = GameInit("");
        frame.pop_back();
        // Longer names take a two-byte length.
        if (name.size() < 128) {
            frame.push_back(static_cast<std::uint8_t>(0x80 | name.size()));
        }
        frame.insert(frame.end(), name.begin(), name.end());
        Receive(frame);
        EXPECT_TRUE(Logged("no plain file name"));
        EXPECT_EQ(m_session->GetName(), "kept");
        EXPECT_TRUE(m_session->GetSpawnPoints().empty());
        EXPECT_EQ(m_session->GetTimeLimit(), 0);
    }
    // A name that ends early: nothing of the message is applied.
    Bytes cut = GameInit("ok");
    cut.pop_back();
    Receive(cut);
    EXPECT_EQ(m_session->GetTimeLimit(), 0);
    EXPECT_EQ(m_session->GetName(), "kept");
    // A missing file: the client cannot play, the session keeps no level.
    m_log.str("");
    Receive(GameInit("nothere"));
    EXPECT_TRUE(Logged("does not load here"));
    // Without a session: read and dropped.
    m_session.reset();
    m_log.str("");
    Receive(GameInit("ok"));
    EXPECT_TRUE(Logged("Deathmatch no exitst!"));
}

TEST_F(DeathmatchMessagesTest, TheSnapshotCarriesTheEndFlagsAndTheLastOneIsGuaranteed)
{
    m_session->SetRoundOver(true);
    SV_WorldState_Event regular;
    SV_WorldState_Event last(true);
    EXPECT_EQ(Frame(regular), (Bytes{6, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(ServerSendFlags(regular, netsend::AllBits), 0x130u);
    EXPECT_EQ(ServerSendFlags(last, netsend::AllBits), 0x138u);

    // Each flag is set exactly by the byte 1.
    m_session->SetRoundOver(false);
    Receive({6, 1, 0, 1, 0, 0, 0});
    EXPECT_FALSE(m_session->IsRoundOver());
    EXPECT_TRUE(m_session->IsFragLimitReached());
    Receive({6, 1, 2, 0, 0, 0, 0});
    EXPECT_FALSE(m_session->IsRoundOver());
    EXPECT_FALSE(m_session->IsFragLimitReached());
    // Cut inside the record: dropped.
    m_session->SetRoundOver(true);
    Receive({6, 1, 0});
    EXPECT_TRUE(m_session->IsRoundOver());
}

TEST_F(DeathmatchMessagesTest, EntitiesAreFoundOrMadeByTheirKind)
{
    m_world = std::make_unique<PhysicsWorld>();
    EntityManager::SetRecordKind(NetObject::TypeCrate, {&MakeRecordCrate, nullptr});
    m_entities->HandleAddEvent(2, m_entities->New<entity_test::TestVehicle>());

    // A new crate (id 7, kind 1) and the car: both kept by the snapshot's sweep.
    Receive({6, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0, 0, 7, 0, 1, 0});
    m_events->Dispatch();
    ASSERT_NE(m_entities->GetEntity(7), nullptr);
    EXPECT_EQ(m_entities->GetEntity(7)->GetType(), NetObject::TypeCrate);
    EXPECT_EQ(static_cast<RecordCrate*>(m_entities->GetEntity(7))->kind, 1);
    EXPECT_NE(m_entities->GetEntity(2), nullptr);
    // The entity added message refreshes a mapped one in place.
    Receive({8, 0, 0, 0, 7, 0, 2});
    EXPECT_EQ(static_cast<RecordCrate*>(m_entities->GetEntity(7))->kind, 2);

    // Hostile entries drop the message whole: the sweep does not run, nothing new is mapped.
    const std::vector<Bytes> hostile{
        {6, 0, 0, 1, 0, 0, 0, 7, 1, 0},            // the crate's id named as a car
        {6, 0, 0, 1, 0, 0, 0, 9, 0, 5, 0},         // a crate kind out of range
        {6, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},         // id 0
        {6, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0},  // id -1
        {6, 0, 0, 1, 0, 0, 0, 9, 2, 0},            // a kind nobody registered
        {6, 0, 0, 1, 0, 0, 0, 9, 0},               // cut before the record
        {8, 0, 0, 0, 9, 200, 1},                   // a type byte beyond the kinds
    };
    for (const Bytes& frame : hostile) {
        SCOPED_TRACE(frame.size());
        Receive(frame);
        m_events->Dispatch();
        EXPECT_EQ(m_entities->GetEntityCount(), 2u);
        EXPECT_EQ(m_entities->GetEntity(9), nullptr);
        EXPECT_EQ(static_cast<RecordCrate*>(m_entities->GetEntity(7))->kind, 2);
    }
    EXPECT_TRUE(Logged("changed its kind"));
    EXPECT_TRUE(Logged("unknown entity type"));

    // Before the physics world exists nothing is made.
    m_world.reset();
    Receive({8, 0, 0, 0, 9, 0, 1});
    EXPECT_EQ(m_entities->GetEntity(9), nullptr);
    EXPECT_TRUE(Logged("No physics world yet"));
}

TEST_F(DeathmatchMessagesTest, ThePlayerRemovedNamingTheLocalPlayerLeavesNoLocalPlayer)
{
    Receive({3, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0x85, 'H', 'e', 'l', 'l', 'o'});
    ASSERT_NE(m_players->GetLocalPlayer(), nullptr);
    Receive({5, 0, 0, 0, 5});
    EXPECT_EQ(m_players->GetLocalPlayer(), nullptr);
    EXPECT_EQ(m_players->GetLocalVehicle(), nullptr);
}

TEST_F(DeathmatchMessagesTest, ChatLinesGoWhereTheHudTakesThemOrNowhere)
{
    Receive({11, 0x82, 'h', 'i'});
    std::vector<std::string> lines;
    SV_Chat_Event::SetLineSink([&](const std::string& line) { lines.push_back(line); });
    Receive({11, 0x83, 'h', 'i', 0x07});
    Receive({11, 0x85, 'h'});
    SV_Chat_Event::SetLineSink({});
    EXPECT_EQ(lines, std::vector<std::string>{"hi"});
}

TEST(ServerPlayerLimit, KeptWithinOneToThirtyTwo)
{
    Server server;
    for (auto [asked, kept] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {1, 1}, {16, 16}, {32, 32}, {33, 32}, {1 << 30, 32}}) {
        server.SetMaxPlayers(asked);
        EXPECT_EQ(server.GetMaxPlayers(), kept) << asked;
    }
}

}  // namespace
