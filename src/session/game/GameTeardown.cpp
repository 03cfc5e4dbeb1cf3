/*
 * Releases the resources that game modes share and closes a server running in this process,
 * skipping whatever does not exist.
 */
#include "session/game/GameTeardown.h"

#include "render/ModelManager.h"
#include "render/ParticleSystem.h"
#include "session/game/PlayerManager.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/LevelManager.h"

void ReleaseGameResources()
{
    if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Clear();
    if (LevelManager* levels = LevelManager::Instance()) levels->Unload();
    if (ModelManager* models = ModelManager::Instance()) models->ReleaseAll();
    if (PlayerManager* players = PlayerManager::Instance()) players->Clear();
    if (SoundManager* sound = SoundManager::Instance()) sound->UnloadAll();
}

void CloseLocalServer()
{
    if (Server* server = Server::Instance()) {
        server->Close();
        // The server must have come from plain new; a deathmatch's server is held by a unique_ptr
        // and goes through ReleaseServer instead.
        delete server;
    }
}
