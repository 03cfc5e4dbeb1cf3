/*
 * Supplies what both sessions need around ENet: its start-up, the building of packets, a locked
 * queue that carries sends to the service thread, and an eventfd that ends that thread's wait
 * early. A sender pushes first and wakes afterwards, so the woken thread finds the item. The queue
 * is emptied in one go, which keeps the lock short.
 */
#include "platform/net/NetService.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/Log.h"
#include <mutex>

namespace platform::net::detail {

namespace {

}  // namespace

// A failed start is remembered and not tried again: later calls return the same false.
bool EnsureEnetStarted()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = enet_initialize() == 0;
        if (started) std::atexit(enet_deinitialize);
    });
    return started;
}

PacketPtr MakePacket(std::span<const uint8_t> bytes, uint32_t flags, uint8_t& channel)
{
    enet_uint32 packetFlags = 0;
    // kSendGuaranteed wins when both flags are given: flags 0x03 go on the reliable channel.
    if (flags & kSendGuaranteed) {
        channel = kReliableChannel;
        packetFlags = ENET_PACKET_FLAG_RELIABLE;
    } else if (flags & kSendNonSequential) {
        channel = kUnsequencedChannel;
        packetFlags = ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    } else {
        channel = kSequencedChannel;
        packetFlags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    }
    return PacketPtr(enet_packet_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), packetFlags));
}

Result SendQueue::Push(Outgoing&& item)
{
    // A disconnect request has no packet and counts as 0 bytes, so a full queue does not refuse
    // it. Of the longest messages, 256 KiB each, 32 fit into the 8 MiB.
    const size_t size = item.packet ? item.packet->dataLength : 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bytes + size > kMaxQueuedBytes) return kNetSendQueueFull;
    m_bytes += size;
    m_items.push_back(std::move(item));
    return kOk;
}

std::deque<Outgoing> SendQueue::TakeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes = 0;
    return std::exchange(m_items, {});
}

void SendQueue::Clear()
{
    // The packets are freed when this local goes, after TakeAll has released the lock.
    std::deque<Outgoing> items = TakeAll();
}

bool SendQueue::Empty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.empty();
}

Waker::Waker() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker()
{
    if (m_fd >= 0) close(m_fd);
}

void Waker::Wake()
{
    const uint64_t one = 1;
    // A full counter already wakes the thread: nothing to do when the write fails.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

// An interrupted or failed poll simply returns, as a timeout does; callers loop anyway.
void Waker::Wait(ENetHost* host, int timeoutMs)
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {host ? host->socket : -1, POLLIN, 0}};
    if (poll(fds, host ? 2 : 1, timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        // One read resets the counter however many Wakes it holds. Left unread, it would make the
        // following waits return at once.
        [[maybe_unused]] ssize_t n = read(m_fd, &count, sizeof count);
    }
}

void LogHandlerException(const char* session, const char* what)
{
    if (what)
        qlog::Printf("{%s} The handler threw: %s\n", session, what);
    else
        qlog::Printf("{%s} The handler threw an unknown exception.\n", session);
}

std::string AddressText(const ENetAddress& address)
{
    char ip[64] = {};
    if (enet_address_get_host_ip(&address, ip, sizeof ip) != 0) std::strcpy(ip, "?");
    return std::string(ip) + ":" + std::to_string(address.port);
}

// The outputs are written only on success.
bool SocketAddress(ENetSocket socket, std::string& host, uint16_t& port)
{
    ENetAddress address{};
    if (enet_socket_get_address(socket, &address) != 0) return false;
    char ip[64] = {};
    if (enet_address_get_host_ip(&address, ip, sizeof ip) != 0) return false;
    host = ip;
    port = address.port;
    return true;
}

}  // namespace platform::net::detail
