/*
 * Hosts a session on one service thread that owns the ENet host, its peers and a slot for each of
 * them. A peer's slot becomes pending at the connect, and Introduce turns it into a player once
 * its hello is accepted; a refused peer keeps its slot until its disconnect arrives. The public
 * calls validate against a locked list of players and queue their work, which Deliver carries out
 * on the service thread. Host starts the thread and Close stops it, with Shutdown telling the
 * peers and releasing the host.
 */
#include "platform/net/ServerSession.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "app/Log.h"
#include "platform/net/NetService.h"

namespace platform::net {

using namespace detail;

struct ServerSession::Impl {
    explicit Impl(ServerHandler& h) : handler(h) {}

    ServerHandler& handler;
    std::mutex lifeMutex;  // Host and Close
    std::thread thread;
    std::atomic<bool> hosting{false};
    std::atomic<bool> stop{false};
    // Counts the host's own player; zero or less means no limit beyond the number of slots.
    std::atomic<int> maxPlayers{5};
    Waker waker;
    SendQueue queue;
    ApplicationId application;

    // Read from any thread, written by the service thread (players) or Host/Close.
    mutable std::mutex infoMutex;
    std::string sessionName = "Host";
    // The players as other threads see them, under infoMutex. The map of peers below holds the
    // same ids but is used without a lock while the thread runs, so the two must change together.
    std::map<PlayerId, PlayerInfo> players;
    std::string localAddress;
    uint16_t localPort = 0;

    // The service thread's own (and Host's, before the thread starts).
    ENetHost* host = nullptr;
    // What the service thread knows of one ENet peer. kRefused marks a peer that is being
    // disconnected: its messages are ignored, but the slot is not yet free.
    struct Slot {
        enum class State { kFree, kPending, kRefused, kPlayer } state = State::kFree;
        PlayerId id = 0;
        Clock::time_point helloDeadline;
    };
    std::vector<Slot> slots;
    std::unordered_map<PlayerId, ENetPeer*> peers;
    // Ids keep growing across every session this object hosts.
    PlayerId nextId = kFirstClientPlayerId;
    bool socketFailed = false;

