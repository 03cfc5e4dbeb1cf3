/*
 * Pins down the message formats between client and server byte by byte, and what handling each
 * message does to players and entities. A frame is an id byte followed by big-endian fields.
 * Dispatching a frame posts an event, and a later EventManager dispatch applies it, so most checks
 * have two stages: was it posted, and what changed. Malformed client input throws before anything
 * is queued, while a server message reports a bad payload through Decode. Removing an entity posts
 * a further event and so takes one more dispatch. The closing tests cover the server's engine tone
 * and its entity ids.
 */
#include "app/EventManager.h"
#include "app/Log.h"
#include "input/InputTypes.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/SVEvents.h"
#include "session/net/Server.h"
#include "world/EntityManager.h"
#include "world/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The float's IEEE 754 bits, highest byte first: 1.0f is 0x3F800000 and gives 3F 80 00 00. The
// copy through memcpy avoids reading a float through an integer pointer, which is undefined.
Bytes FloatBytes(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
}

// Joins pieces in order, so an expected frame can mix literal bytes with FloatBytes results.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A game with a host player (0) and a remote one (5), an event queue and a captured log.
class NetCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
        m_events = std::make_unique<EventManager>();
        m_entities = std::make_unique<EntityManager>();
        m_players = std::make_unique<PlayerManager>();
        m_players->Init();
        // The first number is the entity id and the second the network id: the host drives entity
        // 1 as player 0, the remote player entity 2 as player 5. The byte tables below rely on
        // these values.
        m_host = m_players->CreatePlayer(1, 0, "Blah");
        m_remote = m_players->CreatePlayer(2, 5, "Hello");
    }
    void TearDown() override
    {
        m_players.reset();
        m_entities.reset();
        m_events.reset();
        // Unhooked after the managers are gone, so they can log until their end, and before m_log
        // is destroyed with the fixture.
        qlog::SetLogStream(nullptr);
    }

    // The client-to-server message as the server's handler takes it, then the next dispatch.
    bool Receive(const Bytes& frame, std::uint32_t sender = 5)
    {
        // A refused frame throws out of DispatchCLEvent, so the dispatch below does not run for
        // it.
        ByteStreamReader reader(frame.data(), static_cast<std::uint32_t>(frame.size()));
        const bool posted = DispatchCLEvent(reader, sender);
        m_events->Dispatch();
        return posted;
    }

    // Builds the frame with the event's own writer, which lets bad values such as a NaN aim or
    // item 5 through; refusing them is the reading side's work.
    static Bytes InputFrame(std::uint16_t bits, Vector3 aim, std::uint8_t slot, std::uint8_t item)
    {
        CL_Input_Event e;
        e.inputBits = bits;
        e.aim = aim;
        e.weaponSlot = slot;
        e.heldItem = item;
        return Frame(e);
    }

    std::ostringstream m_log;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<PlayerManager> m_players;
    Player* m_host = nullptr;
    Player* m_remote = nullptr;
};

TEST_F(NetCodecTest, InputExactBytesAndFlags)
{
    CL_Input_Event e;
    e.inputBits = (1u << ActionAccelerate) | (1u << ActionFirePrimary);
    e.aim = {0.0f, 1.0f, -2.5f};
    e.weaponSlot = 3;
    e.heldItem = CL_Input_Event::NoItem;
    const Bytes frame = Frame(e);
    // One id byte, two of input bits, twelve of aim, then slot and item: 1 + 2 + 12 + 1 + 1 = 17.
    // The bits 0 and 5 make 0x0021, and NoItem travels as 255.
    EXPECT_EQ(frame, Cat({{2, 0x00, 0x21}, FloatBytes(0.0f), FloatBytes(1.0f), FloatBytes(-2.5f), {3, 255}}));
    EXPECT_EQ(frame.size(), 17u);
    EXPECT_EQ(ClientSendFlags(e), 0x110u);
    CL_Chat_Event chat;
    EXPECT_EQ(ClientSendFlags(chat), 0x100u);
}

TEST_F(NetCodecTest, InputReachesTheSendersPlayer)
{
    ASSERT_TRUE(Receive(InputFrame(0xFFFF, {0, 0, 2}, 7, 1)));
    EXPECT_EQ(m_remote->inputBits, 0x1FFFu);  // bits 13 to 15 cleared
    EXPECT_FLOAT_EQ(m_remote->aim.z, 1.0f);   // normalised
    EXPECT_EQ(m_remote->weaponSlot, 7);
    // The sender's id picks the player, so the host's bits stay as they were.
    EXPECT_EQ(m_host->inputBits, 0u);

    // A slot that names no weapon and a zero aim leave the last ones.
    ASSERT_TRUE(Receive(InputFrame(0x21, {0, 0, 0}, 200, 2)));
    EXPECT_EQ(m_remote->inputBits, 0x21u);
    EXPECT_EQ(m_remote->weaponSlot, 7);
    EXPECT_FLOAT_EQ(m_remote->aim.z, 1.0f);
}

