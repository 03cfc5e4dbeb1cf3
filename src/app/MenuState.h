#pragma once

#include <cstdint>

#include "app/GameState.h"

// The state that shows the menu screens; every game returns to it.
class MenuState : public GameState {
public:
    MenuState();

    void Enter() override;
    void Exit() override;
    void Update() override;

    uint32_t GetClearColor() const { return m_clearColor; }

private:
    uint32_t m_clearColor;  // ARGB
};