    void Run();
    void Pass();
    void Deliver(Outgoing& item);
    void Handle(ENetEvent& event);
    void Introduce(ENetPeer* peer, Slot& slot, std::span<const uint8_t> bytes);
    void Refuse(ENetPeer* peer, Slot& slot, DisconnectReason reason, const char* why);
    void DropPlayer(Slot& slot);
    void ExpireHellos();
    void Shutdown();
    // Slots are matched to peers by their index in host->peers. This holds because the vector is
    // sized to the host's capacity and not resized while the thread runs.
    Slot& SlotOf(ENetPeer* peer) { return slots[size_t(peer - host->peers)]; }
};

void ServerSession::Impl::Run()
{
    while (!stop.load()) {
        Pass();
        if (stop.load()) break;
        // A socket in error would wake the wait at once: then only the tick paces the loop.
        if (queue.Empty()) waker.Wait(socketFailed ? nullptr : host, kServiceTickMs);
    }
    Shutdown();
}

// Queued work goes first, then a bounded number of events, then the deadlines, so a steady stream
// of traffic holds up neither sends nor the expiry of silent peers.
void ServerSession::Impl::Pass()
{
    for (Outgoing& item : queue.TakeAll()) Deliver(item);
    ENetEvent event;
    for (int n = 0; n < kEventsPerPass; ++n) {
        const int r = enet_host_service(host, &event, 0);
        socketFailed = r < 0;
        if (r <= 0) break;
        Handle(event);
    }
    ExpireHellos();
}

void ServerSession::Impl::Deliver(Outgoing& item)
{
    if (item.kind == Outgoing::Kind::kDisconnect) {
        auto it = peers.find(item.to);
        // The player stays listed until the disconnect event arrives; DropPlayer then removes it
        // and tells the handler.
        if (it != peers.end()) enet_peer_disconnect(it->second, kReasonKicked);
        return;
    }
    if (item.to == kAllPlayers) {
        // One packet serves all peers: ENet counts a reference for each queue that takes it, so
        // broadcasting does not copy the payload.
        for (auto& [id, peer] : peers) enet_peer_send(peer, item.channel, item.packet.get());
        if (item.loopback)
            CallHandler("ServerSession", [&] { handler.OnReceive(kSelf, PacketBytes(item.packet.get())); });
    } else {
        auto it = peers.find(item.to);
        // A player that left after the send was queued: the message goes nowhere.
        if (it != peers.end()) enet_peer_send(it->second, item.channel, item.packet.get());
    }
    // The packet is freed here when no peer took it (PacketPtr), else by the library once sent.
}

void ServerSession::Impl::Handle(ENetEvent& event)
{
    Slot& slot = SlotOf(event.peer);
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        // A slot is free again only after its disconnect; never let a player linger on it.
        if (slot.state == Slot::State::kPlayer) DropPlayer(slot);
        slot = Slot{};
        // The connect's data is the first filter: a peer with another value is turned away before
        // any of its messages is read.
        if (event.data != kConnectMagic) {
            Refuse(event.peer, slot, kReasonProtocol, "it is not a game client");
            break;
        }
        slot.state = Slot::State::kPending;
        slot.helloDeadline = Clock::now() + kHelloTimeout;
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        PacketPtr packet(event.packet);
        if (slot.state == Slot::State::kPlayer)
            CallHandler("ServerSession", [&] { handler.OnReceive(slot.id, PacketBytes(packet.get())); });
        else if (slot.state == Slot::State::kPending && event.channelID == kReliableChannel)
            Introduce(event.peer, slot, PacketBytes(packet.get()));
        // Anything else comes from a peer that is not (or no longer) a player: dropped.
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (slot.state == Slot::State::kPlayer) DropPlayer(slot);
        slot = Slot{};
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

// Decides on a pending peer's hello. The checks run from the record's form to the application and
// then to the room left, and the first that fails gives the reason the client receives.
void ServerSession::Impl::Introduce(ENetPeer* peer, Slot& slot, std::span<const uint8_t> bytes)
{
    PlayerInfo info;
    ApplicationId theirs;
    if (!DecodeHello(bytes, theirs, info.name, info.data)) {
        Refuse(peer, slot, kReasonProtocol, "its introduction is malformed");
        return;
    }
    if (!(theirs == application)) {
        Refuse(peer, slot, kReasonApplication, "it runs another application");
        return;
    }
    const int limit = maxPlayers.load();
    // The host's own player is one of the session's players.
    if ((limit > 0 && int(peers.size()) + 1 >= limit) || nextId == 0) {
        Refuse(peer, slot, kReasonSessionFull, "the session is full");
        return;
    }
    // The welcome is queued to the peer before the player is registered, so messages the handler
    // sends from OnCreatePlayer follow it on the reliable channel. The id is used up only after
    // this succeeds.
    const std::vector<uint8_t> welcome = EncodeWelcome(nextId);
    ENetPacket* packet = enet_packet_create(welcome.data(), welcome.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet || enet_peer_send(peer, kReliableChannel, packet) != 0) {
        if (packet) enet_packet_destroy(packet);
        Refuse(peer, slot, kReasonProtocol, "the welcome could not be sent");
        return;
    }
    info.id = nextId++;
    info.address = AddressText(peer->address);
    slot.state = Slot::State::kPlayer;
    slot.id = info.id;
    peers[info.id] = peer;
    {
        // Registered before the callback, so the handler can already look the player up or send to
        // it. The lock ends first, because those calls take the same mutex and it is not
        // recursive.
        std::lock_guard<std::mutex> lock(infoMutex);
        players[info.id] = info;
    }
    CallHandler("ServerSession", [&] { handler.OnCreatePlayer(info); });
}

// The slot is marked before the disconnect is confirmed, which stops further messages from being
// treated as an introduction. The disconnect event later frees it.
void ServerSession::Impl::Refuse(ENetPeer* peer, Slot& slot, DisconnectReason reason, const char* why)
{
    qlog::Printf("{ServerSession} Refused the connection from %s: %s.\n", AddressText(peer->address).c_str(),
                 why);
    slot.state = Slot::State::kRefused;
    enet_peer_disconnect(peer, reason);
}

void ServerSession::Impl::DropPlayer(Slot& slot)
{
    peers.erase(slot.id);
    {
        std::lock_guard<std::mutex> lock(infoMutex);
        players.erase(slot.id);
    }
    // Kept aside because the slot is reset before the handler is called with the id.
    const PlayerId id = slot.id;
    slot = Slot{};
    CallHandler("ServerSession", [&] { handler.OnDestroyPlayer(id); });
}

// Frees slots of peers that connected but sent no valid hello in time, as they would otherwise
// hold a place in the host indefinitely.
void ServerSession::Impl::ExpireHellos()
{
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        if (slot.state != Slot::State::kPending || now < slot.helloDeadline) continue;
        ENetPeer* peer = &host->peers[i];
        qlog::Printf("{ServerSession} Dropped %s: it did not introduce itself.\n", AddressText(peer->address).c_str());
        // This form raises no disconnect event, so the slot has to be freed right here.
        enet_peer_disconnect_now(peer, kReasonTimedOut);
        slot = Slot{};
    }
}

// Runs on the service thread as its last act, so the handler's final OnDestroyPlayer calls come
// from the same thread as the earlier ones and before an outside Close returns.
void ServerSession::Impl::Shutdown()
{
    // Sends queued before Close still go out, then every peer is told that the session ends.
    for (Outgoing& item : queue.TakeAll()) Deliver(item);
    // Pending and refused peers are included; for one already disconnecting, ENet ignores the
    // second request.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].state != Slot::State::kFree) enet_peer_disconnect(&host->peers[i], kReasonClosing);
    enet_host_flush(host);
    const Clock::time_point deadline = Clock::now() + kDisconnectGrace;
    auto anyoneLeft = [&] {
        return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.state != Slot::State::kFree; });
    };
    ENetEvent event;
    // Leaves early once every slot is free; a peer that does not answer costs at most about the
    // grace period.
    while (anyoneLeft() && Clock::now() < deadline) {
        const int r = enet_host_service(host, &event, kServiceTickMs);
        if (r < 0) break;
        if (r == 0) continue;
        Slot& slot = SlotOf(event.peer);
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (slot.state == Slot::State::kPlayer) DropPlayer(slot);
            slot = Slot{};
        }
    }
    // Players that did not confirm in time are still reported as gone, so the handler sees an end
    // for each player it saw created.
    for (Slot& slot : slots)
        if (slot.state == Slot::State::kPlayer) DropPlayer(slot);
    queue.Clear();
    enet_host_destroy(host);
    host = nullptr;
    slots.clear();
    peers.clear();
}

