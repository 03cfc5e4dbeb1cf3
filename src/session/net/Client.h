#pragma once

#include "app/Singleton.h"
#include "math/Serializable.h"
#include "platform/ErrorText.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLEvent;
class Player;

namespace platform::net {
class ClientSession;
}

// What this client tells the host of itself when it joins: a 72-byte record of the player's name
// (32 characters, NUL-terminated), a second text (32 characters, unused, empty) and a byte (0).
struct ClientInfo : public Serializable {
    static constexpr std::size_t TextSize = 32;
    static constexpr std::size_t RecordSize = 72;

    char name[TextSize] = {};
    char text[TextSize] = {};
    std::uint8_t flag = 0;

    // Cut to 31 characters; the record always ends its name with a NUL.
    void SetName(const std::string& value);
    std::string GetName() const;

    // Always RecordSize bytes (the tail is zero).
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;
    std::vector<std::uint8_t> Bytes();
};

// The host and port of a join text: "host" or "host:port" (a port of 1 to 65535; a text that ends
// in ':' takes the game's port). A host is a name or a dotted address of letters, digits, '.',
// '-' and '_'. False, with a log line, for anything else.
bool ParseHostText(const std::string& text, std::string& host, std::uint16_t& port);

// This process's side of a network game another process hosts, and the one path by which
// client-to-server messages leave any process. While this process hosts, a message is handed to
// the local server through the event queue with the local player as its sender, so the host's own
// controls take the same road as a remote player's.
//
// Threads: the session calls the client's handler on its service thread. There the client only
// writes its connection state and turns each received message into an event for the main thread;
// every game object is touched by those events on the main thread.
class Client : public Singleton<Client> {
public:
    // The connection state the waiting screen polls every frame.
    static constexpr std::int32_t NotConnected = 0;  // none, failed or lost
    static constexpr std::int32_t Connecting = 1;
    static constexpr std::int32_t Connected = 2;

    static constexpr std::uint16_t DefaultPort = 1337;
    static constexpr std::size_t MaxHostText = 280;
    static constexpr std::size_t MaxHostName = 270;

    Client();
    // Closes the connection (its thread joined) before anything of the client goes.
    ~Client();

    // A fresh session for the next connection (the old one closed first).
    bool Init();
    // Starts joining the host the text names; the outcome arrives later in the connection state.
    // False, with a log line, when the text is refused or the connect cannot start.
    bool Connect(const std::string& text);
    // Leaves the host or stops a connect in progress; the state becomes NotConnected.
    void Disconnect();
    void Close();

    // Hands the info's name to the session for the next connect.
    bool SetClientInfo();
    ClientInfo& GetInfo() { return m_info; }

    // True when the message was posted to the local server or queued to the host; the message
    // is given up either way.
    bool SendEvent(std::unique_ptr<CLEvent> event);
    // An empty line sends nothing.
    bool SendChat(const std::string& text);

    // Every frame of a joined deathmatch: the echoed controls drive the copies of the cars (the
    // local mouse turns the local turret), then every copy updates. No shots and no items: they
    // are the host's and arrive as entities.
    void ApplyAllInputs();
    void ApplyPlayerInput(std::uint32_t bits, Player& player);
    // The engine tone's frequency on a client: the high band unless the car brakes.
    static int EngineFrequency(float speed, bool braking);

    std::int32_t GetConnectionState() const { return m_state.load(); }
    // The connection to the host ended without this client leaving (the host closed, or it went
    // silent); cleared by the next Connect.
    bool ConnectionLost() const { return m_lost.load(); }
    bool IsInitialised() const { return m_initialised; }
    // The host and port of the last text Connect accepted.
    const std::string& GetHostName() const { return m_hostName; }
    std::uint16_t GetPort() const { return m_port; }
    // How long a connect may take before it fails.
    void SetConnectTimeout(std::uint32_t ms) { m_connectTimeoutMs = ms; }

private:
    // The session's calls, on its service thread.
    class Handler;
    void OnConnectComplete(platform::Result result);
    void OnReceive(const std::uint8_t* bytes, std::size_t count);
    void OnSessionLost(platform::Result reason);

    ClientInfo m_info;
    std::string m_hostName;
    std::uint16_t m_port = DefaultPort;
    std::uint32_t m_connectTimeoutMs = 5000;
    std::unique_ptr<Handler> m_handler;
    // Declared after the handler, so the session (and its thread) ends first.
    std::unique_ptr<platform::net::ClientSession> m_session;
    bool m_initialised = false;
    std::atomic<std::int32_t> m_state{NotConnected};
    std::atomic<bool> m_lost{false};
};
