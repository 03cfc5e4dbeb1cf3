#pragma once

class GameState;

// One current and one pending state. A change requested at any time takes effect at the start of
// the next Update, so a state that asks for its own replacement keeps running until it returns.
class StateManager {
public:
    explicit StateManager(GameState* initial = nullptr, bool owns = true);
    virtual ~StateManager();

    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // A null state with a current one exits (and deletes, when owning) the current state at once
    // and keeps a pending one. Otherwise the state becomes pending, replacing (and deleting, when
    // owning) an earlier pending state that was never entered.
    void ChangeState(GameState* state);
    void Update();

    GameState* Current() const { return m_current; }
    GameState* Pending() const { return m_pending; }
    bool Owns() const { return m_owns; }

private:
    GameState* m_current = nullptr;
    bool m_owns = true;
    GameState* m_pending = nullptr;
};
