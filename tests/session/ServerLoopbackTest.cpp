/*
 * Drives a hosting server with clients that connect over loopback from the same process.
 * Connections and messages move on while the test thread sleeps, but joins and departures wait in
 * the event queue until the host runs a frame. Pump runs such frames until its condition holds or
 * the time is up, so most tests are a client action followed by a Pump on its effect. Tests that
 * need the queue untouched sleep instead and dispatch by hand.
 */
#include "SessionSupport.h"

#include "session/net/SVEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace session_test;

class ServerLoopbackTest : public ::testing::Test, public HostFixture {
protected:
    void SetUp() override { StartHost(); }
    void TearDown() override { StopHost(); }

    // Connects a client and waits until the host has made it a player.
    bool Join(TestClient& client)
    {
        if (client.Connect(server->LocalPort()) != platform::kNetPending) return false;
        // Players are registered in host frames and none runs between Connect and Pump, so this
        // count cannot yet include the new client. Comparing against it keeps an earlier client
        // from passing for this one.
        const std::size_t before = RemotePlayers();
        return Pump([&] { return RemotePlayers() > before && client.Completed() && client.Got(SV_PlayerList_Event::Id); });
    }
};

TEST_F(ServerLoopbackTest, ASinglePlayerServerListensOnTheLoopbackAddressOnly)
{
    EXPECT_EQ(server->LocalAddress(), "127.0.0.1");
    EXPECT_NE(server->LocalPort(), 0);
    EXPECT_TRUE(server->IsHosting());
}

TEST_F(ServerLoopbackTest, AJoiningClientBecomesAPlayerAndLeavingRemovesIt)
{
    TestClient watcher, client;
    ASSERT_TRUE(Join(watcher));
    ASSERT_TRUE(Join(client));
    EXPECT_EQ(client.Result(), platform::kOk);
    // The id the client knows itself by is also its network id in the host's registry.
    const Player* joined = players->GetPlayer(client.session.Self());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->name, "Hello");
    EXPECT_GE(joined->networkId, net::kFirstClientPlayerId);
    // Every client hears of the new player; the new one gets the list that holds it.
    EXPECT_TRUE(Pump([&] { return watcher.Got(SV_PlayerAdded_Event::Id); }));
    EXPECT_TRUE(client.Got(SV_PlayerList_Event::Id));

    // Kept as a value, because the player record is gone once the departure has been handled.
    const std::int32_t entityId = joined->entityId;
    EXPECT_GT(entityId, 0);
    client.session.Close();
    // The watcher stays connected, so one remote player is left rather than none.
    ASSERT_TRUE(Pump([&] { return RemotePlayers() == 1; }));
    EXPECT_EQ(entities->GetEntity(entityId), nullptr);
    EXPECT_TRUE(Pump([&] { return watcher.Got(SV_PlayerRemoved_Event::Id) && watcher.Got(SV_EntityRemoved_Event::Id); }));
}

TEST_F(ServerLoopbackTest, JoinAndLeaveInOneFrameLeaveNothingBehind)
{
    TestClient client;
    ASSERT_EQ(client.Connect(server->LocalPort()), platform::kNetPending);
    // The host runs no frame while the client arrives and goes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!client.Completed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(client.Result(), platform::kOk);
    client.session.Close();
    // Both the arrival and the departure wait in the queue for the same frame.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (events->QueuedCount() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(events->QueuedCount(), 2u);
    // Read before any dispatch. A join takes an entity id, so a higher value afterwards proves
    // that it was really handled and not merely dropped with the departure.
    const std::int32_t firstFree = server->GetNextEntityId();
    // Several rounds, so that events queued while handling others also get their turn; the queue
    // must be empty afterwards.
    for (int i = 0; i < 5; ++i) events->Dispatch();
    EXPECT_GT(server->GetNextEntityId(), firstFree);  // the join was carried out, then undone
    EXPECT_EQ(RemotePlayers(), 0u);
    EXPECT_EQ(entities->GetEntityCount(), 0u);
    EXPECT_EQ(events->QueuedCount(), 0u);
}

