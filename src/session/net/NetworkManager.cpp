/*
 * Holds the settings for the next network game and ends the previous one. Init resets the port and
 * the open flag, so SetPort and SetOpenToNetwork have to follow it.
 */
#include "session/net/NetworkManager.h"

#include "session/net/Client.h"
#include "session/net/Server.h"

NetworkManager::NetworkManager() { Init(); }

NetworkManager::~NetworkManager() { Shutdown(); }

bool NetworkManager::Init()
{
    if (m_initialised) Shutdown();
    m_port = GamePort;
    m_openToNetwork = false;
    m_initialised = true;
    return true;
}

void NetworkManager::Shutdown()
{
    // Either side may not exist, at program end for instance, so each is looked up and closed
    // separately, the client first.
    if (Client* client = Client::Instance()) client->Close();
    if (Server* server = Server::Instance()) server->Close();
    m_initialised = false;
}

bool NetworkManager::SetPort(std::uint32_t port)
{
    // Port 0 lets the system choose a free one (what tests use).
    if (!m_initialised || port > 65535) return false;
    // The range was checked before this narrowing; 65537 would otherwise become port 1.
    m_port = static_cast<std::uint16_t>(port);
    return true;
}

std::string NetworkManager::GetBindAddress() const
{
    return m_openToNetwork ? std::string() : std::string(platform::net::kLoopbackAddress);
}

const platform::net::ApplicationId& NetworkManager::ApplicationId()
{
    static const platform::net::ApplicationId id{{0x51, 0x6F, 0x72, 0x2D, 0x9C, 0x3E, 0x4B, 0x27, 0xA1, 0x58, 0x0D,
                                                  0x6E, 0xF2, 0x84, 0x33, 0xC7}};
    return id;
}

const char* NetworkManager::GetServiceProviderName(std::uint32_t id)
{
    switch (id) {
    case 0: return "SP_NULL";
    case 1: return "SP_TCPIP";
    case 2: return "SP_TCPIP_SIM";
    case 3: return "SP_SERIAL";
    case 4: return "SP_MODEM";
    case 5: return "SP_IPX";
    case 6: return "SP_BLUETOOTH";
    default: return "SP_ILIKEBEENANAS";
    }
}
