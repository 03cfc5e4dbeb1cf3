#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/NetTypes.h"

namespace platform::net {

// What a client session tells the game. Every call comes on the session's own service thread,
// never after ClientSession::Close has returned. A handler may call any operation of its session
// except Connect, Close (and the destructor).
class ClientHandler {
public:
    virtual ~ClientHandler() = default;
    // Once for every Connect that returned kNetPending: kOk with the player id the host gave
    // this client, or the failure (kNetSessionFull, kNetApplicationMismatch, kNetTimedOut,
    // kNetRefused, kNetCancelled when Close ended the attempt) with id 0.
    virtual void OnConnectComplete(Result result, PlayerId self) = 0;
    // One message of the host. The bytes are valid only during the call.
    virtual void OnReceive(std::span<const uint8_t> bytes) = 0;
    // The connection to the host ended without Close (kNetSessionClosed: the host closed the
    // session; kNetConnectionLost: timed out; kNetRefused: the host disconnected this client).
    virtual void OnSessionLost(Result reason) { (void)reason; }
};

struct ConnectOptions {
    // Host name or "a.b.c.d", and port.
    std::string host;
    uint16_t port = 0;
    ApplicationId application;
    // How long the connect may take before it fails with kNetTimedOut.
    uint32_t timeoutMs = 5000;
};

enum class ConnectionState : int32_t { kNone = 0, kConnecting = 1, kConnected = 2 };

// This process's connection to a hosted session. The local socket takes an ephemeral port, so a
// host and a client can share a machine. Sends may come from any thread.
class ClientSession {
public:
    explicit ClientSession(ClientHandler& handler);
    ~ClientSession();  // Close
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // The name and data block that the next Connect gives the host (names are cut to
    // kMaxPlayerNameLength bytes and lose characters below 32; kInvalidArg for data above
    // kMaxPlayerDataSize).
    Result SetClientInfo(const std::string& name, std::span<const uint8_t> data = {});

    // Starts connecting: kNetPending, and OnConnectComplete later on the service thread. Fails at
    // once with kNetAlreadyConnected (connecting or connected: Close first), kNetInvalidAddress
    // (empty host, port 0, or a host that does not resolve), kNetHostFailed (no local socket).
    Result Connect(const ConnectOptions& options);

    // Cancels a connect in progress; OnConnectComplete(kNetCancelled) follows on the service
    // thread. kOk, or kNetNoConnection when none is in progress.
    Result CancelConnect();

    // Queues one message to the host (flags: SendFlags, kSendNoLoopback has no meaning here).
    // kNetNoConnection until the connect completed, kNetMessageTooLarge, kNetSendQueueFull.
    Result Send(std::span<const uint8_t> bytes, uint32_t flags);

    ConnectionState State() const;
    // The id the host gave this client; 0 until connected.
    PlayerId Self() const;
    // The local socket's port while a connection exists, else 0.
    uint16_t LocalPort() const;

    // Leaves the session (the host sees the player go), ends a connect in progress, closes the
    // socket and joins the service thread. Safe to call again or without a connection.
    void Close();

    struct Impl;

private:
    ClientHandler& m_handler;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::net
