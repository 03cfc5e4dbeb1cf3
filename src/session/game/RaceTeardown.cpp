/*
 * Takes a hosted race apart singleton by singleton, passing over those that do not exist. The race
 * level, the physics world and the server are deleted; the other managers are emptied or closed
 * but not deleted here.
 */
#include "session/game/RaceTeardown.h"

#include "render/ModelManager.h"
#include "render/ParticleSystem.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/Client.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"

void TearDownHostedRace()
{
    if (EntityManager* entities = EntityManager::Instance()) entities->Shutdown();
    if (RaceLevel* race = RaceLevel::Instance()) {
        race->UnloadLevel();
        delete race;
    }
    if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Clear();
    if (LevelManager* levels = LevelManager::Instance()) levels->Unload();
    if (ModelManager* models = ModelManager::Instance()) models->ReleaseAll();
    if (PlayerManager* players = PlayerManager::Instance()) players->Clear();
    if (SoundManager* sound = SoundManager::Instance()) sound->UnloadAll();
    if (Client* client = Client::Instance()) client->Close();
    // Comes after the entities and the race level, because the level owns collision geometry such
    // as the checkpoints' trigger spheres. Deleting a null pointer does nothing, so this needs no
    // test.
    delete PhysicsWorld::Instance();
    if (Server* server = Server::Instance()) {
        server->Close();
        delete server;
    }
    if (gui::Desktop* desktop = gui::Desktop::Instance()) {
        // The chat window is the HUD's own: it comes off the stack (and the keys unfreeze) before
        // the stack is emptied.
        if (HUD* overlay = HUD::Instance()) overlay->CloseChat();
        desktop->PopAll(true);
    }
}
