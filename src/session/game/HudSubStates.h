#pragma once

#include <cstdint>
#include <memory>

#include "app/GameState.h"

class Camera;
class HudStateManager;
class Vehicle;
struct RaceRecord;

// Ends the timers of a running game: the input sends, the standings updates and every other
// tag-4 timer, on both clocks. The HUD sub-states run it when they exit.
void CancelGameStateTimers();

// The start countdown: the count, one a second of game time, then "GO!" (which lets the race
// start), then the next sub-state.
class RaceCountdownState : public GameState {
public:
    static constexpr std::int32_t TextY = 70;

    RaceCountdownState(std::unique_ptr<GameState> next, std::int32_t count, Camera* camera);
    ~RaceCountdownState() override;
    void Enter() override;
    void Update() override;

    std::int32_t GetCount() const { return m_count; }

private:
    std::unique_ptr<GameState> m_next;
    std::int32_t m_count;
    float m_lastTick = 0.0f;
    Camera* m_camera;
};

// The race HUD: race clock, best and running lap, place, speed, lap and gate counts, for the car
// the camera follows. It starts the input sends and the standings updates, and the race clock.
class RaceHudState : public GameState {
public:
    void Enter() override;
    void Exit() override;
    void Update() override;

protected:
    // The race timers and the race clock; the followed car, or none.
    void StartRace();
    Vehicle* Followed() const;
    // Clock, best lap and running lap (or the finish).
    void DrawTimes(HudStateManager& hud, const Vehicle& car, double now);
    void DrawCounts(HudStateManager& hud, const Vehicle& car);
    // The banner once the race is over.
    void EndWhenOver(HudStateManager& hud);

    Camera* m_camera = nullptr;
};

// The time trial's HUD: the race HUD without the place, with the level's previous record.
class TimeTrialHudState : public RaceHudState {
public:
    explicit TimeTrialHudState(const RaceRecord* record) : m_record(record) {}
    void Enter() override;
    void Update() override;

private:
    const RaceRecord* m_record;
};

// The match HUD: time left, kills, place and speed of the local player's car.
class DeathmatchHudState : public GameState {
public:
    void Enter() override;
    void Exit() override;
    void Update() override;

private:
    Camera* m_camera = nullptr;
};

// "MATCH OVER" for 5000 ms of game time, then the game goes back to the menus. Its leaving sends
// the game to the menus only while its game is still running: torn down with its game (the
// pause menu's quit, shut-down) it leaves the application's next state alone.
class RaceOverState : public GameState {
public:
    static constexpr double BannerMs = 5000.0;
    void Enter() override;
    void Exit() override;
    void Update() override;

protected:
    float m_startTime = 0.0f;
};

// The match's banner: as the race's, and every event and timer is cleared before the menus.
class MatchOverState : public RaceOverState {
public:
    void Update() override;
};

// Nothing: what runs after the banner until the game is torn down.
class EmptyState : public GameState {};
