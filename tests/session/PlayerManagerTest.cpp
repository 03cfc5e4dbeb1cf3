/*
 * Checks the player registry against a live entity manager, and then the byte form of a single
 * player record. Players and vehicles are tied together only by the entity id stored in the
 * player, so a test can register a player before its vehicle exists, after it, or with an id that
 * names no vehicle. Lookups and refusals go by the network id instead. The record test at the end
 * uses neither manager, just a writer and readers.
 */
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "session/game/PlayerManager.h"
#include "world/EntityManager.h"
#include "world/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using entity_test::TestCrate;
using entity_test::TestVehicle;

class PlayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_entities = std::make_unique<EntityManager>();
        m_players = std::make_unique<PlayerManager>();
        // Init has to come before the first registration; until then CreatePlayer returns null.
        m_players->Init();
    }

    // Returns the id it was given, so a call can stand directly as the entity id argument of
    // CreatePlayer.
    std::int32_t AddVehicle(std::int32_t id)
    {
        m_entities->HandleAddEvent(id, m_entities->New<TestVehicle>());
        return id;
    }

    // Members are destroyed in reverse order, so the player manager goes while the entity manager
    // still exists.
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<PlayerManager> m_players;
};

TEST_F(PlayerManagerTest, ANetworkIdIsRegisteredOnce)
{
    // The arguments are entity id, network id and name. The four attempts use entity ids 5, 6, 8
    // and 9 but share network id 7, so only the network id can cause the refusals.
    Player* first = m_players->CreatePlayer(5, 7, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_players->CreatePlayer(6, 7, "second"), nullptr);
    Player copy(8, 7, "third");
    EXPECT_EQ(m_players->AddPlayerCopy(copy), nullptr);
    EXPECT_EQ(m_players->AddPlayer(std::make_unique<Player>(9, 7, "fourth")), nullptr);
    EXPECT_EQ(m_players->GetPlayer(7), first);
    EXPECT_EQ(first->name, "first");
    EXPECT_EQ(m_players->GetPlayers().size(), 1u);
}

TEST_F(PlayerManagerTest, NothingRegistersBeforeInitOrAfterClear)
{
    PlayerManager fresh;
    EXPECT_EQ(fresh.CreatePlayer(1, 1, "x"), nullptr);
    // Clear ends the initialised state as well as emptying the registry, so registering after it
    // is refused just as before Init.
    m_players->Clear();
    EXPECT_FALSE(m_players->IsInited());
    EXPECT_EQ(m_players->CreatePlayer(1, 1, "x"), nullptr);
}

TEST_F(PlayerManagerTest, AscendingUnsignedOrderAndCycling)
{
    const std::int32_t a = AddVehicle(1), b = AddVehicle(2), c = AddVehicle(3);
    // Registered out of order on purpose. Compared as a signed number, 0x80000001 would be
    // negative and come before 0; the expected order puts it last.
    m_players->CreatePlayer(c, 0x80000001u, "high");
    m_players->CreatePlayer(a, 0, "host");
    m_players->CreatePlayer(b, 2, "ai");
    std::vector<std::uint32_t> order;
    for (const auto& [id, p] : m_players->GetPlayers()) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 2, 0x80000001u}));
    // The cursor sits on the first player after a registration, so the cycle goes on from there.
    std::vector<std::int32_t> cycle;
    // From a (network id 0) the steps give b (2), c (0x80000001), then wrap round to a and on to
    // b. Four steps over three players make the wrap visible.
    for (int i = 0; i < 4; ++i) cycle.push_back(m_players->NextPlayer()->GetId());
    EXPECT_EQ(cycle, (std::vector<std::int32_t>{b, c, a, b}));
}

TEST_F(PlayerManagerTest, NextPlayerSkipsPlayersWithoutACar)
{
    EXPECT_EQ(m_players->NextPlayer(), nullptr);
    // Entity 1 exists but is no vehicle, and entity 99 below does not exist at all; both kinds of
    // player are passed over.
    m_entities->HandleAddEvent(1, m_entities->New<TestCrate>());
    m_players->CreatePlayer(1, 0, "on a crate");
    m_players->CreatePlayer(99, 1, "no car");
    EXPECT_EQ(m_players->NextPlayer(), nullptr);
    const std::int32_t v = AddVehicle(2);
    m_players->CreatePlayer(v, 3, "driver");
    EXPECT_EQ(m_players->NextPlayer()->GetId(), v);
    // With one driver the search goes past the other two and comes back to the same player instead
    // of giving null.
    EXPECT_EQ(m_players->NextPlayer()->GetId(), v);
}

