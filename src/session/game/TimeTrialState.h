#pragma once

#include <memory>
#include <string>

#include "app/GameState.h"
#include "render/Camera.h"
#include "session/game/RaceRecord.h"
#include "session/game/RaceResults.h"

class HudStateManager;
class RaceLevel;
class Vehicle;

// The local player alone against the clock on one level: a countdown from 4, the time-trial HUD
// with the level's previous record, and a new record in the level's ".stat" (in the working
// directory) when the run beats it. The results come up over the free-mode screen.
class TimeTrialState : public GameState {
public:
    static constexpr const char* HelpText =
        "Race from checkpoint to \ncheckpoint to complete \nlaps.  Try for the top \ntime and top lap";
    static constexpr int CountdownFrom = 4;
    // The trial clears to a still golden haze.
    static constexpr std::uint32_t ClearColor = 0xFFCEC77Bu;

    explicit TimeTrialState(std::string levelName);
    ~TimeTrialState() override;

    void Enter() override;
    void Exit() override;
    void Update() override;
    const char* GetHelpText() override { return HelpText; }

    // The level's record file: level name + ".stat", relative to the working directory.
    static std::string RecordPath(const std::string& levelName);
    // No file (or nothing readable in it): position, time and lap 0.
    static void ReadRecord(const std::string& levelName, RaceRecord& record);
    static bool WriteRecord(const std::string& levelName, const RaceRecord& record);
    // A finished run faster than the record (or the first one) gives the record its time and
    // best lap; the place and name stay. A run that did not finish changes nothing.
    static void ApplyRun(RaceRecord& record, bool finished, int raceTime, int bestLap);
    // What the results screen shows of the run: times only, the place and scores at their defaults.
    static RaceResults ResultsFor(const Vehicle* car, const RaceLevel* race);

    const std::string& GetLevelName() const { return m_levelName; }
    const RaceRecord& GetRecord() const { return m_record; }
    Camera& GetCamera() { return m_camera; }
    HudStateManager* GetHudStates() const { return m_hudStates.get(); }
    bool IsRunning() const { return m_running; }

private:

    std::string m_levelName;
    Camera m_camera;
    RaceRecord m_record;
    std::unique_ptr<HudStateManager> m_hudStates;
    bool m_running = false;
};
