/*
 * Resolves the wall only at dispatch and has the server remove it; with no server running, nothing
 * happens.
 */
#include "world/RemoveWallEvent.h"

#include "session/net/Server.h"
#include "world/EntityManager.h"

void RemoveWallEvent::HandleEvent()
{
    Server* server = Server::Instance();
    const EntityManager* entities = EntityManager::Instance();
    BEntity* wall = entities ? entities->GetEntity(id) : nullptr;
    if (!server || !wall || wall->GetSerial() != serial) return;
    server->RemoveEntity(wall);
}
