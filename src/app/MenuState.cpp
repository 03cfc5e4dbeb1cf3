#include "app/MenuState.h"

#include "app/Application.h"
#include "platform/Window.h"

// A deep slate blue behind the menus.
MenuState::MenuState() : m_clearColor(0xFF1A2233u) {}

void MenuState::Enter()
{
    platform::ShowCursor(true);
}

void MenuState::Exit()
{
    while (platform::ShowCursor(false) >= 0) {
    }
}

void MenuState::Update()
{
}
