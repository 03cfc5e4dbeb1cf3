#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/net/NetTypes.h"

namespace platform::net {

// What a hosted session tells the game. Every call comes on the session's own service thread, one
// at a time, never after ServerSession::Close has returned. A handler may call any operation of
// its session except Close (and the destructor).
class ServerHandler {
public:
    virtual ~ServerHandler() = default;
    // A client passed the connect checks and is now a player of the session.
    virtual void OnCreatePlayer(const PlayerInfo& player) = 0;
    // A player left: it disconnected, timed out, was disconnected by the host, or the session is
    // closing. Its id is never handed out again.
    virtual void OnDestroyPlayer(PlayerId id) = 0;
    // One message of a player (or of kSelf, the host's own looped-back send). The bytes are valid
    // only during the call.
    virtual void OnReceive(PlayerId from, std::span<const uint8_t> bytes) = 0;
};

struct ServerOptions {
    ApplicationId application;
    std::string sessionName = "Host";
    // The session's player limit, the host's own player included: a limit of n admits n - 1
    // clients, a limit of 1 none; 0 (or less) means no limit beyond what the layer can hold.
    int maxPlayers = 5;
    // The UDP port; 0 takes a free one (see LocalPort).
    uint16_t port = 0;
    // The local address the session listens on: empty for every address of the machine,
    // kLoopbackAddress for a session that only this machine can join.
    std::string bindAddress;
};

// A hosted client/server session over UDP. Clients connect, are checked (application id, player
// limit) and become players with ids from the layer. Sends may come from any thread: they are
// queued to the service thread, which alone drives the network library.
class ServerSession {
public:
    explicit ServerSession(ServerHandler& handler);
    ~ServerSession();  // Close
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Opens the socket and starts the service thread. kNetAlreadyHosting while hosting,
    // kNetInvalidAddress for a bind address that does not resolve, kNetHostFailed when the
    // socket cannot be opened (the port is taken).
    Result Host(const ServerOptions& options);
    bool IsHosting() const;

    // The session's description, changed while hosting too (the next connect sees it).
    void SetMaxPlayers(int maxPlayers);
    void SetSessionName(const std::string& name);
    int MaxPlayers() const;
    std::string SessionName() const;

    // The socket's own address, as the system reports it for the open socket: "a.b.c.d" and the
    // port. Empty and 0 while not hosting.
    std::string LocalAddress() const;
    uint16_t LocalPort() const;

    // What the player told at connect. kNetInvalidPlayer for an id that is not (or no longer) a
    // player of the session.
    Result GetPlayerInfo(PlayerId id, PlayerInfo& out) const;
    int PlayerCount() const;

    // Queues one message to a player or to kAllPlayers (flags: SendFlags). kNetNotHosting,
    // kNetInvalidPlayer, kNetMessageTooLarge (above kMaxMessageSize), kNetSendQueueFull; kOk
    // when queued (an unguaranteed message may still be lost).
    Result SendTo(PlayerId to, std::span<const uint8_t> bytes, uint32_t flags);

    // Ends a player's connection from the host's side; OnDestroyPlayer follows on the service
    // thread. kNetInvalidPlayer for an unknown id.
    Result DisconnectPlayer(PlayerId id);

    // Tells every player that the session ends, delivers OnDestroyPlayer for each, closes the
    // socket and joins the service thread. Safe to call again or while not hosting.
    void Close();

    struct Impl;

private:
    ServerHandler& m_handler;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::net