TEST_F(NetCodecTest, MalformedInputIsRefusedWhole)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Bytes good = InputFrame(0x01, {1, 0, 0}, 1, 0);
    // Without the item byte the frame has 16 bytes, and the long one below has 18; exactly 17 are
    // accepted.
    Bytes shortFrame(good.begin(), good.end() - 1);
    Bytes longFrame = good;
    longFrame.push_back(0);
    struct Case {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"short", shortFrame},
        {"oversized", longFrame},
        {"nan aim", InputFrame(0x01, {nan, 0, 0}, 1, 0)},
        {"infinite aim", InputFrame(0x01, {0, inf, 0}, 1, 0)},
        {"item beyond the five", InputFrame(0x01, {1, 0, 0}, 1, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteStreamReader reader(c.frame.data(), static_cast<std::uint32_t>(c.frame.size()));
        // Called directly instead of through Receive, which would dispatch at once and hide
        // whether something had been queued. Items run from 0 to 4, so 5 is the first one refused.
        EXPECT_ANY_THROW(DispatchCLEvent(reader, 5));
        EXPECT_EQ(m_events->QueuedCount(), 0u);
    }
    EXPECT_EQ(m_remote->inputBits, 0u);
}

TEST_F(NetCodecTest, MessagesOfUnknownSendersOrWithoutAGameChangeNothing)
{
    // Posting succeeds even for sender 77, who does not exist, because the sender is looked up
    // when the event is handled.
    EXPECT_TRUE(Receive(InputFrame(0x01, {1, 0, 0}, 1, 0), 77));
    for (const auto& [id, p] : m_players->GetPlayers()) EXPECT_EQ(p->inputBits, 0u);
    // A sender that left before its message was handled.
    ByteStreamReader reader;
    const Bytes frame = InputFrame(0x02, {1, 0, 0}, 1, 0);
    reader.SetData(frame.data(), static_cast<std::uint32_t>(frame.size()));
    ASSERT_TRUE(DispatchCLEvent(reader, 5));
    // The player goes between posting and handling, so the handler has to cope with an id that was
    // valid when the message arrived.
    m_players->RemovePlayer(5);
    m_events->Dispatch();
    m_players->Clear();
    EXPECT_TRUE(Receive(InputFrame(0x01, {1, 0, 0}, 1, 0), 0));
}

TEST_F(NetCodecTest, OddClientFrames)
{
    // Ids that name no client message return false and log an error, without throwing.
    EXPECT_FALSE(Receive({1}));
    EXPECT_FALSE(Receive({4, 1, 2}));
    EXPECT_FALSE(Receive({200}));
    EXPECT_NE(m_log.str().find("error!\n"), std::string::npos);
    // The byte gives the reader a non-null pointer with length 0, so this covers the empty frame
    // apart from the null pointer tried next.
    const Bytes storage{2};
    ByteStreamReader reader(storage.data(), 0);
    EXPECT_THROW(DispatchCLEvent(reader, 5), std::underflow_error);
    EXPECT_ANY_THROW({
        ByteStreamReader reader2(nullptr, 0);
        DispatchCLEvent(reader2, 5);
    });
    EXPECT_TRUE(Receive({0}));
    EXPECT_NE(m_log.str().find("WARNING {CL_NULL_Event::HandleEvent} invoked."), std::string::npos);
}

TEST_F(NetCodecTest, ChatIsCappedAndCleaned)
{
    CL_Chat_Event chat;
    chat.text = "hi";
    EXPECT_EQ(Frame(chat), (Bytes{3, 0x82, 'h', 'i'}));

    // The three control characters go and "ab" stays, followed by 1000 x: 1002 characters, which
    // are cut to MaxChatLength.
    std::string hostile = "a\x01\nb\x7f";
    hostile += std::string(1000, 'x');
    chat.text = hostile;
    const Bytes frame = Frame(chat);
    ByteStreamReader reader(frame.data(), static_cast<std::uint32_t>(frame.size()));
    std::uint8_t id = 0;
    // The id is taken off first because Read expects the reader to stand at the payload.
    reader.ReadUInt8(id);
    CL_Chat_Event back;
    back.Read(reader);
    EXPECT_EQ(back.text.size(), MaxChatLength);
    EXPECT_EQ(back.text.substr(0, 3), "abx");
    // A declared length beyond the bytes refuses the message.
    EXPECT_ANY_THROW(Receive({3, 0x85, 'a'}));
}

