/*
 * Takes down an editor's running game in a fixed order: timers first, the client before the local
 * server; singletons that do not exist are skipped.
 */
#include "ai/editor/EditorTeardown.h"

#include "app/EventManager.h"
#include "session/game/GameTeardown.h"
#include "session/net/Client.h"
#include "world/EntityManager.h"

void EndEditorGame()
{
    if (EventManager* events = EventManager::Instance()) events->CancelByTag(EventClock::Real, 4);
    if (EntityManager* entities = EntityManager::Instance()) entities->Shutdown();
    ReleaseGameResources();
    if (Client* client = Client::Instance()) client->Close();
    CloseLocalServer();
}
