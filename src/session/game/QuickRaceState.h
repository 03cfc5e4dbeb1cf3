#pragma once

#include <memory>
#include <string>

#include "app/GameState.h"
#include "render/Camera.h"
#include "session/game/RaceResults.h"

class HudStateManager;
class RaceLevel;
class Vehicle;

// A quick race: the local player against three computer drivers on one level, the laps of its
// race file, the countdown, the race HUD, and the results over the free-mode screen at the end.
// The menus start the in-process server and then make this the current state; it ends when the
// race is over or the player quits from the pause menu.
class QuickRaceState : public GameState {
public:
    static constexpr const char* HelpText =
        "It is just you and the AI\nin this quick race for \nglory. Stay ahead of your\nopponents and out of range\n"
        "of their rockets as you \ntry to complete the laps.";
    static constexpr int FinishersNeeded = 4;
    static constexpr int CountdownFrom = 2;

    explicit QuickRaceState(std::string levelName);
    ~QuickRaceState() override;

    void Enter() override;
    void Exit() override;
    void Update() override;
    const char* GetHelpText() override { return HelpText; }

    const std::string& GetLevelName() const { return m_levelName; }
    Camera& GetCamera() { return m_camera; }
    HudStateManager* GetHudStates() const { return m_hudStates.get(); }
    // False when the race could not be set up; the game is then on its way back to the menus.
    bool IsRunning() const { return m_running; }

    // What the results screen shows of the local car once the race ends (or is quit): the place
    // and its points only when the race is over; averages over the laps run.
    static RaceResults ResultsFor(const Vehicle* car, const RaceLevel* race);
    // The points of a place: 10, 7, 4, 1, then none.
    static int PointsFor(int place);

private:

    std::string m_levelName;
    Camera m_camera;
    std::unique_ptr<HudStateManager> m_hudStates;
    bool m_running = false;
};