// The server-to-client messages that exist: exact bytes, flags and the round trip.
TEST_F(NetCodecTest, ServerMessagesExactBytesAndFlags)
{
    SV_PlayerList_Event list(5);
    SV_PlayerAdded_Event added(*m_remote);
    SV_PlayerRemoved_Event removed(0x01020304u);
    SV_EntityRemoved_Event entityRemoved(9);
    SV_Chat_Event chat("Hello: hi");
    SV_Damage_Event damage(2);
    // In the player list, the four bytes after the id name the receiving player, 5, and the next
    // byte counts the records. A record is entity id, network id and name; a short name has one
    // length byte, 0x80 plus its length, so 0x84 precedes "Blah". The cases hold references, so
    // the events above must outlive them.
    struct Case {
        SVEvent& event;
        Bytes bytes;
        std::uint32_t flags;
    } cases[] = {
        {list, {3, 0, 0, 0, 5, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0x84, 'B', 'l', 'a', 'h', 0, 0, 0, 2, 0, 0, 0, 5, 0x85, 'H', 'e', 'l', 'l', 'o'}, 0x138},
        {added, {4, 0, 0, 0, 2, 0, 0, 0, 5, 0x85, 'H', 'e', 'l', 'l', 'o'}, 0x138},
        {removed, {5, 1, 2, 3, 4}, 0x138},
        {entityRemoved, {9, 0, 0, 0, 9}, 0x138},
        {chat, Cat({{11, 0x89}, Bytes{'H', 'e', 'l', 'l', 'o', ':', ' ', 'h', 'i'}}), 0x120},
        {damage, {12, 2}, 0x120},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(int(c.event.GetId()));
        EXPECT_EQ(Frame(c.event), c.bytes);
        EXPECT_EQ(ServerSendFlags(c.event, netsend::AllBits), c.flags);
        // What a client decodes writes the same bytes again.
        ASSERT_TRUE(DispatchSVEvent(c.bytes.data(), c.bytes.size()));
    }
    SV_Chat_Event looped;
    // With NoLoopback masked out, the chat's 0x120 loses 0x20 and becomes 0x100: the mask limits
    // what a message may ask for.
    EXPECT_EQ(ServerSendFlags(looped, netsend::AllBits & ~netsend::NoLoopback), 0x100u);
}

TEST_F(NetCodecTest, ServerMessagesDecodeOrAreDroppedWhole)
{
    struct Case {
        Bytes frame;
        bool decodes;
    } cases[] = {
        {{12, 2}, true},
        {{12, 2, 0}, false},                 // oversized
        {{5, 1, 2, 3}, false},               // short
        {{9, 0, 0, 0, 1, 7}, false},         // oversized
        {{11, 0x85, 'a'}, false},            // string beyond its end
        {{3, 0, 0, 0, 5, 3, 0, 0}, false},   // fewer records than counted
        {{4, 0, 0, 0, 2, 0, 0, 0, 9, 0x80}, true},
    };
    // Too few bytes and too many both fail: id 5 needs four payload bytes and gets three, id 9
    // gets five. An empty name, 0x80, is valid.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.frame[0]));
        std::unique_ptr<SVEvent> e;
        switch (c.frame[0]) {
        case 3: e = std::make_unique<SV_PlayerList_Event>(); break;
        case 4: e = std::make_unique<SV_PlayerAdded_Event>(); break;
        case 5: e = std::make_unique<SV_PlayerRemoved_Event>(); break;
        case 9: e = std::make_unique<SV_EntityRemoved_Event>(); break;
        case 11: e = std::make_unique<SV_Chat_Event>(); break;
        default: e = std::make_unique<SV_Damage_Event>(); break;
        }
        // The payload starts after the id byte, which the switch has already used.
        e->SetPayload(c.frame.data() + 1, c.frame.size() - 1);
        EXPECT_EQ(e->Decode(), c.decodes);
    }
    SV_Chat_Event chat;
    const Bytes dirty{11, 0x84, 'a', '\n', 0x1b, 'b'};
    chat.SetPayload(dirty.data() + 1, dirty.size() - 1);
    ASSERT_TRUE(chat.Decode());
    EXPECT_EQ(chat.line, "ab");
}

