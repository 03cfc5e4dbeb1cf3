/*
 * Moves datagrams both ways through one thread, which alone uses the links and the queue of
 * waiting datagrams while it runs. Each datagram received is either dropped or stamped with a due
 * time and queued, and each pass of the loop ends by sending what has come due. Other threads
 * share only the atomic counters and the running flag with it. The port is known before the
 * constructor returns, so clients can be pointed at it at once.
 */
#pragma once

// A relay of UDP datagrams on 127.0.0.1 that loses some of them and delays the others, between
// the clients of a test and its host: each client sends to the relay's port, and the relay talks
// to the host from a socket of its own per client. Loss is drawn from a fixed seed, so a run can
// be repeated. It runs on a thread of its own until it is destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace session_test {

class UdpRelay {
public:
    // lossRate runs from 0 (nothing lost) to 1 (everything lost). The delay applies in each
    // direction, so 50 ms adds 100 ms to a round trip.
    UdpRelay(std::uint16_t hostPort, double lossRate, int delayMs)
        : m_hostPort(hostPort), m_loss(lossRate), m_delay(delayMs)
    {
        m_front = OpenSocket();
        sockaddr_in address{};
        socklen_t size = sizeof address;
        // The socket was bound to port 0, so only the system knows which port it got.
        getsockname(m_front, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        // Started last, since Run() reads m_front at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~UdpRelay()
    {
        // The sockets may be closed only after the join, as the loop polls them until it sees the
        // flag. Datagrams still waiting are discarded.
        m_running = false;
        m_thread.join();
        for (const auto& [key, link] : m_links) close(link.socket);
        close(m_front);
    }
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::uint64_t Dropped() const { return m_dropped.load(); }
    // Counted when a datagram is queued, so it can run ahead of what has been sent.
    std::uint64_t Passed() const { return m_passed.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Link {
        int socket = -1;
        sockaddr_in client{};
    };
    struct Pending {
        Clock::time_point due;
        int socket;
        sockaddr_in to;
        std::vector<std::uint8_t> bytes;
        // Turned round by std::greater, this puts the earliest due time on top of the queue.
        bool operator>(const Pending& other) const { return due > other.due; }
    };

    static int OpenSocket()
    {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return s;
    }
    // The address fills the bits above the low 16 and the port those 16, so two clients never
    // share a key. Byte order does not matter for that.
    static std::uint64_t Key(const sockaddr_in& a) { return (std::uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port; }

    void Queue(int socket, const sockaddr_in& to, const std::uint8_t* bytes, std::size_t count)
    {
        // One draw per datagram: at a rate of 0.2, a draw of 0.15 loses it and 0.2 lets it
        // through.
        if (m_random(m_engine) < m_loss) {
            ++m_dropped;
            return;
        }
        ++m_passed;
        // The bytes are copied because Run() reuses its buffer for the next datagram.
        m_pending.push({Clock::now() + std::chrono::milliseconds(m_delay), socket, to, {bytes, bytes + count}});
    }

    void Run()
    {
        std::uint8_t buffer[65536];
        sockaddr_in host{};
        host.sin_family = AF_INET;
        host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        host.sin_port = htons(m_hostPort);
        while (m_running) {
            // fds and keys run in parallel, with the front socket at index 0 and an unused key
            // beside it. A link made during this pass is polled from the next one.
            std::vector<pollfd> fds{{m_front, POLLIN, 0}};
            std::vector<std::uint64_t> keys{0};
            for (const auto& [key, link] : m_links) {
                fds.push_back({link.socket, POLLIN, 0});
                keys.push_back(key);
            }
            // The 2 ms limit bounds how long a due datagram or the destructor waits on a quiet
            // network.
            poll(fds.data(), fds.size(), 2);
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
                if (n <= 0) continue;
                if (i == 0) {
                    Link& link = m_links[Key(from)];
                    if (link.socket < 0) {
                        link.socket = OpenSocket();
                        link.client = from;
                    }
                    // Sent from the client's own link socket, so the host sees one port per client
                    // and its answers identify the client.
                    Queue(link.socket, host, buffer, std::size_t(n));
                } else {
                    // Answers leave by the front socket, so they reach the client from the port it
                    // sent to.
                    Queue(m_front, m_links[keys[i]].client, buffer, std::size_t(n));
                }
            }
            const auto now = Clock::now();
            while (!m_pending.empty() && m_pending.top().due <= now) {
                // A reference into the queue, valid only until the pop, so the send comes first.
                const Pending& p = m_pending.top();
                sendto(p.socket, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
                m_pending.pop();
            }
        }
    }

    std::uint16_t m_hostPort;
    double m_loss;
    int m_delay;
    int m_front = -1;
    std::uint16_t m_port = 0;
    std::map<std::uint64_t, Link> m_links;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> m_pending;
    std::mt19937 m_engine{19};
    std::uniform_real_distribution<double> m_random{0.0, 1.0};
    std::atomic<bool> m_running{true};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_passed{0};
    std::thread m_thread;
};

}  // namespace session_test
