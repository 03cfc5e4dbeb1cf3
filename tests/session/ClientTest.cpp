/*
 * Checks how the client parses a host text, packs its info record, and joins, talks to and leaves
 * a host over the loopback address. RawHost is a bare host whose callbacks record what arrives,
 * while ClientJoinTest uses a real server. The client's own thread receives messages and posts
 * events, and these change the player list when the test thread dispatches the queue. Tests
 * therefore wait for a state with a time limit instead of expecting it straight after a call, and
 * the event queue has to outlive the client.
 */
#include "SessionSupport.h"

#include "session/net/Client.h"
#include "session/net/SVEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace session_test;
using Clock = std::chrono::steady_clock;

// The log as the game writes it, from any thread.
class LogCapture : public std::streambuf {
public:
    // Captures from construction to destruction, so it must be created before the action whose
    // lines are wanted. The destructor clears the log stream and does not restore an earlier one,
    // so two captures must not overlap.
    LogCapture() { qlog::SetLogStream(&m_stream); }
    ~LogCapture() override { qlog::SetLogStream(nullptr); }
    bool Has(const std::string& text)
    {
        std::lock_guard lock(m_lock);
        return m_text.find(text) != std::string::npos;
    }

protected:
    // With no buffer area set, single characters arrive here. Returning not_eof keeps an
    // end-of-file argument from being taken as a write failure.
    int_type overflow(int_type c) override
    {
        std::lock_guard lock(m_lock);
        if (c != traits_type::eof()) m_text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    // Appends the whole run under one lock, so text from two threads cannot mix within a single
    // write.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard lock(m_lock);
        m_text.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    // Guards m_text, which logging threads append to while the test searches it.
    std::mutex m_lock;
    std::string m_text;
    std::ostream m_stream{this};
};

// Waits (bounded) for a condition another thread makes true.
bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    // Polls about every 2 ms, so the condition is called many times and must tolerate that, and it
    // has to do its own locking for data shared with other threads. The last call after the
    // deadline catches a change made during the final sleep.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A host of the bare network layer, on a free loopback port, that writes down what its players
// do and can send them any bytes.
class RawHost : public net::ServerHandler {
public:
    // The session gets a reference to this object before the lock and the lists below are
    // constructed. That is fine as long as no callback runs before Host is called.
    RawHost() : session(*this) {}
    // Closed here while the lock and the lists still exist. Members are destroyed in reverse
    // order, so by the time the session's own destructor runs they are already gone.
    ~RawHost() override { session.Close(); }

    bool Host()
    {
        // No port is set, so the one in use is known only after hosting, through
        // session.LocalPort().
        net::ServerOptions options;
        options.application = NetworkManager::ApplicationId();
        options.maxPlayers = 8;
        options.bindAddress = net::kLoopbackAddress;
        return session.Host(options) == platform::kOk;
    }
    void OnCreatePlayer(const net::PlayerInfo& player) override
    {
        std::lock_guard lock(m_lock);
        m_joined.push_back(player);
    }
    void OnDestroyPlayer(net::PlayerId id) override
    {
        std::lock_guard lock(m_lock);
        m_left.push_back(id);
    }
    void OnReceive(net::PlayerId, std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(m_lock);
        // The span owns nothing, so the bytes are copied into a frame of their own.
        m_frames.emplace_back(bytes.begin(), bytes.end());
    }
    // Returns a copy made under the lock, so a test can index and compare it while callbacks go on
    // adding. Left and Frames work the same way.
    std::vector<net::PlayerInfo> Joined()
    {
        std::lock_guard lock(m_lock);
        return m_joined;
    }
    std::vector<net::PlayerId> Left()
    {
        std::lock_guard lock(m_lock);
        return m_left;
    }
    std::vector<Bytes> Frames()
    {
        std::lock_guard lock(m_lock);
        return m_frames;
    }