TEST_F(NetCodecTest, OddServerFrames)
{
    const Bytes damage{12};
    // A known id with no payload throws, whereas the ids tried next return false and queue
    // nothing.
    EXPECT_THROW(DispatchSVEvent(damage.data(), damage.size()), std::invalid_argument);
    for (const Bytes& ignored : {Bytes{7, 1}, Bytes{200}, Bytes{2, 0}, Bytes{13, 1}})
        EXPECT_FALSE(DispatchSVEvent(ignored.data(), ignored.size()));
    EXPECT_EQ(m_events->QueuedCount(), 0u);
    EXPECT_THROW(DispatchSVEvent(damage.data(), 0), std::underflow_error);
    EXPECT_THROW(DispatchSVEvent(nullptr, 3), std::invalid_argument);
    const Bytes ok{12, 2};
    EXPECT_TRUE(DispatchSVEvent(ok.data(), ok.size()));
    EXPECT_EQ(m_events->QueuedCount(), 1u);
}

TEST_F(NetCodecTest, ClientSideHandlingOfPlayersAndEntities)
{
    // A client rebuilds the registry from the list and learns which player it is.
    m_players->Init();
    const Bytes list{3, 0, 0, 0, 5, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0x84, 'B', 'l', 'a', 'h',
                     0, 0, 0, 2, 0, 0, 0, 5, 0x85, 'H', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(DispatchSVEvent(list.data(), list.size()));
    // Names network id 5 a second time, with entity 3 and the name X. Both messages are handled by
    // the one dispatch below, in order, and the player already listed keeps its name.
    const Bytes again{4, 0, 0, 0, 3, 0, 0, 0, 5, 0x81, 'X'};
    ASSERT_TRUE(DispatchSVEvent(again.data(), again.size()));
    m_events->Dispatch();
    ASSERT_EQ(m_players->GetPlayers().size(), 2u);
    ASSERT_NE(m_players->GetLocalPlayer(), nullptr);
    EXPECT_EQ(m_players->GetLocalPlayer()->networkId, 5u);
    EXPECT_EQ(m_players->GetPlayer(5)->name, "Hello");

    m_entities->HandleAddEvent(2, m_entities->New<entity_test::TestVehicle>());
    const Bytes removed{5, 0, 0, 0, 5};
    ASSERT_TRUE(DispatchSVEvent(removed.data(), removed.size()));
    m_events->Dispatch();
    EXPECT_EQ(m_players->GetPlayer(5), nullptr);
    // The first dispatch removed the player, whose handling posted the removal of its car, entity
    // 2; this second one carries that out.
    m_events->Dispatch();
    EXPECT_EQ(m_entities->GetEntity(2), nullptr);
}

}  // namespace

