#pragma once

// What the server and the client session share: the wire handshake, the channels, the send queue
// and the wait for traffic. Only the network layer includes this header (it sees ENet).

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/net/Handshake.h"
#include "platform/net/NetTypes.h"

namespace platform::net::detail {

using Clock = std::chrono::steady_clock;

// Starts the network library once per process.
bool EnsureEnetStarted();

// The connect request of a Qor client carries this value; anything else is another program.
constexpr enet_uint32 kConnectMagic = 0x514F5231u;  // "QOR1"

// Guaranteed messages (and the handshake before them, so that nothing overtakes the welcome) go
// on the reliable channel; the others on a sequenced or an unsequenced unreliable one.
enum Channel : uint8_t { kReliableChannel = 0, kSequencedChannel = 1, kUnsequencedChannel = 2, kChannelCount = 3 };

// Why one side ended a connection: carried by the disconnect itself.
enum DisconnectReason : enet_uint32 {
    kReasonNone = 0,
    kReasonSessionFull = 1,
    kReasonApplication = 2,
    kReasonProtocol = 3,
    kReasonClosing = 4,
    kReasonKicked = 5,
    kReasonLeaving = 6,
    kReasonTimedOut = 7,
};

// Incoming datagrams are refused above this size; a peer may not hold more than this in
// messages waiting for their missing fragments.
constexpr size_t kMaxPacketSize = kMaxMessageSize + 1024;
constexpr size_t kMaxWaitingData = 4 * 1024 * 1024;
// Sends queued for the service thread and not yet handed to the network library.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// How long a closing session waits for its peers to confirm the disconnect.
constexpr std::chrono::milliseconds kDisconnectGrace{250};
// How long a connected peer may take to introduce itself.
constexpr std::chrono::milliseconds kHelloTimeout{5000};
// The longest the service thread waits for traffic: the library's resends and pings need it.
constexpr int kServiceTickMs = 10;
// Events handled in one pass before the send queue gets its turn again (a flood cannot stall it).
constexpr int kEventsPerPass = 512;

struct PacketDeleter {
    void operator()(ENetPacket* packet) const
    {
        // Once queued to a peer the library owns the packet and frees it when sent.
        if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
    }
};
using PacketPtr = std::unique_ptr<ENetPacket, PacketDeleter>;

// One send waiting for the service thread.
struct Outgoing {
    enum class Kind { kSend, kDisconnect } kind = Kind::kSend;
    PlayerId to = 0;
    uint8_t channel = kReliableChannel;
    bool loopback = false;
    PacketPtr packet;
};

// The packet and channel for a message with the given SendFlags; null when out of memory.
PacketPtr MakePacket(std::span<const uint8_t> bytes, uint32_t flags, uint8_t& channel);

class SendQueue {
public:
    // kNetSendQueueFull when the queued bytes would pass kMaxQueuedBytes.
    Result Push(Outgoing&& item);
    std::deque<Outgoing> TakeAll();
    void Clear();
    bool Empty() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Outgoing> m_items;
    size_t m_bytes = 0;
};

// Wakes the service thread out of its wait when work is queued.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool Valid() const { return m_fd >= 0; }
    void Wake();
    // Waits until the host's socket has traffic (without a host: not looked at), Wake was
    // called, or timeoutMs passed.
    void Wait(ENetHost* host, int timeoutMs);

private:
    int m_fd = -1;
};

std::string AddressText(const ENetAddress& address);
// The host part of a socket's own address and its port.
bool SocketAddress(ENetSocket socket, std::string& host, uint16_t& port);

// Calls into the game's handler. An exception must not end the service thread (and the process
// with it): it is logged and the session goes on.
void LogHandlerException(const char* session, const char* what);
template <class F>
void CallHandler(const char* session, F&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        LogHandlerException(session, e.what());
    } catch (...) {
        LogHandlerException(session, nullptr);
    }
}

inline std::span<const uint8_t> PacketBytes(const ENetPacket* packet)
{
    return {packet->data, packet->dataLength};
}

}  // namespace platform::net::detail
