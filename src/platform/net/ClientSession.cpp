/*
 * Runs the client's end of a connection on one service thread that owns the ENet host and peer.
 * Connect resolves the address, opens the socket, encodes the hello and starts the thread; Run
 * then alternates Pass with a wait until Close sets stop or the connection ends, and Leave tears
 * the socket down. The public calls reach the running thread through atomics, the send queue and
 * the waker. The state goes from none to connecting, to connected once the welcome decodes, and
 * back to none before the handler hears of a failure or a loss.
 */
#include "platform/net/ClientSession.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/Log.h"
#include "platform/net/NetService.h"

namespace platform::net {

using namespace detail;

struct ClientSession::Impl {
    explicit Impl(ClientHandler& h) : handler(h) {}

    ClientHandler& handler;
    std::mutex lifeMutex;  // Connect and Close
    std::thread thread;
    // Written by Connect while no thread runs and by the service thread otherwise. It returns to
    // kNone before the thread has ended, so only thread.joinable() tells whether a thread is still
    // to be joined.
    std::atomic<int32_t> state{int32_t(ConnectionState::kNone)};
    std::atomic<PlayerId> self{0};
    std::atomic<uint16_t> localPort{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> cancel{false};
    Waker waker;
    SendQueue queue;

    // Guards name and data, which SetClientInfo writes and Connect reads.
    std::mutex infoMutex;
    std::string name;
    std::vector<uint8_t> data;

    // The service thread's own (and Connect's, before the thread starts).
    ENetHost* host = nullptr;
    // Null once the library has reset the peer or FailConnect has dropped it; Leave takes null to
    // mean that there is nobody left to tell.
    ENetPeer* peer = nullptr;
    std::vector<uint8_t> hello;
    Clock::time_point connectDeadline;
    bool socketFailed = false;
    bool ended = false;  // the connection is over; the thread closes the socket and ends

    void Run();
    void Pass();
    void Handle(ENetEvent& event);
    void FailConnect(Result result);
    void Leave();
    ConnectionState Current() const { return ConnectionState(state.load()); }
};

namespace {

// Maps the disconnect's data to the result of a connect that never completed. ENet reports its own
// timeout with data 0, so kReasonNone counts as timed out; kReasonProtocol and unknown values end
// as kNetRefused.
Result ConnectFailure(enet_uint32 reason)
{
    switch (reason) {
    case kReasonSessionFull: return kNetSessionFull;
    case kReasonApplication: return kNetApplicationMismatch;
    case kReasonNone:
    case kReasonTimedOut: return kNetTimedOut;
    case kReasonClosing: return kNetSessionClosed;
    default: return kNetRefused;
    }
}

// The same for a connection that had been established: 0 now means the line was lost, and a kick
// (kReasonKicked) falls to the default.
Result LossReason(enet_uint32 reason)
{
    switch (reason) {
    case kReasonClosing: return kNetSessionClosed;
    case kReasonNone:
    case kReasonTimedOut: return kNetConnectionLost;
    default: return kNetRefused;
    }
}

}  // namespace

// The flags are tested again after Pass so that a finished connection does not sit out another
// tick. A send pushed between the Empty test and the wait is not delayed: Wake leaves the
// descriptor readable, and the wait returns at once.
void ClientSession::Impl::Run()
{
    while (!stop.load() && !ended) {
        Pass();
        if (stop.load() || ended) break;
        // A socket in error would wake the wait at once: then only the tick paces the loop.
        if (queue.Empty()) waker.Wait(socketFailed ? nullptr : host, kServiceTickMs);
    }
    Leave();
}

void ClientSession::Impl::Pass()
{
    if (Current() == ConnectionState::kConnecting) {
        if (cancel.load()) {
            FailConnect(kNetCancelled);
            return;
        }
        // The deadline spans both the ENet connect and the wait for the welcome, as the state
        // stays kConnecting through both. With timeoutMs 5000, a transport that is up after 1000
        // ms leaves 4000 ms for the welcome.
        if (Clock::now() >= connectDeadline) {
            FailConnect(kNetTimedOut);
            return;
        }
    }
    // Messages taken while not connected are freed with the list. The list is gone before
    // enet_host_service runs, which matters because PacketDeleter reads the reference count and
    // the library may free a sent packet while servicing.
    for (Outgoing& item : queue.TakeAll())
        if (Current() == ConnectionState::kConnected) enet_peer_send(peer, item.channel, item.packet.get());
    ENetEvent event;
    for (int n = 0; n < kEventsPerPass && !ended; ++n) {
        const int r = enet_host_service(host, &event, 0);
        socketFailed = r < 0;
        if (r <= 0) break;
        Handle(event);
    }
}

void ClientSession::Impl::Handle(ENetEvent& event)
{
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        // The transport is up, but the state stays kConnecting until the host has answered this
        // hello. A packet that could not be sent still belongs to this code and is destroyed here.
        ENetPacket* packet = enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE);
        if (!packet || enet_peer_send(peer, kReliableChannel, packet) != 0) {
            if (packet) enet_packet_destroy(packet);
            FailConnect(kOutOfMemory);
        }
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        PacketPtr packet(event.packet);
        if (Current() == ConnectionState::kConnected) {
            CallHandler("ClientSession", [&] { handler.OnReceive(PacketBytes(packet.get())); });
            break;
        }
        // Before the welcome only the welcome counts; a stray unreliable message is dropped.
        if (event.channelID != kReliableChannel) break;
        PlayerId id = 0;
        if (!DecodeWelcome(PacketBytes(packet.get()), id)) {
            qlog::Write("{ClientSession} The host's answer to the connect is malformed.\n");
            FailConnect(kNetRefused);
            break;
        }
        // The id is stored before the state, so it is already there when another thread first sees
        // kConnected. Both precede the callback, so the handler can call Send from
        // OnConnectComplete.
        self = id;
        state = int32_t(ConnectionState::kConnected);
        CallHandler("ClientSession", [&] { handler.OnConnectComplete(kOk, id); });
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
        // Read before the state is overwritten: it decides whether the handler hears of a lost
        // session or of a failed connect.
        const bool connected = Current() == ConnectionState::kConnected;
        peer = nullptr;  // the library has reset it
        ended = true;
        state = int32_t(ConnectionState::kNone);
        self = 0;
        if (connected)
            CallHandler("ClientSession", [&] { handler.OnSessionLost(LossReason(event.data)); });
        else
            CallHandler("ClientSession", [&] { handler.OnConnectComplete(ConnectFailure(event.data), 0); });
        break;
    }
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

// Ends an attempt from this side. enet_peer_disconnect_now resets the peer without raising a
// disconnect event, so the handler is told here and not a second time from Handle.
void ClientSession::Impl::FailConnect(Result result)
{
    if (peer) enet_peer_disconnect_now(peer, kReasonLeaving);
    peer = nullptr;
    ended = true;
    state = int32_t(ConnectionState::kNone);
    CallHandler("ClientSession", [&] { handler.OnConnectComplete(result, 0); });
}

// Last step of the service thread. A connect still in progress is reported as cancelled, an
// established connection is disconnected with a grace period, and after a connection that ended by
// itself peer is null and only the cleanup runs.
void ClientSession::Impl::Leave()
{
    if (peer && Current() == ConnectionState::kConnecting) {
        FailConnect(kNetCancelled);
    } else if (peer) {
        // Sends queued before Close still go out; then the host is told, and given a moment to
        // confirm, so that it sees the player go at once.
        for (Outgoing& item : queue.TakeAll()) enet_peer_send(peer, item.channel, item.packet.get());
        enet_peer_disconnect(peer, kReasonLeaving);
        const Clock::time_point deadline = Clock::now() + kDisconnectGrace;
        ENetEvent event;
        bool confirmed = false;
        while (!confirmed && Clock::now() < deadline) {
            const int r = enet_host_service(host, &event, kServiceTickMs);
            if (r < 0) break;
            if (r > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (r > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) confirmed = true;
        }
        // A confirmed disconnect has already reset the peer; without one it is dropped here by
        // force.
        if (!confirmed) enet_peer_reset(peer);
        peer = nullptr;
    }
    state = int32_t(ConnectionState::kNone);
    self = 0;
    queue.Clear();
    enet_host_destroy(host);
    host = nullptr;
    localPort = 0;
}

ClientSession::ClientSession(ClientHandler& handler) : m_handler(handler), m_impl(std::make_unique<Impl>(handler)) {}

ClientSession::~ClientSession() { Close(); }

Result ClientSession::SetClientInfo(const std::string& name, std::span<const uint8_t> data)
{
    if (data.size() > kMaxPlayerDataSize) return kInvalidArg;
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    m_impl->name = CleanName(name);
    m_impl->data.assign(data.begin(), data.end());
    return kOk;
}

// The steps that can fail on the address or socket work on locals, and the thread's fields are
// filled only once a peer exists. The thread starts last, so it finds them complete without a
// lock.
Result ClientSession::Connect(const ConnectOptions& options)
{
    Impl& s = *m_impl;
    std::lock_guard<std::mutex> life(s.lifeMutex);
    if (s.thread.joinable()) {
        if (s.Current() != ConnectionState::kNone) return kNetAlreadyConnected;
        // The last connection ended by itself: its thread is finishing.
        if (s.thread.get_id() == std::this_thread::get_id()) return kNetAlreadyConnected;
        // The state is already kNone, but the old thread may still be in its final callback or in
        // Leave. Joining it first keeps it from clearing the new connection's host, port and
        // queue.
        s.thread.join();
    }
    if (!EnsureEnetStarted() || !s.waker.Valid()) return kFail;
    if (options.host.empty() || options.port == 0) return kNetInvalidAddress;
    ENetAddress remote{};
    if (enet_address_set_host(&remote, options.host.c_str()) != 0) return kNetInvalidAddress;
    remote.port = options.port;

    // Any local address, a port of the system's choosing.
    ENetAddress local{};
    local.host = ENET_HOST_ANY;
    local.port = 0;
    ENetHost* host = enet_host_create(&local, 1, kChannelCount, 0, 0);
    if (!host) return kNetHostFailed;
    host->maximumPacketSize = kMaxPacketSize;
    host->maximumWaitingData = kMaxWaitingData;
    std::string localHost;
    uint16_t localPort = 0;
    ENetPeer* peer = SocketAddress(host->socket, localHost, localPort)
                         ? enet_host_connect(host, &remote, kChannelCount, kConnectMagic)
                         : nullptr;
    if (!peer) {
        enet_host_destroy(host);
        return kNetHostFailed;
    }
    {
        std::lock_guard<std::mutex> lock(s.infoMutex);
        // Encoded now, so a SetClientInfo made while connecting affects only the next Connect.
        s.hello = EncodeHello(options.application, s.name, s.data);
    }
    s.host = host;
    s.peer = peer;
    s.ended = false;
    s.connectDeadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    s.localPort = localPort;
    s.self = 0;
    s.queue.Clear();
    s.stop = false;
    s.cancel = false;
    s.state = int32_t(ConnectionState::kConnecting);
    try {
        s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::system_error&) {
        s.state = int32_t(ConnectionState::kNone);
        enet_host_destroy(host);
        s.host = nullptr;
        s.peer = nullptr;
        s.localPort = 0;
        return kFail;
    }
    return kNetPending;
}

// Only raises a flag; the service thread sees it in its next Pass and reports the result, so the
// callback has not necessarily run when this returns.
Result ClientSession::CancelConnect()
{
    if (m_impl->Current() != ConnectionState::kConnecting) return kNetNoConnection;
    m_impl->cancel = true;
    m_impl->waker.Wake();
    return kOk;
}

// ENet hosts and peers are not thread-safe, so the caller's thread only builds the packet and
// queues it. kOk means queued: a message whose connection ends before the next Pass is discarded.
Result ClientSession::Send(std::span<const uint8_t> bytes, uint32_t flags)
{
    Impl& s = *m_impl;
    if (s.Current() != ConnectionState::kConnected) return kNetNoConnection;
    if (bytes.size() > kMaxMessageSize) return kNetMessageTooLarge;
    Outgoing item;
    item.packet = MakePacket(bytes, flags, item.channel);
    if (!item.packet) return kOutOfMemory;
    const Result r = s.queue.Push(std::move(item));
    if (Succeeded(r)) s.waker.Wake();
    return r;
}

ConnectionState ClientSession::State() const { return m_impl->Current(); }

PlayerId ClientSession::Self() const { return m_impl->self.load(); }

uint16_t ClientSession::LocalPort() const { return m_impl->localPort.load(); }

void ClientSession::Close()
{
    Impl& s = *m_impl;
    std::lock_guard<std::mutex> life(s.lifeMutex);
    if (!s.thread.joinable()) return;
    s.stop = true;
    s.waker.Wake();
    // A thread cannot join itself. From a handler only the stop request is left behind, and the
    // thread stays joinable for a later Close.
    if (s.thread.get_id() == std::this_thread::get_id()) {
        qlog::Write("{ClientSession::Close} Called from the session's handler; the session closes after it.\n");
        return;
    }
    s.thread.join();
}

}  // namespace platform::net
