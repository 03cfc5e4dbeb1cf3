#pragma once

#include <memory>
#include <string>

#include "app/GameState.h"
#include "render/Camera.h"
#include "session/game/CareerRecord.h"
#include "session/game/RaceResults.h"

class ColorCycle;
class HudStateManager;
class RaceLevel;
class Vehicle;

// A career race: the local player against four computer drivers on a level of the career, the
// first car home ends it, and its place, race time and best lap improve the level's career file.
// The results come up over the career screen, read again from the career files.
class CareerRaceState : public GameState {
public:
    static constexpr const char* HelpText =
        "Race for the best times \nand scores. Top scores \nwill be rewarded with \npoints; points will be\n"
        "rewarded with advancements.";
    static constexpr int CountdownFrom = 2;

    explicit CareerRaceState(CareerRecord record);
    ~CareerRaceState() override;

    void Enter() override;
    void Exit() override;
    void Update() override;
    const char* GetHelpText() override { return HelpText; }

    // The clear colours of every career race: the built-in day and night with the career's own
    // four keys after them, added at the first career race of the run.
    static ColorCycle& Colors();

    // The local car's place in the standings; 0 when it has none (the race was left before the
    // standings were first taken).
    static int PlaceOf(const Vehicle* car, const RaceLevel* race);
    // The car's finish time, best lap and place improve the record, each on its own, and the
    // career file is written. Without a car nothing changes and nothing is written.
    static bool UpdateCareerRecord(CareerRecord& record, const Vehicle* car, const RaceLevel* race);
    // What the results screen shows: the place (also before the end) and its points, the times,
    // frags and suicides.
    static RaceResults ResultsFor(const Vehicle* car, const RaceLevel* race);

    const std::string& GetLevelName() const { return m_levelName; }
    const CareerRecord& GetRecord() const { return m_record; }
    Camera& GetCamera() { return m_camera; }
    HudStateManager* GetHudStates() const { return m_hudStates.get(); }
    bool IsRunning() const { return m_running; }

private:

    CareerRecord m_record;
    std::string m_levelName;
    Camera m_camera;
    std::unique_ptr<HudStateManager> m_hudStates;
    bool m_running = false;
};
