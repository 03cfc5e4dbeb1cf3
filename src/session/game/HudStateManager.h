#pragma once

#include "app/StateManager.h"
#include "session/game/HudText.h"

class Camera;
class GameState;
class Vehicle;

// What the match HUD reads of the running deathmatch: its rules, its clock and its places. The
// deathmatch session answers it; a test can answer it too.
class MatchStatus {
public:
    virtual ~MatchStatus() = default;
    virtual double TimeLimitMs() const = 0;
    virtual double StartTimeMs() const = 0;
    virtual int FragLimit() const = 0;
    virtual int GetPlace(const Vehicle* vehicle) const = 0;
    virtual bool IsRoundOver() const = 0;
    virtual bool IsFragLimitReached() const = 0;
};

// The second, small state machine of an in-game state: countdown, HUD texts, the end banner. It
// owns its sub-states and knows the in-game state that owns it, whose camera draws the texts.
class HudStateManager : public StateManager {
public:
    HudStateManager(GameState* first, GameState* owner, Camera* camera);
    ~HudStateManager() override;

    GameState* GetOwner() const { return m_owner; }
    Camera* GetCamera() const { return m_camera; }

    // The texts go to the camera unless another canvas is set (null: the camera again).
    HudCanvas& Canvas() { return m_canvas ? *m_canvas : m_cameraCanvas; }
    void SetCanvas(HudCanvas* canvas) { m_canvas = canvas; }

    // The window's client size, which the texts are laid out in (640 by 480 without a window).
    int Width() const;
    int Height() const;
    void SetViewSize(int width, int height);

    // The running match, for the deathmatch HUD; none outside a deathmatch.
    MatchStatus* GetMatch() const { return m_match; }
    void SetMatch(MatchStatus* match) { m_match = match; }

    // The game clock's time in ms (0 without a timer).
    static double Now();
    // The manager that runs this sub-state, when it is a HUD manager.
    static HudStateManager* Of(const GameState& state);

private:
    GameState* m_owner;
    Camera* m_camera;
    CameraCanvas m_cameraCanvas;
    HudCanvas* m_canvas = nullptr;
    MatchStatus* m_match = nullptr;
    int m_width = 0;
    int m_height = 0;
};