    net::ServerSession session;

private:
    std::mutex m_lock;
    std::vector<net::PlayerInfo> m_joined;
    std::vector<net::PlayerId> m_left;
    std::vector<Bytes> m_frames;
};

TEST(ClientHostText, AHostWithAnOptionalPort)
{
    struct Case {
        const char* text;
        const char* host;
        std::uint16_t port;
    };
    // A name of exactly MaxHostName characters must still be accepted; the next test has the ones
    // that are too long.
    const std::string longest(Client::MaxHostName, 'h');
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", 1337},   {"127.0.0.1:2000", "127.0.0.1", 2000}, {"localhost:", "localhost", 1337},
        {"my-host.lan_2:65535", "my-host.lan_2", 65535}, {"a:1", "a", 1},     {"a:00080", "a", 80},
        {longest.c_str(), longest.c_str(), 1337},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a result left from the case before cannot pass. The port starts
        // at 0, which no case expects, and both a missing port and an empty one after the colon
        // must turn it into 1337.
        std::string host;
        std::uint16_t port = 0;
        ASSERT_TRUE(ParseHostText(c.text, host, port)) << c.text;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(ClientHostText, MalformedTextIsRefusedBeforeAnyConnection)
{
    struct Case {
        std::string text;
        const char* line;
    };
    // The three log lines tell the refusals apart: a bad host, a port that is not purely digits,
    // and a number outside 1 to 65535.
    const char* badHost = "{Client::Connect} Invalid hostname string.";
    const char* badPort = "{Client::Connect} Invalid port string.";
    const char* range = "{Client::Connect} Port out of range.";
    // 70000 cut to 16 bits would be 4464, a valid port, so the range has to be checked before
    // narrowing. The 23-digit number does not fit 64 bits either and must still count as out of
    // range. Texts with more than one colon are refused as hosts, bracketed or not.
    const Case cases[] = {
        {"", badHost},
        {std::string(281, 'h'), badHost},
        {std::string(275, 'h'), badHost},
        {":1337", badHost},
        {"host:abc", badPort},
        {"host:-1", badPort},
        {"host:80x", badPort},
        {"host: 80", badPort},
        {"host:+80", badPort},
        {"host:70000", range},
        {"host:0", range},
        {"host:99999999999999999999999", range},
        {"::1", badHost},
        {"fe80::1:80", badHost},
        {"[::1]:80", badHost},
        {"bad host:80", badHost},
        {"host\n:80", badHost},
        {"../../x:80", badHost},
    };
    // Declared before the client, so it is destroyed after it.
    EventManager events;
    Client client;
    for (const Case& c : cases) {
        // A new capture per case, so a line logged by an earlier case cannot satisfy the check.
        // The client is shared, which also shows that a refusal leaves it ready for the next call.
        LogCapture log;
        EXPECT_FALSE(client.Connect(c.text)) << c.text;
        EXPECT_TRUE(log.Has(c.line)) << c.text;
        EXPECT_EQ(client.GetConnectionState(), Client::NotConnected);
        // Refused before a session existed: nothing was sent.
        EXPECT_FALSE(client.IsInitialised());
    }
}

TEST(ClientInfoRecord, SeventyTwoBytesWithTheNameCut)
{
    ClientInfo info;
    // 40 letters are cut to 31, which leaves byte 31 of the record for the terminating zero.
    info.SetName(std::string(40, 'n'));
    EXPECT_EQ(info.GetName(), std::string(31, 'n'));
    const std::vector<std::uint8_t> bytes = info.Bytes();
    ASSERT_EQ(bytes.size(), ClientInfo::RecordSize);
    EXPECT_EQ(bytes[31], 0);
    ClientInfo back;
    ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    back.Read(reader);
    // Reading must use up the record exactly: bytes left over would mean that Bytes and Read
    // disagree on the layout.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(back.GetName(), std::string(31, 'n'));
}

// A client against a host of the bare layer: what the client does on the wire and how what it
// receives reaches the main thread.
class ClientLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        events = std::make_unique<EventManager>();
        players = std::make_unique<PlayerManager>();
        players->Init();
        client = std::make_unique<Client>();
        // Set before any connect, because the name and the record travel with the request to join.
        client->GetInfo().SetName("Client7");
        ASSERT_TRUE(host.Host());
    }
    void TearDown() override
    {
        // The client's thread ends before the queue it posts to.
        client.reset();
        // Closed before the managers go; by now the client has already left.
        host.session.Close();
        players.reset();
        events.reset();
    }
    std::string HostText() const { return "127.0.0.1:" + std::to_string(host.session.LocalPort()); }
    // Waits for both ends, since the client's state and the host's list are changed by different
    // threads. After a first join, host.Joined()[0] can be read without a further wait. A refused
    // Connect returns false without waiting.
    bool Join()
    {
        return client->Connect(HostText()) &&
               WaitFor([&] { return client->GetConnectionState() == Client::Connected && !host.Joined().empty(); });
    }

    RawHost host;
    std::unique_ptr<EventManager> events;
    std::unique_ptr<PlayerManager> players;
    std::unique_ptr<Client> client;
};

