/*
 * Runs one state at a time and swaps in the pending one inside Update, so the constructor's
 * initial state is entered by the first Update.
 */
#include "app/StateManager.h"

#include "app/GameState.h"

StateManager::StateManager(GameState* initial, bool owns) : m_owns(owns)
{
    ChangeState(initial);
}

StateManager::~StateManager()
{
    ChangeState(nullptr);
    // A state still pending was never entered: drop it too rather than leak it.
    if (m_pending) {
        if (m_owns) delete m_pending;
        m_pending = nullptr;
    }
}

void StateManager::ChangeState(GameState* state)
{
    if (!state && m_current) {
        GameState* leaving = m_current;
        // Cleared before Exit runs, so a ChangeState(nullptr) made from Exit cannot exit or delete
        // this state twice.
        m_current = nullptr;
        leaving->Exit();
        if (m_owns) delete leaving;
        return;
    }
    if (m_pending && m_owns && m_pending != state) delete m_pending;
    m_pending = state;
}

void StateManager::Update()
{
    if (!m_pending) {
        if (m_current) m_current->Update();
        return;
    }
    GameState* entering = m_pending;
    m_pending = nullptr;
    if (m_current) {
        GameState* leaving = m_current;
        m_current = nullptr;
        leaving->Exit();
        if (m_owns) delete leaving;
    }
    m_current = entering;
    m_current->m_manager = this;
    // The Update that swaps only calls Enter; the new state's own Update first runs on the next
    // call.
    m_current->Enter();
}