ServerSession::ServerSession(ServerHandler& handler) : m_handler(handler), m_impl(std::make_unique<Impl>(handler)) {}

ServerSession::~ServerSession() { Close(); }

Result ServerSession::Host(const ServerOptions& options)
{
    Impl& s = *m_impl;
    std::lock_guard<std::mutex> life(s.lifeMutex);
    // A thread that was stopped from a handler is still joinable, so hosting again needs another
    // Close first.
    if (s.thread.joinable()) return kNetAlreadyHosting;
    if (!EnsureEnetStarted() || !s.waker.Valid()) return kFail;

    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = options.port;
    if (!options.bindAddress.empty() && enet_address_set_host(&address, options.bindAddress.c_str()) != 0)
        return kNetInvalidAddress;
    // Room for the player limit and for peers that are being refused; a limit raised later than
    // this is held to it.
    const int wanted = std::max(options.maxPlayers, 0) + 32;
    // At least 64 slots: a limit of 5 asks for 37 and gets 64, while 100 asks for 132 and gets it.
    // The upper bound is the highest number of peers ENet supports.
    const size_t capacity = size_t(std::clamp(wanted, 64, int(ENET_PROTOCOL_MAXIMUM_PEER_ID)));
    ENetHost* host = enet_host_create(&address, capacity, kChannelCount, 0, 0);
    if (!host) return kNetHostFailed;
    host->maximumPacketSize = kMaxPacketSize;
    host->maximumWaitingData = kMaxWaitingData;

    std::string localHost;
    uint16_t localPort = 0;
    // Asks the socket for its real address, since port 0 lets the system choose one.
    if (!SocketAddress(host->socket, localHost, localPort)) {
        enet_host_destroy(host);
        return kNetHostFailed;
    }
    // From here on the session's own fields change; the failures above leave them as they were.
    s.host = host;
    s.slots.assign(capacity, Impl::Slot{});
    s.peers.clear();
    s.application = options.application;
    s.maxPlayers = options.maxPlayers;
    s.queue.Clear();
    {
        std::lock_guard<std::mutex> lock(s.infoMutex);
        s.sessionName = options.sessionName;
        s.players.clear();
        s.localAddress = localHost;
        s.localPort = localPort;
    }
    s.stop = false;
    // Set before the thread starts, so a handler called right away is not told kNetNotHosting.
    s.hosting = true;
    try {
        s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::system_error&) {
        s.hosting = false;
        enet_host_destroy(host);
        s.host = nullptr;
        return kFail;
    }
    return kOk;
}