TEST_F(ClientLoopbackTest, ConnectingMovesTheStateToConnectedAndGivesTheHostTheName)
{
    LogCapture log;
    ASSERT_TRUE(client->Connect(HostText()));
    // On the loopback address the connection may already be complete here, so the check rules out
    // NotConnected instead of asking for Connecting.
    EXPECT_NE(client->GetConnectionState(), Client::NotConnected);
    EXPECT_EQ(client->GetHostName(), "127.0.0.1");
    EXPECT_EQ(client->GetPort(), host.session.LocalPort());
    ASSERT_TRUE(WaitFor([&] { return client->GetConnectionState() == Client::Connected; }));
    ASSERT_TRUE(WaitFor([&] { return host.Joined().size() == 1; }));
    const net::PlayerInfo joined = host.Joined()[0];
    EXPECT_EQ(joined.name, "Client7");
    ASSERT_EQ(joined.data.size(), ClientInfo::RecordSize);
    // The record begins with the zero-terminated name, so its first bytes can be read as a C
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(joined.data.data())), "Client7");
    EXPECT_TRUE(log.Has("{ClientMessageProc} Connection successful."));
    EXPECT_FALSE(client->ConnectionLost());
}

TEST_F(ClientLoopbackTest, TheHostsMessagesAreHandledOnTheMainThreadAndHostileOnesDropped)
{
    ASSERT_TRUE(Join());
    const net::PlayerId id = host.Joined()[0].id;
    LogCapture log;
    // Entity 7 and network id 9, which is why the player is looked up by 9 below.
    SV_PlayerAdded_Event added(Player(7, 9, "Rival"));
    const Bytes good = Frame(added);
    // Two bytes short: enough to be recognised and queued, but not to be read as a whole record.
    const Bytes truncated(good.begin(), good.end() - 2);
    // An id alone, unused and unknown ids, a record cut short, then the good one.
    for (const Bytes& b : {Bytes{12}, Bytes{7, 1}, Bytes{200}, truncated, good})
        ASSERT_EQ(host.session.SendTo(id, b, net::kSendGuaranteed), platform::kOk);
    // Two events wait (the cut record and the good one); no player exists before the main thread
    // has handled them.
    ASSERT_TRUE(WaitFor([&] { return events->QueuedCount() == 2; }));
    // Holds although both events have arrived, because receiving them only queues them.
    EXPECT_EQ(players->GetPlayer(9), nullptr);
    // One dispatch takes both events, and the failure of the cut record must not keep the good one
    // from being handled.
    events->Dispatch();
    const Player* rival = players->GetPlayer(9);
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(rival->name, "Rival");
    EXPECT_EQ(rival->entityId, 7);
    EXPECT_EQ(players->GetPlayers().size(), 1u);
    EXPECT_TRUE(log.Has("{ClientMessageProc} Caught exception ..."));
    EXPECT_TRUE(log.Has("Message 4 dropped"));
    // Bad messages are dropped one at a time and do not cost the client its connection.
    EXPECT_EQ(client->GetConnectionState(), Client::Connected);
}

TEST_F(ClientLoopbackTest, MessagesGoToTheHostOnlyOnceConnected)
{
    // No connect has been asked for yet, so there is no session to send on.
    EXPECT_FALSE(client->SendChat("too early"));
    ASSERT_TRUE(client->Connect(HostText()));
    // Nothing leaves while the host has not let the client in.
    if (client->GetConnectionState() == Client::Connecting) {
        // Checked only if the client is still waiting; a fast loopback connection skips it.
        EXPECT_FALSE(client->SendEvent(std::make_unique<CL_Input_Event>()));
    }
    ASSERT_TRUE(WaitFor([&] { return client->GetConnectionState() == Client::Connected; }));

    auto input = std::make_unique<CL_Input_Event>();
    input->inputBits = 0x1021;
    input->aim = {0, 0, 1};
    input->weaponSlot = 3;
    // The expected bytes are made before the event is moved into SendEvent, after which input is
    // null.
    const Bytes inputFrame = Frame(*input);
    CL_Chat_Event chat;
    chat.text = "hello host";
    const Bytes chatFrame = Frame(chat);
    EXPECT_TRUE(client->SendEvent(std::move(input)));
    EXPECT_TRUE(client->SendChat("hello host"));
    EXPECT_FALSE(client->SendChat(""));
    EXPECT_FALSE(client->SendEvent(nullptr));
    ASSERT_TRUE(WaitFor([&] { return host.Frames().size() >= 2; }));
    // The input is unguaranteed: on the loopback address it arrives all the same.
    const std::vector<Bytes> frames = host.Frames();
    // Exactly two frames: the early sends, the empty chat and the null event must have put nothing
    // on the wire. The frames are then searched for and not indexed, since an unguaranteed and a
    // guaranteed message may arrive in either order.
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_NE(std::find(frames.begin(), frames.end(), inputFrame), frames.end());
    EXPECT_NE(std::find(frames.begin(), frames.end(), chatFrame), frames.end());
    EXPECT_EQ(events->QueuedCount(), 0u);  // nothing was posted locally
}

