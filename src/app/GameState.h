#pragma once

class StateManager;

// One mode of the program that owns the whole frame: the menus, each kind of race, the
// deathmatch host and client, the editors.
class GameState {
public:
    virtual ~GameState() = default;
    virtual void Enter() {}
    virtual void Exit() {}
    // Does all of the state's per-frame work, drawing and presenting included.
    virtual void Update() {}
    virtual const char* GetHelpText() { return "No Help Available"; }

    StateManager* GetManager() const { return m_manager; }

private:
    friend class StateManager;
    StateManager* m_manager = nullptr;
};