TEST_F(ServerLoopbackTest, AReusedSlotGetsANewId)
{
    std::vector<net::PlayerId> ids;
    for (int i = 0; i < 3; ++i) {
        TestClient client;
        ASSERT_TRUE(Join(client));
        ids.push_back(client.session.Self());
        client.session.Close();
        // The next client connects only after this one has been removed, so each round finds the
        // place free again and would show a repeated id.
        ASSERT_TRUE(Pump([&] { return RemotePlayers() == 0; }));
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

TEST_F(ServerLoopbackTest, AWrongApplicationAndAFullSessionAreRefused)
{
    net::ApplicationId other = NetworkManager::ApplicationId();
    // Flipping all bits of one byte makes the id differ whatever that byte was.
    other.bytes[0] ^= 0xFF;
    TestClient stranger;
    ASSERT_EQ(stranger.Connect(server->LocalPort(), other), platform::kNetPending);
    ASSERT_TRUE(Pump([&] { return stranger.Completed(); }));
    EXPECT_EQ(stranger.Result(), platform::kNetApplicationMismatch);

    server->SetMaxPlayers(2);  // the host and one client
    TestClient first, second;
    // The first client must be fully joined before the second connects, or it would not be certain
    // which of them takes the last place.
    ASSERT_TRUE(Join(first));
    ASSERT_EQ(second.Connect(server->LocalPort()), platform::kNetPending);
    ASSERT_TRUE(Pump([&] { return second.Completed(); }));
    EXPECT_EQ(second.Result(), platform::kNetSessionFull);
    EXPECT_EQ(RemotePlayers(), 1u);
}

TEST_F(ServerLoopbackTest, AClientArrivingBeforeTheGameIsTurnedAwayWithoutWaiting)
{
    // The server goes on listening, but the cleared registry refuses new players, which is the
    // state of a host whose game has not begun.
    players->Clear();
    TestClient client;
    ASSERT_EQ(client.Connect(server->LocalPort()), platform::kNetPending);
    const auto start = std::chrono::steady_clock::now();
    // Two endings count: the connection is lost, or the attempt completes with an error. A
    // successful result alone does not end the wait, since the client may still be dropped after
    // it.
    ASSERT_TRUE(Pump([&] { return client.Lost() || (client.Completed() && client.Result() != platform::kOk); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(events->QueuedCount(), 0u);
    EXPECT_TRUE(players->GetPlayers().empty());
}

TEST_F(ServerLoopbackTest, InputEvery25MsReachesThePlayer)
{
    TestClient client;
    ASSERT_TRUE(Join(client));
    Player* player = players->GetPlayer(client.session.Self());
    ASSERT_NE(player, nullptr);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            // The host keeps only part of these bits: 0xE021 is sent and 0x21 is expected, so the
            // top three are dropped. The aim of length 3 likewise arrives with length 1.
            client.SendInput(0x21 | 0xE000, {0, 0, 3}, 4);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    });
    // An expectation and not an assertion, because returning here would destroy a thread that has
    // not been joined, and that ends the program.
    EXPECT_TRUE(Pump([&] { return player->inputBits == 0x21u; }));
    stop = true;
    sender.join();
    EXPECT_FLOAT_EQ(player->aim.z, 1.0f);
    EXPECT_EQ(player->weaponSlot, 4);
}

TEST_F(ServerLoopbackTest, AHostileClientNeitherCrashesNorStallsTheHost)
{
    TestClient good, hostile;
    ASSERT_TRUE(Join(good));
    ASSERT_TRUE(Join(hostile));
    Player* goodPlayer = players->GetPlayer(good.session.Self());
    ASSERT_NE(goodPlayer, nullptr);
    // One well-formed input message, which the flood sends as it is and also cuts short or
    // lengthens.
    const Bytes input = [] {
        CL_Input_Event e;
        e.inputBits = 0x1FFF;
        return Frame(e);
    }();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const Bytes truncated(input.begin(), input.begin() + 5);
        // Begins as valid input and is padded to 4000 bytes, so its start alone does not give it
        // away.
        Bytes oversized = input;
        oversized.resize(4000, 0xAB);
        const Bytes unknown{1, 2, 3}, empty, chat{3, 0xFF, 0xFF, 0xFF, 0x8F};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int i = 0; std::chrono::steady_clock::now() < end && !stop; ++i) {
            // Each round sends all six messages, guaranteed on odd rounds and not guaranteed on
            // even ones, so both ways of delivery carry them.
            for (const Bytes* b : std::initializer_list<const Bytes*>{&truncated, &oversized, &unknown, &empty, &chat, &input})
                hostile.session.Send(*b, i % 2 ? std::uint32_t(net::kSendGuaranteed) : 0u);
            if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int frames = 0;
    std::uint16_t bits = 1;
    // The host keeps running frames, and the good client's controls keep arriving.
    const bool ok = Pump(
        [&] { return false; }, 3000,
        [&] {
            ++frames;
            // Every tenth frame sends a new value, which also stays in bits for the final
            // comparison. It runs from 1 to 0x1000 and then starts again at 1, so it is never zero
            // and does not reach the top three bits that the host drops.
            if (frames % 10 == 0) good.SendInput(bits = static_cast<std::uint16_t>((bits % 0x1000) + 1), {1, 0, 0}, 2);
        });
    stop = true;
    flood.join();
    EXPECT_FALSE(ok);
    EXPECT_GT(frames, 100);
    // Only the last value sent will do, so the good client's input must have got through to the
    // end of the flood and not just at its beginning.
    EXPECT_TRUE(Pump([&] { return goodPlayer->inputBits == bits; }));
    EXPECT_EQ(goodPlayer->weaponSlot, 2);
}

}  // namespace

namespace {

TEST_F(ServerLoopbackTest, StartingAnotherGameEndsTheHostedSession)
{
    TestClient client;
    ASSERT_TRUE(Join(client));
    // Initialising the network again closes the running session: the server stops hosting, its
    // port reads 0, and the connected client sees the connection lost.
    ASSERT_TRUE(network->Init());
    EXPECT_FALSE(server->IsHosting());
    EXPECT_EQ(server->LocalPort(), 0);
    EXPECT_TRUE(Pump([&] { return client.Lost(); }));
    EXPECT_EQ(network->GetPort(), NetworkManager::GamePort);
    EXPECT_EQ(network->GetBindAddress(), "127.0.0.1");
    network->SetOpenToNetwork(true);
    EXPECT_EQ(network->GetBindAddress(), "");
    network->Shutdown();
    EXPECT_FALSE(network->SetPort(NetworkManager::CareerPort));
    EXPECT_STREQ(NetworkManager::GetServiceProviderName(2), "SP_TCPIP_SIM");
    EXPECT_STREQ(NetworkManager::GetServiceProviderName(7), "SP_ILIKEBEENANAS");
}

}  // namespace