bool ServerSession::IsHosting() const { return m_impl->hosting.load(); }

// Takes effect at the next introduction; lowering it disconnects nobody.
void ServerSession::SetMaxPlayers(int maxPlayers) { m_impl->maxPlayers = maxPlayers; }

void ServerSession::SetSessionName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    m_impl->sessionName = name;
}

int ServerSession::MaxPlayers() const { return m_impl->maxPlayers.load(); }

std::string ServerSession::SessionName() const
{
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    return m_impl->sessionName;
}

std::string ServerSession::LocalAddress() const
{
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    return m_impl->localAddress;
}

uint16_t ServerSession::LocalPort() const
{
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    return m_impl->localPort;
}

// Hands out a copy made under the lock, so it stays usable after the player has left but does not
// follow later changes.
Result ServerSession::GetPlayerInfo(PlayerId id, PlayerInfo& out) const
{
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    auto it = m_impl->players.find(id);
    if (it == m_impl->players.end()) return kNetInvalidPlayer;
    out = it->second;
    return kOk;
}

int ServerSession::PlayerCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->infoMutex);
    return int(m_impl->players.size());
}

// Checks the target against the list now, but the player may still leave before the service thread
// gets to the item. kOk therefore means queued, not delivered.
Result ServerSession::SendTo(PlayerId to, std::span<const uint8_t> bytes, uint32_t flags)
{
    Impl& s = *m_impl;
    if (!s.hosting.load()) return kNetNotHosting;
    if (bytes.size() > kMaxMessageSize) return kNetMessageTooLarge;
    if (to != kAllPlayers) {
        std::lock_guard<std::mutex> lock(s.infoMutex);
        if (!s.players.count(to)) return kNetInvalidPlayer;
    }
    Outgoing item;
    item.to = to;
    item.loopback = to == kAllPlayers && !(flags & kSendNoLoopback);
    item.packet = MakePacket(bytes, flags, item.channel);
    if (!item.packet) return kOutOfMemory;
    const Result r = s.queue.Push(std::move(item));
    if (Succeeded(r)) s.waker.Wake();
    return r;
}

// Goes through the queue because only the service thread may touch the peer; the player is still
// listed when this returns.
Result ServerSession::DisconnectPlayer(PlayerId id)
{
    Impl& s = *m_impl;
    if (!s.hosting.load()) return kNetNotHosting;
    {
        std::lock_guard<std::mutex> lock(s.infoMutex);
        if (!s.players.count(id)) return kNetInvalidPlayer;
    }
    Outgoing item;
    item.kind = Outgoing::Kind::kDisconnect;
    item.to = id;
    const Result r = s.queue.Push(std::move(item));
    if (Succeeded(r)) s.waker.Wake();
    return r;
}

void ServerSession::Close()
{
    Impl& s = *m_impl;
    std::lock_guard<std::mutex> life(s.lifeMutex);
    if (!s.thread.joinable()) return;
    // Cleared before the stop request, so new sends are refused while the thread winds down.
    s.hosting = false;
    s.stop = true;
    s.waker.Wake();
    if (s.thread.get_id() == std::this_thread::get_id()) {
        // From the session's own handler: the thread ends after this call, and the owner's next
        // Close or the destructor joins it.
        qlog::Write("{ServerSession::Close} Called from the session's handler; the session closes after it.\n");
        return;
    }
    s.thread.join();
    // Locked only after the join: DropPlayer takes infoMutex on the service thread, and holding it
    // here while joining would block both.
    std::lock_guard<std::mutex> lock(s.infoMutex);
    s.players.clear();
    s.localAddress.clear();
    s.localPort = 0;
}

}  // namespace platform::net
