/*
 * Runs real server and client sessions against each other over UDP on the loopback address and
 * checks joining, messaging, leaving, refusal and shutdown. The sessions call their handlers on
 * threads of their own; the handlers append what they are told to a Recorder, and the test thread
 * waits there for the state it expects. The usual course is Host, NewJoiner, Join, some sends,
 * then waits on the logs. The return code of a call is checked at once, while its effect on the
 * other side needs a wait.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/net/ClientSession.h"
#include "platform/net/ServerSession.h"

using namespace platform;
using namespace platform::net;
using namespace std::chrono_literals;

namespace {

const ApplicationId kApp{{0x51, 0x4f, 0x52, 0x01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
// Differs from kApp in the fourth byte alone, so a comparison that stopped before it would let
// this client in.
const ApplicationId kOtherApp{{0x51, 0x4f, 0x52, 0x02, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
// An upper bound, not a delay: a wait ends as soon as its condition holds.
constexpr auto kWait = 5s;

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Everything a handler was told, with a bounded wait for what a test expects next.
class Recorder {
public:
    // The predicate runs with the mutex held, so it reads the lists directly and must not call
    // Read, Record or WaitUntil on the same Recorder, which would lock the mutex twice. It is
    // tested before the first sleep, so an event that came earlier is not missed. Returns false if
    // it still does not hold when the limit is up.
    template <class Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds limit = kWait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return pred(); });
    }
    // Called by the handlers on a session's thread. The new entry, the thread id and the call
    // count change under one lock, so a reader sees them together.
    template <class F>
    void Record(F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f();
            threads.insert(std::this_thread::get_id());
            ++calls;
        }
        // Notified after the lock is released, so a woken waiter does not run straight into a held
        // mutex.
        m_changed.notify_all();
    }
    // Returns by value, since auto drops references: a list or element read here is a copy made
    // under the lock and stays valid while handlers add more.
    template <class F>
    auto Read(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f();
    }

    std::set<std::thread::id> threads;
    // Counts handler calls of every kind, which lets a test check that none was made.
    int calls = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

struct ServerLog : ServerHandler, Recorder {
    void OnCreatePlayer(const PlayerInfo& p) override { Record([&] { created.push_back(p); }); }
    void OnDestroyPlayer(PlayerId id) override { Record([&] { destroyed.push_back(id); }); }
    void OnReceive(PlayerId from, std::span<const uint8_t> b) override
    {
        // The bytes are copied into the log, so the entry does not depend on the span after the
        // call.
        Record([&] { received.emplace_back(from, Bytes(b.begin(), b.end())); });
        // Called after Record has let go of the mutex, so the hook may read this log, send or
        // throw, and the message is already logged when it does.
        if (onReceive) onReceive(from, b);
    }
    std::vector<PlayerInfo> created;
    std::vector<PlayerId> destroyed;
    std::vector<std::pair<PlayerId, Bytes>> received;
    std::function<void(PlayerId, std::span<const uint8_t>)> onReceive;
};

struct ClientLog : ClientHandler, Recorder {
    void OnConnectComplete(Result r, PlayerId id) override { Record([&] { completes.emplace_back(r, id); }); }
    void OnReceive(std::span<const uint8_t> b) override { Record([&] { received.emplace_back(b.begin(), b.end()); }); }
    void OnSessionLost(Result r) override { Record([&] { lost.push_back(r); }); }
    std::vector<std::pair<Result, PlayerId>> completes;
    std::vector<Bytes> received;
    std::vector<Result> lost;
};

// A hosted session on the loopback address and the clients that join it.
class NetSessionTest : public ::testing::Test {
protected:
    // maxPlayers counts the host itself: Host(3) has room for two clients and Host(1) for none. No
    // port is chosen here, so the tests learn the real one from LocalPort().
    void Host(int maxPlayers = 5)
    {
        ServerOptions o;
        o.application = kApp;
        o.maxPlayers = maxPlayers;
        o.bindAddress = kLoopbackAddress;
        ASSERT_EQ(server.Host(o), kOk);
        ASSERT_NE(server.LocalPort(), 0);
    }

    // The log comes before the session, so it is built first and destroyed last, and the session
    // does not outlive the handler it calls.
    struct Joiner {
        ClientLog log;
        ClientSession session{log};
    };

    // Starts a connect and waits for its outcome.
    std::pair<Result, PlayerId> Join(Joiner& j, const std::string& name = "Client3",
                                     const ApplicationId& app = kApp)
    {
        j.session.SetClientInfo(name);
        ConnectOptions o;
        o.host = kLoopbackAddress;
        o.port = server.LocalPort();
        o.application = app;
        const Result r = j.session.Connect(o);
        // An error returned here is the whole outcome; the handler hears nothing of it, and
        // waiting would only use up the limit.
        if (r != kNetPending) return {r, 0};
        if (!j.log.WaitUntil([&] { return !j.log.completes.empty(); })) return {kFail, 0};
        // This is the first outcome ever logged, so a Joiner that is used again must have its
        // completes cleared before the next Join.
        return j.log.Read([&] { return j.log.completes.front(); });
    }

    // Joiners live on the heap because they hold a mutex and cannot be moved, and so that a
    // reference handed out stays valid when the vector grows.
    Joiner& NewJoiner() { return *joiners.emplace_back(std::make_unique<Joiner>()); }

    // Counts messages from any sender, including the host's own broadcasts under kSelf.
    bool ServerGot(size_t n)
    {
        return log.WaitUntil([&] { return log.received.size() >= n; });
    }

    // Must stay ahead of the server: members are destroyed in reverse order, and the server needs
    // its handler to the end.
    ServerLog log;
    ServerSession server{log};
    std::vector<std::unique_ptr<Joiner>> joiners;  // closed before the server (declared after it)
};

TEST_F(NetSessionTest, ClientBecomesPlayerWithItsIdAndName)
{
    Host();
    Joiner& j = NewJoiner();
    const auto [result, id] = Join(j, "Client7\x01\n");
    ASSERT_EQ(result, kOk);
    EXPECT_GE(id, kFirstClientPlayerId);
    EXPECT_EQ(j.session.State(), ConnectionState::kConnected);
    EXPECT_EQ(j.session.Self(), id);

    // The client's outcome and the host's OnCreatePlayer come from different threads, so the test
    // waits for the second even though Join has returned.
    ASSERT_TRUE(log.WaitUntil([&] { return !log.created.empty(); }));
    const PlayerInfo created = log.Read([&] { return log.created.front(); });
    EXPECT_EQ(created.id, id);
    EXPECT_EQ(created.name, "Client7");
    // The client's socket has a port of its own, not the host's.
    EXPECT_NE(j.session.LocalPort(), 0);
    EXPECT_NE(j.session.LocalPort(), server.LocalPort());
    EXPECT_EQ(created.address, "127.0.0.1:" + std::to_string(j.session.LocalPort()));

    PlayerInfo info;
    ASSERT_EQ(server.GetPlayerInfo(id, info), kOk);
    EXPECT_EQ(info.name, "Client7");
    // The next id has not been handed out yet, so it names nobody.
    EXPECT_EQ(server.GetPlayerInfo(id + 1, info), kNetInvalidPlayer);
    EXPECT_EQ(server.PlayerCount(), 1);

    // Handlers run on the sessions' own threads.
    log.Read([&] {
        EXPECT_EQ(log.threads.size(), 1u);
        EXPECT_FALSE(log.threads.count(std::this_thread::get_id()));
        return 0;
    });
    j.log.Read([&] { EXPECT_FALSE(j.log.threads.count(std::this_thread::get_id())); return 0; });
}

TEST_F(NetSessionTest, LongNamesAreCutAndDataTooLargeIsRefused)
{
    Host();
    Joiner& j = NewJoiner();
    // One byte over the limit is refused by the call itself. Join then sets the client info anew,
    // without this data.
    EXPECT_EQ(j.session.SetClientInfo("x", Bytes(kMaxPlayerDataSize + 1)), kInvalidArg);
    ASSERT_EQ(Join(j, std::string(40, 'n')).first, kOk);
    ASSERT_TRUE(log.WaitUntil([&] { return !log.created.empty(); }));
    EXPECT_EQ(log.Read([&] { return log.created.front().name; }), std::string(kMaxPlayerNameLength, 'n'));
}

// Guaranteed messages arrive whole and in order both ways; unguaranteed ones arrive whole (on
// the loopback interface nothing is lost, but a test resends to stay sure of it).
struct FlagCase {
    const char* name;
    uint32_t flags;
};

// Each test of this fixture runs once for each of the four flag cases.
class NetMessageTest : public NetSessionTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(NetMessageTest, MessagesGoBothWays)
{
    Host();
    Joiner& j = NewJoiner();
    const PlayerId id = Join(j).second;
    ASSERT_GE(id, kFirstClientPlayerId);
    const uint32_t flags = GetParam().flags;

    if (flags & kSendGuaranteed) {
        constexpr int kCount = 200;
        // Each message carries its index, so comparing entry i with number i finds a lost, doubled
        // or reordered one. The same strict order is expected of the guaranteed non-sequential
        // case.
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(j.session.Send(Text("up" + std::to_string(i)), flags), kOk);
            ASSERT_EQ(server.SendTo(id, Text("down" + std::to_string(i)), flags), kOk);
        }
        ASSERT_TRUE(ServerGot(kCount));
        ASSERT_TRUE(j.log.WaitUntil([&] { return j.log.received.size() >= kCount; }));
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(log.received[i].first, id);
            EXPECT_EQ(log.received[i].second, Text("up" + std::to_string(i)));
            EXPECT_EQ(j.log.received[i], Text("down" + std::to_string(i)));
        }
        return;
    }
    bool up = false, down = false;
    // Sends a fresh pair until both sides have heard something, for at most 50 rounds of two 100
    // ms waits, about 10 seconds. Several copies may arrive, so only the first entry of each log
    // is compared.
    for (int tries = 0; tries < 50 && !(up && down); ++tries) {
        ASSERT_EQ(j.session.Send(Text("up"), flags), kOk);
        ASSERT_EQ(server.SendTo(id, Text("down"), flags), kOk);
        up = log.WaitUntil([&] { return !log.received.empty(); }, 100ms);
        down = j.log.WaitUntil([&] { return !j.log.received.empty(); }, 100ms);
    }
    ASSERT_TRUE(up && down);
    EXPECT_EQ(log.Read([&] { return log.received.front(); }), std::make_pair(id, Text("up")));
    EXPECT_EQ(j.log.Read([&] { return j.log.received.front(); }), Text("down"));
}

// Flags of 0 mean unguaranteed but sequential, which is what a send is when neither bit is set.
INSTANTIATE_TEST_SUITE_P(Flags, NetMessageTest,
                         ::testing::Values(FlagCase{"Guaranteed", kSendGuaranteed},
                                           FlagCase{"GuaranteedNonSequential", kSendGuaranteed | kSendNonSequential},
                                           FlagCase{"Sequential", 0}, FlagCase{"NonSequential", kSendNonSequential}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(NetMessageTest, LargeMessageArrivesWhole)
{
    Host();
    Joiner& j = NewJoiner();
    const PlayerId id = Join(j).second;
    ASSERT_GE(id, kFirstClientPlayerId);
    // Far above one datagram: sent in fragments (unreliable ones for unguaranteed sends).
    Bytes big(100 * 1024);
    // i * 7 alone would repeat every 256 bytes and could hide a misplaced fragment. The i / 251
    // term shifts the pattern: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the cast.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 251);
    bool got = false;
    // A lost fragment can cost an unguaranteed message as a whole, so all of it is sent again, up
    // to 20 times 250 ms.
    for (int tries = 0; tries < 20 && !got; ++tries) {
        ASSERT_EQ(server.SendTo(id, big, GetParam().flags), kOk);
        got = j.log.WaitUntil([&] { return !j.log.received.empty(); }, 250ms);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(j.log.Read([&] { return j.log.received.front(); }), big);

    // One byte over the maximum is refused by the call itself, from either end and whatever the
    // flags.
    EXPECT_EQ(server.SendTo(id, Bytes(kMaxMessageSize + 1), GetParam().flags), kNetMessageTooLarge);
    EXPECT_EQ(j.session.Send(Bytes(kMaxMessageSize + 1), GetParam().flags), kNetMessageTooLarge);
}

TEST_F(NetSessionTest, BroadcastReachesEveryPlayerAndTheHostUnlessToldNot)
{
    Host();
    Joiner& a = NewJoiner();
    Joiner& b = NewJoiner();
    ASSERT_EQ(Join(a).first, kOk);
    ASSERT_EQ(Join(b).first, kOk);
    // The quiet message goes first on purpose: once "chat" has reached the host, a "quiet" that
    // had wrongly looped back should already be in the log.
    ASSERT_EQ(server.SendTo(kAllPlayers, Text("quiet"), kSendGuaranteed | kSendNoLoopback), kOk);
    ASSERT_EQ(server.SendTo(kAllPlayers, Text("chat"), kSendGuaranteed), kOk);
    for (Joiner* j : {&a, &b}) {
        ASSERT_TRUE(j->log.WaitUntil([&] { return j->log.received.size() >= 2; }));
        EXPECT_EQ(j->log.received[0], Text("quiet"));
        EXPECT_EQ(j->log.received[1], Text("chat"));
    }
    // The host hears its own broadcast only when it asked to, as a message of its own.
    ASSERT_TRUE(ServerGot(1));
    // Compares the whole list, so an extra entry fails as surely as a wrong sender or text.
    EXPECT_EQ(log.Read([&] { return log.received; }),
              (std::vector<std::pair<PlayerId, Bytes>>{{kSelf, Text("chat")}}));
}

TEST_F(NetSessionTest, LeavingGivesDestroyPlayerAndIdsAreNeverReused)
{
    Host();
    std::vector<PlayerId> ids;
    // Each join takes the peer slot the last one left.
    for (int round = 0; round < 3; ++round) {
        Joiner j;
        const auto [result, id] = Join(j);
        ASSERT_EQ(result, kOk);
        ids.push_back(id);
        j.session.Close();
        // The host learns of the departure on its own thread, so the test waits until there are as
        // many destroyed players as rounds. From then on the id is refused everywhere.
        ASSERT_TRUE(log.WaitUntil([&] { return log.destroyed.size() == ids.size(); }));
        EXPECT_EQ(log.destroyed.back(), id);
        PlayerInfo info;
        EXPECT_EQ(server.GetPlayerInfo(id, info), kNetInvalidPlayer);
        EXPECT_EQ(server.SendTo(id, Text("x"), kSendGuaranteed), kNetInvalidPlayer);
        EXPECT_EQ(j.session.State(), ConnectionState::kNone);
        EXPECT_EQ(j.session.Send(Text("x"), 0), kNetNoConnection);
    }
    EXPECT_GE(ids[0], kFirstClientPlayerId);
    // is_sorted accepts equal neighbours, so the set is needed too: 5, 5, 6 would pass here but
    // leave only two ids in the set.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::set<PlayerId>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(server.PlayerCount(), 0);
}

TEST_F(NetSessionTest, HostDisconnectingAPlayerEndsItsConnection)
{
    Host();
    Joiner& j = NewJoiner();
    const PlayerId id = Join(j).second;
    ASSERT_EQ(server.DisconnectPlayer(id), kOk);
    ASSERT_TRUE(log.WaitUntil([&] { return !log.destroyed.empty(); }));
    EXPECT_EQ(log.destroyed.front(), id);
    ASSERT_TRUE(j.log.WaitUntil([&] { return !j.log.lost.empty(); }));
    // The reason tells the two endings apart: a player put out by the host sees kNetRefused, while
    // the end of the whole session gives kNetSessionClosed.
    EXPECT_EQ(j.log.lost.front(), kNetRefused);
    EXPECT_EQ(server.DisconnectPlayer(id), kNetInvalidPlayer);
}

TEST_F(NetSessionTest, WrongApplicationAndFullSessionAreRefused)
{
    Host(3);  // the host and two clients
    Joiner& stranger = NewJoiner();
    // This refusal comes after Connect returned kNetPending or directly from it; Join gives the
    // same pair for both, with id 0 for no player.
    EXPECT_EQ(Join(stranger, "Other", kOtherApp), std::make_pair(kNetApplicationMismatch, PlayerId(0)));
    EXPECT_EQ(stranger.session.State(), ConnectionState::kNone);

    Joiner& a = NewJoiner();
    Joiner& b = NewJoiner();
    Joiner& c = NewJoiner();
    ASSERT_EQ(Join(a).first, kOk);
    ASSERT_EQ(Join(b).first, kOk);
    EXPECT_EQ(Join(c), std::make_pair(kNetSessionFull, PlayerId(0)));
    EXPECT_EQ(c.session.Send(Text("x"), kSendGuaranteed), kNetNoConnection);
    // The host is not counted here, though it takes one of the three places. The refused clients
    // never became players, so they are missing from created as well.
    EXPECT_EQ(server.PlayerCount(), 2);
    EXPECT_EQ(log.Read([&] { return log.created.size(); }), 2u);

    // A raised limit admits the next one; a refused client may try again.
    server.SetMaxPlayers(4);
    // Without this, Join would find the old kNetSessionFull at the front of the list and return it
    // at once.
    c.log.Read([&] { c.log.completes.clear(); return 0; });
    EXPECT_EQ(Join(c).first, kOk);
}

TEST_F(NetSessionTest, SessionOfOneAdmitsNoClient)
{
    Host(1);
    Joiner& j = NewJoiner();
    EXPECT_EQ(Join(j).first, kNetSessionFull);
    // A client that is turned away causes no handler call on the host.
    EXPECT_EQ(log.Read([&] { return log.calls; }), 0);
}

TEST_F(NetSessionTest, SinglePlayerSessionListensOnTheLoopbackAddressOnly)
{
    Host();
    // The socket's own address as the system reports it.
    EXPECT_EQ(server.LocalAddress(), "127.0.0.1");
    ServerSession everywhere(log);
    ServerOptions o;
    o.application = kApp;
    // With no bind address given, the socket listens on all interfaces, which the system reports
    // as 0.0.0.0.
    ASSERT_EQ(everywhere.Host(o), kOk);
    EXPECT_EQ(everywhere.LocalAddress(), "0.0.0.0");
    EXPECT_NE(everywhere.LocalPort(), server.LocalPort());
    EXPECT_EQ(everywhere.Host(o), kNetAlreadyHosting);

    // A port in use cannot be hosted on twice; an address that does not resolve is refused.
    ServerSession second(log);
    o.port = server.LocalPort();
    o.bindAddress = kLoopbackAddress;
    EXPECT_EQ(second.Host(o), kNetHostFailed);
    EXPECT_FALSE(second.IsHosting());
    // Back to port 0, so that the address is the only thing wrong with the options.
    o.port = 0;
    o.bindAddress = "no such host.invalid";
    EXPECT_EQ(second.Host(o), kNetInvalidAddress);
    EXPECT_EQ(second.SendTo(kAllPlayers, Text("x"), 0), kNetNotHosting);
}

TEST_F(NetSessionTest, CloseDeliversEverythingBeforeItReturns)
{
    Host();
    Joiner& a = NewJoiner();
    Joiner& b = NewJoiner();
    ASSERT_EQ(Join(a).first, kOk);
    ASSERT_EQ(Join(b).first, kOk);
    // A client keeps sending while the host closes.
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // Each pass takes at least 1 ms, so the sending lasts two seconds or more unless done ends
        // it. The result of Send is ignored because it fails once the session is lost.
        for (int i = 0; i < 2000 && !done; ++i) {
            a.session.Send(Text("tick"), 0);
            std::this_thread::sleep_for(1ms);
        }
    });
    // Makes sure that traffic is flowing before Close begins.
    ASSERT_TRUE(ServerGot(1));
    server.Close();
    EXPECT_FALSE(server.IsHosting());
    // Read straight after Close, without a wait: both OnDestroyPlayer calls must have been made
    // before it returned.
    const int callsAtClose = log.Read([&] { return log.calls; });
    EXPECT_EQ(log.Read([&] { return log.destroyed.size(); }), 2u);
    // Both clients learn that the session ended.
    for (Joiner* j : {&a, &b}) {
        ASSERT_TRUE(j->log.WaitUntil([&] { return !j->log.lost.empty(); }));
        EXPECT_EQ(j->log.lost.front(), kNetSessionClosed);
    }
    // The sender may still be running here, so a handler call that slipped out after Close would
    // raise the count.
    std::this_thread::sleep_for(50ms);
    done = true;
    sender.join();
    EXPECT_EQ(log.Read([&] { return log.calls; }), callsAtClose);
    EXPECT_EQ(server.SendTo(kAllPlayers, Text("x"), 0), kNetNotHosting);
    server.Close();  // again: nothing

    // Hosted anew, the session goes on counting ids.
    EXPECT_EQ(a.session.Self(), 0u);
    EXPECT_EQ(a.session.State(), ConnectionState::kNone);
    Host();
    Joiner& c = NewJoiner();
    const auto [result, id] = Join(c);
    ASSERT_EQ(result, kOk);
    // The id counter belongs to the session object and outlives Close, so an id from the earlier
    // hosting cannot come to mean a new player.
    EXPECT_GT(id, std::max(log.destroyed[0], log.destroyed[1]));
}

// A socket that never answers stands in for a host that is not there.
class SilentPeer {
public:
    // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
    // back. The socket has to be bound: a datagram to a closed port can draw an ICMP error, and
    // the client would no longer be facing silence. Address and port are in network byte order,
    // hence htonl and ntohs.
    SilentPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentPeer() { close(m_fd); }
    uint16_t Port() const { return m_port; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

TEST(NetClientTest, ConnectToSilentHostTimesOutOrIsCancelled)
{
    SilentPeer silent;
    ClientLog log;
    ClientSession client(log);
    ConnectOptions o;
    o.host = kLoopbackAddress;
    o.port = silent.Port();
    o.application = kApp;
    // Far below kWait, so the timeout falls well inside the wait for it.
    o.timeoutMs = 300;
    ASSERT_EQ(client.Connect(o), kNetPending);
    EXPECT_EQ(client.State(), ConnectionState::kConnecting);
    // An attempt in progress already blocks a second Connect, yet nothing can be sent on it.
    EXPECT_EQ(client.Connect(o), kNetAlreadyConnected);
    EXPECT_EQ(client.Send(Text("x"), kSendGuaranteed), kNetNoConnection);
    ASSERT_TRUE(log.WaitUntil([&] { return !log.completes.empty(); }));
    EXPECT_EQ(log.completes.front(), std::make_pair(kNetTimedOut, PlayerId(0)));
    EXPECT_EQ(client.State(), ConnectionState::kNone);

    // Cancelled by the game, or ended by Close: either way one outcome, before Close returns.
    o.timeoutMs = 60000;
    // The 60 second timeout is longer than kWait, so an outcome seen now must come from the
    // cancel. The log is not cleared and its size counts outcomes over the whole test: timeout 1,
    // cancel 2, Close 3.
    ASSERT_EQ(client.Connect(o), kNetPending);
    EXPECT_EQ(client.CancelConnect(), kOk);
    ASSERT_TRUE(log.WaitUntil([&] { return log.completes.size() == 2; }));
    EXPECT_EQ(log.completes.back().first, kNetCancelled);
    ASSERT_EQ(client.Connect(o), kNetPending);
    client.Close();
    // Read and not WaitUntil, because the third outcome must be in the log by the time Close
    // returns.
    EXPECT_EQ(log.Read([&] { return log.completes.size(); }), 3u);
    EXPECT_EQ(log.Read([&] { return log.completes.back().first; }), kNetCancelled);
    EXPECT_EQ(client.CancelConnect(), kNetNoConnection);
}

TEST(NetClientTest, BadTargetsFailAtOnce)
{
    ClientLog log;
    ClientSession client(log);
    ConnectOptions o;
    o.application = kApp;
    o.port = 1337;
    EXPECT_EQ(client.Connect(o), kNetInvalidAddress);  // no host
    o.host = "no such host.invalid";
    EXPECT_EQ(client.Connect(o), kNetInvalidAddress);
    o.host = kLoopbackAddress;
    o.port = 0;
    EXPECT_EQ(client.Connect(o), kNetInvalidAddress);
    // Errors that Connect returns itself are not reported a second time through OnConnectComplete.
    EXPECT_EQ(log.Read([&] { return log.calls; }), 0);
}

TEST_F(NetSessionTest, SendsFromSeveralThreadsAtOnce)
{
    Host();
    Joiner& j = NewJoiner();
    const PlayerId id = Join(j).second;
    ASSERT_GE(id, kFirstClientPlayerId);
    constexpr int kThreads = 4, kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread starts.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The thread number, then the index in two bytes, high byte first: i = 299 gives 1
                // and 43, and (1 << 8) | 43 is 299 again.
                const Bytes msg{uint8_t(t), uint8_t(i >> 8), uint8_t(i)};
                EXPECT_EQ(j.session.Send(msg, kSendGuaranteed), kOk);
                EXPECT_EQ(server.SendTo(id, msg, kSendGuaranteed), kOk);
                // Mixes lookups into the sends, six per thread, so that reading player data runs
                // alongside them.
                if (i % 50 == 0) {
                    PlayerInfo info;
                    EXPECT_EQ(server.GetPlayerInfo(id, info), kOk);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(ServerGot(kThreads * kEach));
    ASSERT_TRUE(j.log.WaitUntil([&] { return j.log.received.size() >= size_t(kThreads * kEach); }));
    // Every message arrived once, and each thread's in the order it sent them.
    auto check = [&](const std::vector<Bytes>& got) {
        // next[t] is the index expected next from thread t. Messages of different threads may mix
        // freely, but a gap, a repeat or a swap within one thread breaks the comparison, and the
        // final counts of 300 catch messages missing at the end.
        std::vector<int> next(kThreads, 0);
        for (const Bytes& m : got) {
            ASSERT_EQ(m.size(), 3u);
            ASSERT_LT(m[0], kThreads);
            EXPECT_EQ((m[1] << 8) | m[2], next[m[0]]++);
        }
        EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
    };
    std::vector<Bytes> up;
    for (auto& [from, b] : log.received) up.push_back(b);
    check(up);
    check(j.log.received);
}

TEST_F(NetSessionTest, HandlerMaySendFromTheServiceThread)
{
    Host();
    // Set before any client joins, so the service thread does not call the hook while it is being
    // assigned.
    log.onReceive = [&](PlayerId from, std::span<const uint8_t> b) {
        // SendTo is called here from inside OnReceive, so the session must not hold a lock across
        // the handler that SendTo needs. The kSelf test keeps the host from answering its own
        // messages.
        if (from != kSelf) server.SendTo(from, b, kSendGuaranteed);  // an echo
    };
    Joiner& j = NewJoiner();
    ASSERT_EQ(Join(j).first, kOk);
    ASSERT_EQ(j.session.Send(Text("echo"), kSendGuaranteed), kOk);
    ASSERT_TRUE(j.log.WaitUntil([&] { return !j.log.received.empty(); }));
    EXPECT_EQ(j.log.received.front(), Text("echo"));
}

TEST_F(NetSessionTest, HandlerThatThrowsDoesNotEndTheSession)
{
    Host();
    log.onReceive = [](PlayerId, std::span<const uint8_t> b) {
        // "boom" has 4 bytes and throws, "after" has 5 and passes.
        if (b.size() == 4) throw std::runtime_error("boom");
    };
    Joiner& j = NewJoiner();
    ASSERT_EQ(Join(j).first, kOk);
    ASSERT_EQ(j.session.Send(Text("boom"), kSendGuaranteed), kOk);
    ASSERT_EQ(j.session.Send(Text("after"), kSendGuaranteed), kOk);
    // Both messages count, since the log entry is made before the hook throws. The second shows
    // that the service thread went on after the exception.
    ASSERT_TRUE(ServerGot(2));
    EXPECT_EQ(log.Read([&] { return log.received.back().second; }), Text("after"));
    EXPECT_TRUE(server.IsHosting());
}

TEST_F(NetSessionTest, StrayDatagramsDoNotDisturbTheSession)
{
    Host();
    // Garbage of every size sent straight at the host's socket.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.LocalPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 2000; ++i) {
        // Sizes run from 0 to 1399 and then start again, so empty datagrams are sent too (i = 0
        // and i = 1400). Adding i to the pattern gives the repeated sizes other contents.
        Bytes junk(size_t(i % 1400));
        for (size_t k = 0; k < junk.size(); ++k) junk[k] = uint8_t(k * 31 + i);
        sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    close(fd);
    Joiner& j = NewJoiner();
    ASSERT_EQ(Join(j).first, kOk);
    ASSERT_EQ(j.session.Send(Text("still here"), kSendGuaranteed), kOk);
    ASSERT_TRUE(ServerGot(1));
    // Only the real client became a player; none of the junk was taken for a join.
    EXPECT_EQ(log.Read([&] { return log.created.size(); }), 1u);
}

// Every code the layer returns is logged with a name and a description of its own.
TEST(NetResultTextTest, EveryCodeHasItsText)
{
    // The list is kept by hand: a new code is checked only once it is added here.
    const Result codes[] = {kNetPending, kNetAlreadyHosting, kNetAlreadyConnected, kNetNotHosting,
                            kNetNoConnection, kNetInvalidAddress, kNetHostFailed, kNetInvalidPlayer,
                            kNetMessageTooLarge, kNetSendQueueFull, kNetSessionFull, kNetApplicationMismatch,
                            kNetTimedOut, kNetRefused, kNetCancelled, kNetSessionClosed, kNetConnectionLost};
    std::set<std::string> names;
    for (Result r : codes) {
        EXPECT_STRNE(ResultName(r), "UNKNOWN") << std::hex << r;
        EXPECT_STRNE(ResultDescription(r), "Unknown result code") << std::hex << r;
        names.insert(ResultName(r));
        // kNetPending is the one code here that is not a failure, since it announces an outcome
        // still to come.
        EXPECT_EQ(Failed(r), r != kNetPending);
    }
    // The set drops duplicates, so two codes sharing a name would make it smaller than the list.
    EXPECT_EQ(names.size(), std::size(codes));
}

}  // namespace
