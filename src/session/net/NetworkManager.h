#pragma once

#include "app/Singleton.h"
#include "platform/net/NetTypes.h"

#include <cstdint>
#include <string>

// Prepares both sides of a network game: the game's application id, the port the next server
// hosts on (or the next client connects to), and whether that server is open to the network.
// Every game start calls Init again, which ends whatever client connection or hosted session
// ran before.
class NetworkManager : public Singleton<NetworkManager> {
public:
    static constexpr std::uint16_t GamePort = 1337;
    static constexpr std::uint16_t CareerPort = 45887;

    NetworkManager();
    ~NetworkManager();

    // Closes the client and the server (their threads joined) when initialised, then makes ready
    // again: port 1337, the next server bound to the loopback address.
    bool Init();
    void Shutdown();
    bool IsInitialised() const { return m_initialised; }

    // False when not initialised.
    bool SetPort(std::uint32_t port);
    std::uint16_t GetPort() const { return m_port; }

    // A single-player game or an editor is nobody else's to join: its server listens on the
    // loopback address only. A hosted deathmatch opens the next server to every address.
    void SetOpenToNetwork(bool open) { m_openToNetwork = open; }
    bool IsOpenToNetwork() const { return m_openToNetwork; }
    // The local address the next server listens on ("" for every address).
    std::string GetBindAddress() const;

    // The one value that tells this game's sessions from any other program's.
    static const platform::net::ApplicationId& ApplicationId();

    // The log names of the network service providers; TCP/IP (1) is the one this game uses.
    static const char* GetServiceProviderName(std::uint32_t id);
    std::uint32_t GetServiceProviderId() const { return 1; }

private:
    bool m_initialised = false;
    std::uint16_t m_port = GamePort;
    bool m_openToNetwork = false;
};
