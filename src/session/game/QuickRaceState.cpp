/*
 * Runs one quick race from setup to results. Enter builds the hosted race, the grid and the HUD
 * and sets the running flag last; Update does nothing until that flag is set, then passes the
 * camera, HUD states and level colours to the shared in-game frame. Exit gathers the results,
 * tears the race down and hands the results to the free-mode hook if one is installed.
 */
#include "session/game/QuickRaceState.h"

#include <cmath>

#include "app/Application.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "platform/Window.h"
#include "render/ModelManager.h"
#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"
#include "session/game/CareerRecord.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/InGameFrame.h"
#include "session/game/RaceLevel.h"
#include "session/game/HostedRace.h"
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

constexpr RaceOpponent kOpponents[] = {{1, "Dusty"}, {2, "Rivet Sam"}, {3, "Tansy"}};

}  // namespace

QuickRaceState::QuickRaceState(std::string levelName) : m_levelName(std::move(levelName)) {}

QuickRaceState::~QuickRaceState() = default;

// A quick race's place is worth what a career race's is.
int QuickRaceState::PointsFor(int place) { return CareerPoints(place); }

RaceResults QuickRaceState::ResultsFor(const Vehicle* car, const RaceLevel* race)
{
    RaceResults results;
    if (!car) return results;
    // A race that is quit keeps the default place, and the score below is worked out from that
    // default.
    results.roundOver = race && race->IsRaceOver();
    if (results.roundOver) results.place = race->GetPlace(car);
    results.bestTime = int(car->GetFinishTime());
    results.bestLap = int(car->GetBestLapTime());
    // A race file without laps runs one.
    const int laps = race && race->GetLaps() > 0 ? race->GetLaps() : 1;
    // A finish time of 90000 over 3 laps gives 30000; the fraction is cut off.
    results.averageLap = int(car->GetFinishTime() / float(laps));
    results.fragCount = car->GetFrags();
    results.suicideCount = car->GetSuicides();
    results.score = PointsFor(results.place);
    return results;
}

void QuickRaceState::Enter()
{
    RaceLevel* race = BeginHostedRace(*this, m_levelName, "QuickRaceState::Enter", "race",
                                      "Music/(RACE1)destruct-dome.mp3", FinishersNeeded);
    // Leaving here keeps the running flag false, so Update stays idle after a failed setup.
    if (!race) return;
    SetUpRaceGrid(m_camera, kOpponents);
    PushRaceHud(m_camera);
    const Timer* timer = Timer::Instance();
    m_hudStates = std::make_unique<HudStateManager>(
        new RaceCountdownState(std::make_unique<RaceHudState>(), CountdownFrom, &m_camera), this, &m_camera);
    race->Colors().Start(timer ? float(timer->GameTime()) : 0.0f);
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PushWindow(std::make_unique<HelpScreen>(), false);
    m_running = true;
}

void QuickRaceState::Update()
{
    if (!m_running) return;
    InGameFrame frame;
    frame.camera = &m_camera;
    frame.hudStates = m_hudStates.get();
    RaceLevel* race = RaceLevel::Instance();
    // The race is looked up each frame, and the frame gets no colours when there is none.
    frame.colors = race ? &race->Colors() : nullptr;
    RunInGameFrame(frame);
}

void QuickRaceState::Exit()
{
    // Must come before the teardown, since the figures are read from the live car and race.
    // Without a local car the results are the defaults.
    const RaceResults results = ResultsFor(LocalRaceCar(), RaceLevel::Instance());
    m_running = false;

    TearDownHostedRace(m_hudStates);
    if (ScreenHooks::returnToFreeMode) ScreenHooks::returnToFreeMode(m_levelName, results);
}
