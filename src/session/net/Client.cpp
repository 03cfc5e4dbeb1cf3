#include "session/net/Client.h"

#include "app/EventManager.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/Server.h"

#include <utility>

Client::Client() = default;
Client::~Client() { Close(); }

bool Client::SendEvent(std::unique_ptr<CLEvent> event)
{
    Server* server = Server::Instance();
    EventManager* events = EventManager::Instance();
    PlayerManager* players = PlayerManager::Instance();
    if (!event || !server || !server->IsHosting() || !events) return false;
    const Player* local = players ? players->GetLocalPlayer() : nullptr;
    if (local) event->SetSender(local->networkId);
    events->Post(std::move(event));
    return true;
}

bool Client::SendChat(const std::string& text)
{
    if (text.empty()) return false;
    auto chat = std::make_unique<CL_Chat_Event>();
    chat->text = text;
    return SendEvent(std::move(chat));
}

void Client::Close() {}
