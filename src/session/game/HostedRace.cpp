/*
 * Holds the common start and end of races hosted in this process. A mode calls BeginHostedRace,
 * then SetUpRaceGrid and PushRaceHud, and finally TearDownHostedRace. The physics world and the
 * race level are created with new and not stored here; the teardown finds them again through
 * Instance() and deletes them.
 */
#include "session/game/HostedRace.h"

#include <cstdlib>
#include <memory>

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "platform/Window.h"
#include "render/StandardRenderers.h"
#include "session/game/GameTeardown.h"
#include "session/game/HudStateManager.h"
#include "session/game/PlayerManager.h"
#include "sound/AmbientSoundEvent.h"
#include "world/Vehicle.h"

#include "session/game/RaceLevel.h"
#include "session/net/Client.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"

namespace {
constexpr double kAmbientIntervalMs = 10000.0;
}  // namespace

RaceLevel* BeginHostedRace(GameState& state, const std::string& levelName, const char* who, const char* what,
                           const char* music, int finishersNeeded)
{
    Timer* timer = Timer::Instance();
    if (timer) timer->Reset();
    auto* physics = new PhysicsWorld();
    physics->SetGravity(0.0f, -58.8f, 0.0f);
    auto* race = new RaceLevel();
    // A failed load deletes neither the world nor the level, so the teardown is still needed after
    // a null return.
    if (!race->Load(levelName)) {
        qlog::Printf("ERROR: {%s} The %s \"%s\" cannot start; back to the menus.\n", who, what, levelName.c_str());
        if (state.GetManager()) state.GetManager()->ChangeState(new MenuState());
        // On success the clock is left for PushRaceHud to start; on failure that call is not
        // reached, so the clock is set running here.
        if (timer) timer->SetRunning(true);
        return nullptr;
    }
    race->SetFinishersNeeded(finishersNeeded);
    // The centre in client coordinates: an 800 by 600 window gives 400, 300.
    if (Application* app = Application::Instance())
        platform::SetCursorPos(app->GetWindow(), app->GetClientWidth() / 2, app->GetClientHeight() / 2);
    RegisterStandardRenderers();
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->LoadSounds("InGameSounds.txt");
        sound->LoadMusic(music);
        sound->PlayMusic();
    }
    return race;
}

void SetUpRaceGrid(Camera& camera, std::span<const RaceOpponent> opponents)
{
    EventManager* events = EventManager::Instance();
    const Timer* timer = Timer::Instance();
    if (events && timer)
        events->Schedule(std::make_unique<AmbientSoundEvent>(std::rand()),
                         TimerSpec{timer->RealTime(), kAmbientIntervalMs, 1}, EventClock::Real);
    // Only a process with a server adds drivers, the local player ahead of the computer ones.
    if (Server* server = Server::Instance()) {
        server->InitializeLocalPlayer();
        for (const RaceOpponent& o : opponents) server->AddAIPlayer(o.networkId, o.name, Vehicle::DefaultModel);
    }
    if (events) {
        // The grid is posted ahead of the camera, so the cars have their places before one is
        // followed. The camera event keeps a pointer, so the camera must live until the event is
        // dispatched or cleared.
        events->Post(std::make_unique<StartGridEvent>());
        events->Post(std::make_unique<ChaseCameraEvent>(&camera));
    }
}

void PushRaceHud(Camera& camera)
{
    auto hud = std::make_unique<HUD>();
    hud->SetCamera(&camera);
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PushWindow(std::move(hud), true);
    if (Timer* timer = Timer::Instance()) {
        // Ticked before it is set running, so the loading time falls before the race's running
        // time.
        timer->Tick();
        timer->SetRunning(true);
    }
}

Vehicle* LocalRaceCar()
{
    const PlayerManager* players = PlayerManager::Instance();
    return players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
}

// Takes the owner's pointer by reference and leaves it null, so the mode cannot reach a deleted
// manager afterwards.
void TearDownHostedRace(std::unique_ptr<HudStateManager>& hudStates)
{
    // Events go first, because a pending one may still point to the camera or to objects deleted
    // below.
    if (EventManager* events = EventManager::Instance()) events->ClearAll();
    if (hudStates) {
        hudStates->ChangeState(nullptr);
        hudStates.reset();
    }
    // The entities go before the level, the models and the physics world they use.
    if (EntityManager* entities = EntityManager::Instance()) entities->Shutdown();
    if (RaceLevel* race = RaceLevel::Instance()) {
        race->UnloadLevel();
        delete race;
    }
    ReleaseGameResources();
    if (Client* client = Client::Instance()) client->Close();
    // Deleting a null instance does nothing, so this also holds when no world was made.
    delete PhysicsWorld::Instance();
    CloseLocalServer();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) {
        // The chat window is the HUD's own: it comes off the stack (and the keys unfreeze) before
        // the stack is emptied.
        if (HUD* overlay = HUD::Instance()) overlay->CloseChat();
        desktop->PopAll(true);
    }
}
