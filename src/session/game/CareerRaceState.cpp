/*
 * Runs one career race from start to result. Enter hosts the race, sets up grid and HUD and starts
 * the colour cycle; Update hands each frame's parts to RunInGameFrame; Exit saves the career
 * record, tears the race down and passes the results to the career screen. The flag m_running
 * links the three: it is set once Enter has finished, and without it Update does nothing and Exit
 * writes no record.
 */
#include "session/game/CareerRaceState.h"

#include <cstdlib>

#include "app/Application.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "platform/Window.h"
#include "render/StandardRenderers.h"
#include "session/game/ColorCycle.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/InGameFrame.h"
#include "session/game/RaceLevel.h"
#include "session/game/HostedRace.h"
#include "session/net/Server.h"
#include "sound/AmbientSoundEvent.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

constexpr RaceOpponent kOpponents[] = {{1, "Harrowgeld"}, {2, "Tolven"}, {3, "Mardovel"}, {4, "Sorvanik"}};

// A deep blue night, an ember flash, a long teal dusk and a rose flash.
const ColorKey kCareerKeys[] = {
    {0, 0, 100, 20000.0f}, {240, 100, 0, 1000.0f}, {0, 240, 240, 25000.0f}, {240, 100, 100, 2000.0f}};

}  // namespace

// The level name is read from m_record because the parameter has already been moved from. This
// relies on m_record being declared before m_levelName.
CareerRaceState::CareerRaceState(CareerRecord record) : m_record(std::move(record)), m_levelName(m_record.levelName) {}

CareerRaceState::~CareerRaceState() = default;

ColorCycle& CareerRaceState::Colors()
{
    // The initialiser of a static runs once, so all career races share one cycle and its keys are
    // added a single time.
    static ColorCycle colors = [] {
        ColorCycle cycle;
        for (const ColorKey& key : kCareerKeys) cycle.AddKey(key);
        return cycle;
    }();
    return colors;
}

// The place is asked for only when the car is in the standings; 0 stands for no car, no race or a
// car that is not listed.
int CareerRaceState::PlaceOf(const Vehicle* car, const RaceLevel* race)
{
    if (!car || !race) return 0;
    for (const StandingsEntry& entry : race->GetStandings())
        if (entry.vehicle == car) return race->GetPlace(car);
    return 0;
}

// Applies the finish time, best lap and place to the record, then writes it. False means there was
// no car or the write failed; without a race the place goes in as 0.
bool CareerRaceState::UpdateCareerRecord(CareerRecord& record, const Vehicle* car, const RaceLevel* race)
{
    if (!car) return false;
    ApplyCareerResult(record, int(car->GetFinishTime()), int(car->GetBestLapTime()), PlaceOf(car, race));
    return WriteCareerRecord(record);
}

// Without a car the results keep their defaults. The score follows from the place alone, so a car
// that is not listed is scored as place 0.
RaceResults CareerRaceState::ResultsFor(const Vehicle* car, const RaceLevel* race)
{
    RaceResults results;
    if (!car) return results;
    results.bestLap = int(car->GetBestLapTime());
    results.place = PlaceOf(car, race);
    results.fragCount = car->GetFrags();
    results.suicideCount = car->GetSuicides();
    results.score = CareerPoints(results.place);
    results.roundOver = race && race->IsRaceOver();
    results.bestTime = int(car->GetFinishTime());
    // A race file without laps runs one.
    const int laps = race && race->GetLaps() > 0 ? race->GetLaps() : 1;
    // The fraction is cut off: a finish time of 185000 over 3 laps gives 61666.
    results.averageLap = int(car->GetFinishTime() / float(laps));
    return results;
}

void CareerRaceState::Enter()
{
    // The first car home ends the race.
    if (!BeginHostedRace(*this, m_levelName, "CareerRaceState::Enter", "career race", "Music/music2.mp3", 1)) return;
    SetUpRaceGrid(m_camera, kOpponents);
    PushRaceHud(m_camera);
    const Timer* timer = Timer::Instance();
    m_hudStates = std::make_unique<HudStateManager>(
        new RaceCountdownState(std::make_unique<RaceHudState>(), CountdownFrom, &m_camera), this, &m_camera);
    // The career's keys are part of the cycle from its first race on: a race starts it again,
    // it does not add them once more.
    Colors().Start(timer ? float(timer->GameTime()) : 0.0f);
    // Set last, so that Update does not run a frame on a race that is only partly set up.
    m_running = true;
}

void CareerRaceState::Update()
{
    if (!m_running) return;
    InGameFrame frame;
    frame.camera = &m_camera;
    frame.hudStates = m_hudStates.get();
    frame.colors = &Colors();
    frame.setSkyColor = false;
    // The HUD's texts lie over the windows.
    frame.windowsBeforeSubStates = true;
    RunInGameFrame(frame);
}

void CareerRaceState::Exit()
{
    const Vehicle* car = LocalRaceCar();
    const RaceLevel* race = RaceLevel::Instance();
    // The checks before the write keep a race that never started, or one without a local car, from
    // being logged as a failed save.
    if (m_running && car && !UpdateCareerRecord(m_record, car, race))
        qlog::Printf("ERROR: {CareerRaceState::Exit} The career file of \"%s\" could not be written.\n",
                     m_record.levelName.c_str());
    // Collected by value before the teardown, so the hook below needs neither the car nor the
    // race.
    const RaceResults results = ResultsFor(car, race);
    m_running = false;

    TearDownHostedRace(m_hudStates);
    if (ScreenHooks::returnToCareer) ScreenHooks::returnToCareer(results);
}
