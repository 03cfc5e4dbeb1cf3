#include "session/game/QuickRaceState.h"

#include <cmath>

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "platform/Window.h"
#include "render/ModelManager.h"
#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/InGameFrame.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/game/RaceTeardown.h"
#include "session/net/Client.h"
#include "session/net/Server.h"
#include "sound/AmbientSoundEvent.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HelpScreen.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

struct Opponent {
    std::uint32_t networkId;
    const char* name;
};
constexpr Opponent kOpponents[] = {{1, "Dusty"}, {2, "Rivet Sam"}, {3, "Tansy"}};
constexpr double kAmbientIntervalMs = 10000.0;

Vehicle* LocalCar()
{
    const PlayerManager* players = PlayerManager::Instance();
    return players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
}

}  // namespace

QuickRaceState::QuickRaceState(std::string levelName) : m_levelName(std::move(levelName)) {}

QuickRaceState::~QuickRaceState() = default;

int QuickRaceState::PointsFor(int place)
{
    switch (place) {
    case 1: return 10;
    case 2: return 7;
    case 3: return 4;
    case 4: return 1;
    default: return 0;
    }
}

RaceResults QuickRaceState::ResultsFor(const Vehicle* car, const RaceLevel* race)
{
    RaceResults results;
    if (!car) return results;
    results.roundOver = race && race->IsRaceOver();
    if (results.roundOver) results.place = race->GetPlace(car);
    results.bestTime = int(car->GetFinishTime());
    results.bestLap = int(car->GetBestLapTime());
    // A race file without laps runs one.
    const int laps = race && race->GetLaps() > 0 ? race->GetLaps() : 1;
    results.averageLap = int(car->GetFinishTime() / float(laps));
    results.fragCount = car->GetFrags();
    results.suicideCount = car->GetSuicides();
    results.score = PointsFor(results.place);
    return results;
}

void QuickRaceState::Enter()
{
    Timer* timer = Timer::Instance();
    if (timer) timer->Reset();
    auto* physics = new PhysicsWorld();
    physics->SetGravity(0.0f, -58.8f, 0.0f);
    auto* race = new RaceLevel();
    if (!race->Load(m_levelName)) {
        qlog::Printf("ERROR: {QuickRaceState::Enter} The race \"%s\" cannot start; back to the menus.\n",
                     m_levelName.c_str());
        if (GetManager()) GetManager()->ChangeState(new MenuState());
        if (timer) timer->SetRunning(true);
        return;
    }
    race->SetFinishersNeeded(FinishersNeeded);

    if (Application* app = Application::Instance())
        platform::SetCursorPos(app->GetWindow(), app->GetClientWidth() / 2, app->GetClientHeight() / 2);
    RegisterStandardRenderers();
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->LoadSounds("InGameSounds.txt");
        sound->LoadMusic("Music/(RACE1)destruct-dome.mp3");
        sound->PlayMusic();
    }
    SetupRace();

    auto hud = std::make_unique<HUD>();
    hud->SetCamera(&m_camera);
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PushWindow(std::move(hud), true);

    if (timer) {
        timer->Tick();
        timer->SetRunning(true);
    }
    m_hudStates = std::make_unique<HudStateManager>(
        new RaceCountdownState(std::make_unique<RaceHudState>(), CountdownFrom, &m_camera), this, &m_camera);
    race->Colors().Start(timer ? float(timer->GameTime()) : 0.0f);
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PushWindow(std::make_unique<HelpScreen>(), false);
    m_running = true;
}

void QuickRaceState::SetupRace()
{
    EventManager* events = EventManager::Instance();
    const Timer* timer = Timer::Instance();
    if (events && timer)
        events->Schedule(std::make_unique<AmbientSoundEvent>(std::rand()),
                         TimerSpec{timer->RealTime(), kAmbientIntervalMs, 1}, EventClock::Real);
    if (Server* server = Server::Instance()) {
        server->InitializeLocalPlayer();
        for (const Opponent& o : kOpponents) server->AddAIPlayer(o.networkId, o.name, Vehicle::DefaultModel);
    }
    if (events) {
        events->Post(std::make_unique<StartGridEvent>());
        events->Post(std::make_unique<ChaseCameraEvent>(&m_camera));
    }
}

void QuickRaceState::Update()
{
    if (!m_running) return;
    InGameFrame frame;
    frame.camera = &m_camera;
    frame.hudStates = m_hudStates.get();
    RaceLevel* race = RaceLevel::Instance();
    frame.colors = race ? &race->Colors() : nullptr;
    RunInGameFrame(frame);
}

void QuickRaceState::Exit()
{
    const RaceResults results = ResultsFor(LocalCar(), RaceLevel::Instance());
    m_running = false;

    if (EventManager* events = EventManager::Instance()) events->ClearAll();
    if (m_hudStates) {
        m_hudStates->ChangeState(nullptr);
        m_hudStates.reset();
    }

    TearDownHostedRace();
    if (ScreenHooks::returnToFreeMode) ScreenHooks::returnToFreeMode(m_levelName, results);
}