TEST_F(ClientLoopbackTest, DisconnectLeavesTheHostAndAReconnectIsANewPlayer)
{
    ASSERT_TRUE(Join());
    const net::PlayerId first = host.Joined()[0].id;
    client->Disconnect();
    EXPECT_EQ(client->GetConnectionState(), Client::NotConnected);
    EXPECT_FALSE(client->IsInitialised());
    EXPECT_FALSE(client->SendChat("gone"));
    // The host learns of the departure on its own thread, some time after Disconnect has returned.
    ASSERT_TRUE(WaitFor([&] { return host.Left().size() == 1; }));
    EXPECT_EQ(host.Left()[0], first);
    EXPECT_FALSE(client->ConnectionLost());  // it left by itself
    client->Disconnect();                    // again: harmless

    ASSERT_TRUE(Join());
    // The host's list is a history and keeps the first join, so the new player is the second entry
    // and needs a different id.
    ASSERT_EQ(host.Joined().size(), 2u);
    EXPECT_NE(host.Joined()[1].id, first);
    // Close ends a live connection too, and the host sees a second departure.
    client->Close();
    EXPECT_EQ(client->GetConnectionState(), Client::NotConnected);
    EXPECT_TRUE(WaitFor([&] { return host.Left().size() == 2; }));
}

TEST_F(ClientLoopbackTest, TheHostsLossIsNoticed)
{
    ASSERT_TRUE(Join());
    LogCapture log;
    host.session.Close();
    ASSERT_TRUE(WaitFor([&] { return client->GetConnectionState() == Client::NotConnected; }));
    // The contrast to Disconnect: the state ends as NotConnected in both cases, and this flag
    // tells that the host went away.
    EXPECT_TRUE(client->ConnectionLost());
    EXPECT_TRUE(log.Has("{ClientMessageProc} The connection to the host was lost."));
    EXPECT_FALSE(client->SendChat("anyone?"));
}

TEST_F(ClientLoopbackTest, AConnectToAClosedPortFailsInBoundedTime)
{
    // Taken while the session is open, because the text includes its port.
    const std::string text = HostText();
    host.session.Close();  // the port is free again, and nobody answers on it
    client->SetConnectTimeout(400);
    LogCapture log;
    const auto start = Clock::now();
    // True means only that the attempt has begun. Its failure is reported later through the state,
    // here after a timeout of about 400 ms, well within the 3 seconds allowed.
    ASSERT_TRUE(client->Connect(text));
    ASSERT_TRUE(WaitFor([&] { return client->GetConnectionState() == Client::NotConnected; }, 3000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(log.Has("{ClientMessageProc} Connection failed ..."));
    // A connection that was never made does not count as lost.
    EXPECT_FALSE(client->ConnectionLost());

    // Stopping a connect in progress returns at once and leaves nothing behind.
    client->SetConnectTimeout(5000);
    ASSERT_TRUE(client->Connect(text));
    const auto stop = Clock::now();
    client->Disconnect();
    // The connect timeout is now 5 seconds, so ending within 2 shows that Disconnect does not wait
    // for the attempt to run out.
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(2));
    EXPECT_EQ(client->GetConnectionState(), Client::NotConnected);
}

// A client joining the game of a real server in this process: the server makes it a player and
// sends it the player list, which names the client's own player.
class ClientJoinTest : public ::testing::Test, public HostFixture {
protected:
    void SetUp() override
    {
        StartHost();
        client = std::make_unique<Client>();
    }
    void TearDown() override
    {
        // The client goes first, so it leaves while the server and the queue they share are still
        // there.
        client.reset();
        StopHost();
    }
    std::unique_ptr<Client> client;
};

TEST_F(ClientJoinTest, TheClientJoinsAndReceivesThePlayerList)
{
    LogCapture log;
    client->GetInfo().SetName("Client3");
    ASSERT_TRUE(client->Connect("127.0.0.1:" + std::to_string(server->LocalPort())));
    // One queue serves both sides here: the list, handled on this thread, makes the client's own
    // player the local one.
    ASSERT_TRUE(Pump([&] {
        // Three separate steps have to be done: the connection made, the player created by the
        // server, and the list handled so that the local player is known.
        return client->GetConnectionState() == Client::Connected && RemotePlayers() == 1 &&
               players->GetLocalPlayer() != nullptr;
    }));
    const Player* self = players->GetLocalPlayer();
    // Ids from this value up are those of joined clients, so the local player is the one the
    // server made for this client.
    EXPECT_GE(self->networkId, net::kFirstClientPlayerId);
    EXPECT_EQ(self->name, "Hello");
    EXPECT_TRUE(log.Has("player list size: 1"));
    EXPECT_TRUE(log.Has("client id: " + std::to_string(self->networkId)));

    client->Disconnect();
    // The departure also reaches the server's player list through the queue, so it has to be
    // pumped here and not just waited for.
    EXPECT_TRUE(Pump([&] { return RemotePlayers() == 0; }));
}

}  // namespace