TEST_F(PlayerManagerTest, CopiesKeepDefaultControls)
{
    Player source(4, 9, "remote");
    source.inputBits = 0x21;
    source.aim = {0, 0, 1};
    source.weaponSlot = 3;
    // The copy is partial: it takes the input bits, while aim and weapon slot stay at a new
    // player's values, x 1 and slot 0, whatever the source held.
    Player* copy = m_players->AddPlayerCopy(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->inputBits, 0x21u);
    EXPECT_EQ(copy->aim.x, 1.0f);
    EXPECT_EQ(copy->aim.z, 0.0f);
    EXPECT_EQ(copy->weaponSlot, 0);
}

TEST_F(PlayerManagerTest, TheLocalVehicleIsFoundOnceItIsMapped)
{
    Player* local = m_players->CreatePlayer(1, 0, "host");
    m_players->SetLocalPlayer(local);
    EXPECT_EQ(m_players->GetLocalVehicle(), nullptr);
    // SetLocalPlayer is not called again: the vehicle is looked up through the player's entity id
    // at the time of asking.
    AddVehicle(1);
    ASSERT_NE(m_players->GetLocalVehicle(), nullptr);
    EXPECT_EQ(m_players->GetLocalVehicle()->GetId(), 1);
    // The argument is the network id 0, not the entity id 1. Removal also forgets the local
    // player, which would otherwise be left pointing at a removed record.
    m_players->RemovePlayer(0);
    EXPECT_EQ(m_players->GetLocalPlayer(), nullptr);
}

TEST_F(PlayerManagerTest, ClearRemovesEveryPlayersCar)
{
    m_players->CreatePlayer(AddVehicle(1), 0, "host");
    m_players->CreatePlayer(AddVehicle(2), 5, "remote");
    // No player names vehicle 3, so it must survive; Clear removes the players' entities, not the
    // whole world.
    AddVehicle(3);
    m_players->Clear();
    EXPECT_TRUE(m_players->GetPlayers().empty());
    EXPECT_EQ(m_entities->GetEntity(1), nullptr);
    EXPECT_EQ(m_entities->GetEntity(2), nullptr);
    EXPECT_NE(m_entities->GetEntity(3), nullptr);
}

TEST(PlayerRecordTest, ExactBytesAndShortRecords)
{
    // Every byte of the two ids differs, so a swapped field or byte order would show. The ids are
    // written high byte first, then 0x82 for a name of two letters, which is 0x80 plus the length.
    Player p(0x01020304, 0xA0B0C0D0u, "Hi");
    ByteStreamWriter w;
    p.Write(w);
    EXPECT_EQ(w.Buffer(), (std::vector<std::uint8_t>{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0x82, 'H', 'i'}));

    Player back;
    ByteStreamReader r(w.Data(), static_cast<std::uint32_t>(w.Size()));
    back.Read(r);
    EXPECT_EQ(back.entityId, p.entityId);
    EXPECT_EQ(back.networkId, p.networkId);
    EXPECT_EQ(back.name, "Hi");

    // A name longer than the bytes left fails the stream and keeps the old name.
    const std::vector<std::uint8_t> longName{0, 0, 0, 1, 0, 0, 0, 2, 0x85, 'a'};
    Player named(0, 0, "kept");
    ByteStreamReader r2(longName.data(), static_cast<std::uint32_t>(longName.size()));
    // Both ids are complete here, and 0x85 announces five letters where one is left. The failure
    // falls in the name and is reported through Ok() without an exception.
    named.Read(r2);
    EXPECT_FALSE(r2.Ok());
    EXPECT_EQ(named.name, "kept");

    const std::vector<std::uint8_t> shortRecord{0, 0, 0};
    ByteStreamReader r3(shortRecord.data(), static_cast<std::uint32_t>(shortRecord.size()));
    // Three bytes cannot fill the first four-byte id, and that failure is thrown, unlike the one
    // in the name.
    EXPECT_THROW(back.Read(r3), std::underflow_error);
}

}  // namespace
