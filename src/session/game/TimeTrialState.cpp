/*
 * Runs one time trial from its setup to its results. Enter builds the hosted race and its HUD,
 * Update runs one frame, and Exit takes the results from the car and the race, saves the record
 * and tears everything down. m_running is set only at the end of a complete Enter; without it
 * Update does nothing and Exit writes no record.
 */
#include "session/game/TimeTrialState.h"

#include <cstdlib>

#include "app/Application.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "platform/Window.h"
#include "render/StandardRenderers.h"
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

TimeTrialState::TimeTrialState(std::string levelName) : m_levelName(std::move(levelName)) {}

TimeTrialState::~TimeTrialState() = default;

std::string TimeTrialState::RecordPath(const std::string& levelName)
{
    return levelName + ".stat";
}

void TimeTrialState::ReadRecord(const std::string& levelName, RaceRecord& record)
{
    // Reset first, so a missing file or field leaves 0 or an empty name and not the values of an
    // earlier read.
    record = RaceRecord{};
    const std::string path = RecordPath(levelName);
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    ReadRaceRecord(file, record);
    std::fclose(file);
}

bool TimeTrialState::WriteRecord(const std::string& levelName, const RaceRecord& record)
{
    return WriteRaceRecord(RecordPath(levelName), record);
}

void TimeTrialState::ApplyRun(RaceRecord& record, bool finished, int raceTime, int bestLap)
{
    if (!finished) return;
    // A stored time of 0 means there is no record yet. Time and lap change together: 90000 ms
    // beats 95000 and brings its own best lap, while a slower run with a better lap changes
    // nothing, and neither does an equal time.
    if (record.time == 0 || raceTime < record.time) {
        record.time = raceTime;
        record.lap = bestLap;
    }
}

RaceResults TimeTrialState::ResultsFor(const Vehicle* car, const RaceLevel* race)
{
    RaceResults results;
    if (!car) return results;
    results.roundOver = race && race->IsRaceOver();
    results.bestTime = int(car->GetFinishTime());
    results.bestLap = int(car->GetBestLapTime());
    // A race file without laps runs one.
    const int laps = race && race->GetLaps() > 0 ? race->GetLaps() : 1;
    // A race of 3 laps finished in 90000 ms averages 30000; fractions of a millisecond are cut
    // off.
    results.averageLap = int(car->GetFinishTime() / float(laps));
    return results;
}

void TimeTrialState::Enter()
{
    // One car: the race is over when it finishes.
    if (!BeginHostedRace(*this, m_levelName, "TimeTrialState::Enter", "time trial", "Music/(RACE1)destruct-dome.mp3", 1))
        return;
    // Filled before the HUD states are made, since the time-trial HUD state is handed the address
    // of m_record.
    ReadRecord(m_levelName, m_record);
    SetUpRaceGrid(m_camera, {});
    PushRaceHud(m_camera);
    m_hudStates = std::make_unique<HudStateManager>(
        new RaceCountdownState(std::make_unique<TimeTrialHudState>(&m_record), CountdownFrom, &m_camera), this,
        &m_camera);
    m_running = true;
}

void TimeTrialState::Update()
{
    if (!m_running) return;
    InGameFrame frame;
    frame.camera = &m_camera;
    frame.hudStates = m_hudStates.get();
    frame.fixedColor = ClearColor;
    frame.setSkyColor = false;
    RunInGameFrame(frame);
}

void TimeTrialState::Exit()
{
    const Vehicle* car = LocalRaceCar();
    const RaceLevel* race = RaceLevel::Instance();
    // The results are taken as values before the teardown, so the screen hook at the end needs
    // neither the car nor the race level.
    const RaceResults results = ResultsFor(car, race);
    if (m_running) {
        // A run quit from the pause menu leaves the record as it was read; the file is written
        // again either way.
        if (car) ApplyRun(m_record, results.roundOver, int(car->GetFinishTime()), int(car->GetBestLapTime()));
        if (!WriteRecord(m_levelName, m_record))
            qlog::Printf("ERROR: {TimeTrialState::Exit} The record \"%s\" could not be written.\n",
                         RecordPath(m_levelName).c_str());
    }
    m_running = false;

    // Runs even when Enter gave up early, so that whatever was set up by then is taken down too.
    TearDownHostedRace(m_hudStates);
    if (ScreenHooks::returnToFreeMode) ScreenHooks::returnToFreeMode(m_levelName, results);
}