namespace {

TEST_F(NetCodecTest, WorldSnapshotBytesAndItsReading)
{
    m_entities->HandleAddEvent(1, m_entities->New<entity_test::TestVehicle>());
    m_entities->HandleAddEvent(3, m_entities->New<entity_test::TestCrate>());
    m_host->inputBits = 0x21;
    m_remote->inputBits = 0x1FFF;
    SV_WorldState_Event snapshot;
    const Bytes frame = Frame(snapshot);
    const Bytes zeroAim = Cat({FloatBytes(0), FloatBytes(0), FloatBytes(0)});
    // After two leading zeros comes the entity count, 2, with four id bytes and a kind byte for
    // each: car 1 is kind 1, crate 3 kind 0. Then the player count, 2, and for each player two
    // bytes of input bits, the aim and two more bytes, the host first.
    EXPECT_EQ(frame, Cat({{6, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 3, 0, 2, 0x00, 0x21}, zeroAim, {0, 0, 0x1F, 0xFF}, zeroAim, {0, 0}}));
    EXPECT_EQ(ServerSendFlags(snapshot, netsend::AllBits), 0x130u);

    // A snapshot that lists only the car and echoes other bits: the crate goes at the next
    // dispatch, the bits (cut to 13) drive the players.
    m_host->inputBits = m_remote->inputBits = 0;
    // The host's bits arrive as 0xE001; the mask 0x1FFF clears the top three and leaves 0x0001.
    const Bytes onlyCar = Cat({{6, 0, 0, 1, 0, 0, 0, 1, 1, 2, 0xE0, 0x01}, zeroAim, {0, 0, 0x00, 0x04}, zeroAim, {0, 0}});
    ASSERT_TRUE(DispatchSVEvent(onlyCar.data(), onlyCar.size()));
    m_events->Dispatch();
    EXPECT_EQ(m_host->inputBits, 0x01u);
    EXPECT_EQ(m_remote->inputBits, 0x04u);
    m_events->Dispatch();
    EXPECT_EQ(m_entities->GetEntity(3), nullptr);
    EXPECT_NE(m_entities->GetEntity(1), nullptr);

    // A count of players that differs applies nothing; a kind this client cannot make drops the
    // rest of the message, sweep included.
    const Bytes onePlayer = Cat({{6, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0x00, 0x08}, zeroAim, {0, 0}});
    ASSERT_TRUE(DispatchSVEvent(onePlayer.data(), onePlayer.size()));
    m_events->Dispatch();
    EXPECT_EQ(m_host->inputBits, 0x01u);
    EXPECT_NE(m_log.str().find("Number of inputs not equal to number of players!"), std::string::npos);
    const Bytes unknownKind{6, 0, 0, 1, 0, 0, 0, 9, 7, 0};
    ASSERT_TRUE(DispatchSVEvent(unknownKind.data(), unknownKind.size()));
    m_events->Dispatch();
    // A sweep would post its removals for this second dispatch, so car 1, which the message does
    // not list, shows by surviving that no sweep ran.
    m_events->Dispatch();
    EXPECT_NE(m_entities->GetEntity(1), nullptr);
    EXPECT_EQ(m_entities->GetEntity(9), nullptr);
}

TEST_F(NetCodecTest, EntityAddedBytes)
{
    m_entities->HandleAddEvent(4, m_entities->New<entity_test::TestVehicle>());
    SV_EntityAdded_Event added(m_entities->GetEntity(4));
    // The test vehicle's record adds no bytes, so the message ends with its kind, 1.
    EXPECT_EQ(Frame(added), (Bytes{8, 0, 0, 0, 4, 1}));
    EXPECT_EQ(ServerSendFlags(added, netsend::AllBits), 0x138u);
    // A client already holding the entity refreshes it from the record.
    const Bytes again{8, 0, 0, 0, 4, 1};
    ASSERT_TRUE(DispatchSVEvent(again.data(), again.size()));
    m_events->Dispatch();
    EXPECT_TRUE(m_entities->GetEntity(4)->IsRefreshed());
}

}  // namespace

namespace {

TEST(EngineToneTest, FrequencyBands)
{
    struct Case {
        float speed;
        bool throttle;
        int frequency;
    } cases[] = {
        {0.0f, false, 12100}, {10.0f, true, 24100},  {19.99f, false, 28092}, {20.0f, false, 15100},
        {20.0f, true, 18100}, {49.0f, false, 38300}, {50.0f, true, 38100},  {95.0f, false, 69100},
        {500.0f, true, 74100},
    };
    // The rows rise by 800 per unit of speed and start lower again at 20: 19.99 gives 12100 +
    // 15992 = 28092, 20 gives 15100, and 49 gives 15100 + 29 * 800 = 38300. Throttle adds 3000 at
    // speed 20. Speed 500 with throttle is just 5000 above 95 without, so the rise has stopped by
    // then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(Server::EngineFrequency(c.speed, c.throttle), c.frequency);
    }
}

}  // namespace

namespace {

TEST_F(NetCodecTest, EntityIdsKeepGrowingAndARemovalIsPostedOnce)
{
    Server server;
    auto* a = m_entities->New<entity_test::TestCrate>();
    auto* b = m_entities->New<entity_test::TestCrate>();
    server.RegisterEntity(a);
    server.RegisterEntity(b);
    // Registration posts events; this dispatch handles them before the ids are read.
    m_events->Dispatch();
    EXPECT_EQ(a->GetId(), 1);
    EXPECT_EQ(b->GetId(), 2);
    server.RemoveEntity(b);
    // The repeat finds b's removal already posted and adds no second event. After the next
    // dispatch b must not be used.
    server.RemoveEntity(b);
    EXPECT_EQ(m_events->QueuedCount(), 1u);
    m_events->Dispatch();
    auto* c = m_entities->New<entity_test::TestCrate>();
    server.RegisterEntity(c);
    m_events->Dispatch();
    // Id 2 became free with b but is not given out again, so a late message about it cannot hit a
    // newer entity.
    EXPECT_EQ(c->GetId(), 3);
    // Without a session nothing is sent.
    EXPECT_FALSE(server.SendDamage(5, 1));
    EXPECT_FALSE(server.BroadcastChat("hi"));
}

}  // namespace
