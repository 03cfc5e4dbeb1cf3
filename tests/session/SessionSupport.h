/*
 * Runs both ends of a session inside one test process. The client's callbacks record the connect
 * result, the frames and a lost session under one mutex, and its getters read them back under the
 * same mutex, so a test can poll while callbacks arrive. The host side builds the managers in
 * order and starts the server; after that a test has to keep pumping, because queued events are
 * dispatched only from the pump loop. A typical test starts the host, connects a client to its
 * port, pumps until a getter reports what it waits for, then stops the host.
 */
#pragma once

#include "app/EventManager.h"
#include "app/Log.h"
#include "platform/net/ClientSession.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "world/EntityManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace session_test {

namespace net = platform::net;
using Bytes = std::vector<std::uint8_t>;

// A bare client of the layer that writes down what the host sends it.
class TestClient : public net::ClientHandler {
public:
    TestClient() : session(*this) {}
    // Closes while m_lock and frames still exist. Members go in reverse order of declaration, so
    // session would otherwise outlast the fields its callbacks write to.
    ~TestClient() override { session.Close(); }

    void OnConnectComplete(platform::Result r, net::PlayerId self) override
    {
        std::lock_guard lock(m_lock);
        result = r;
        id = self;
        completed = true;
    }
    void OnReceive(std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(m_lock);
        // Copied, because the span only views bytes that belong to the caller.
        frames.emplace_back(bytes.begin(), bytes.end());
    }
    void OnSessionLost(platform::Result) override
    {
        std::lock_guard lock(m_lock);
        lost = true;
    }

    platform::Result Connect(std::uint16_t port, const net::ApplicationId& app = NetworkManager::ApplicationId())
    {
        net::ConnectOptions options;
        options.host = net::kLoopbackAddress;
        options.port = port;
        options.application = app;
        options.timeoutMs = 3000;
        return session.Connect(options);
    }
    bool Completed()
    {
        std::lock_guard lock(m_lock);
        return completed;
    }
    // Reads kOk until the connect completes, so check Completed() first.
    platform::Result Result()
    {
        std::lock_guard lock(m_lock);
        return result;
    }
    bool Lost()
    {
        std::lock_guard lock(m_lock);
        return lost;
    }
    // The first byte of each frame in order of arrival, repeats included. Empty frames have no
    // first byte and are skipped.
    std::vector<std::uint8_t> Ids()
    {
        std::lock_guard lock(m_lock);
        std::vector<std::uint8_t> ids;
        for (const Bytes& f : frames)
            if (!f.empty()) ids.push_back(f[0]);
        return ids;
    }
    bool Got(std::uint8_t id)
    {
        // Ids() takes the lock itself; holding m_lock here as well would deadlock, since
        // std::mutex is not recursive.
        for (std::uint8_t i : Ids())
            if (i == id) return true;
        return false;
    }
    void SendInput(std::uint16_t bits, Vector3 aim, std::uint8_t slot)
    {
        CL_Input_Event e;
        e.inputBits = bits;
        e.aim = aim;
        e.weaponSlot = slot;
        e.heldItem = CL_Input_Event::NoItem;
        session.Send(Frame(e), 0);
    }

    net::ClientSession session;
    net::PlayerId id = 0;

private:
    std::mutex m_lock;
    platform::Result result = platform::kOk;
    bool completed = false;
    bool lost = false;
    std::vector<Bytes> frames;
};

// The host's side of a game: the managers a hosted game has, and a server hosting on a free
// loopback port.
class HostFixture {
public:
    // A failed ASSERT returns from this function only, so the caller goes on with whatever was
    // built up to then.
    void StartHost(int maxPlayers = 10)
    {
        events = std::make_unique<EventManager>();
        entities = std::make_unique<EntityManager>();
        players = std::make_unique<PlayerManager>();
        players->Init();
        network = std::make_unique<NetworkManager>();
        // Port 0 leaves the choice to the system; it has to be set before the server starts.
        ASSERT_TRUE(network->SetPort(0));
        server = std::make_unique<Server>();
        ASSERT_TRUE(server->Init());
        server->SetMaxPlayers(maxPlayers);
        server->SetServerName("QOR Single Player Race Server");
        ASSERT_TRUE(server->Start());
    }

    // The null checks let it follow a StartHost that stopped halfway, or a second call.
    void StopHost()
    {
        // The game ends as the game states end it: the registries first, then the session.
        if (players) players->Clear();
        if (entities) entities->Shutdown();
        if (server) server->Close();
        // From here the objects go in the reverse of the order StartHost made them.
        server.reset();
        network.reset();
        players.reset();
        entities.reset();
        events.reset();
    }

    // Runs host frames (dispatch, then a little sleep) until done() or the time is up.
    bool Pump(const std::function<bool()>& done, int ms = 3000, const std::function<void()>& frame = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            events->Dispatch();
            if (frame) frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last look, as the condition may have come true during the final sleep.
        return done();
    }

    // Ids below kFirstClientPlayerId are not counted as remote.
    std::size_t RemotePlayers() const
    {
        std::size_t n = 0;
        for (const auto& [id, p] : players->GetPlayers())
            if (id >= net::kFirstClientPlayerId) ++n;
        return n;
    }

    std::unique_ptr<EventManager> events;
    std::unique_ptr<EntityManager> entities;
    std::unique_ptr<PlayerManager> players;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<Server> server;
};

}  // namespace session_test
