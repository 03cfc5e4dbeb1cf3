/*
 * Holds a running game still while the player resumes, changes options or quits. The constructor
 * freezes the input and frees the cursor, and the destructor reverses this, so the handlers need
 * no restoring code of their own. Quitting changes the application's state, and the destructor
 * compares the current state with the owner to learn whether the cursor still belongs to the game.
 */
#include "ui/screens/PauseMenuForm.h"

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/MenuState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/Window.h"
#include "session/game/RaceLevel.h"
#include "session/net/Client.h"
#include "session/net/Server.h"
#include "ui/Desktop.h"
#include "ui/screens/GameStart.h"

namespace gui {

namespace {
constexpr uint8_t kKeyEscape = 1;
}

PauseMenuForm::PauseMenuForm(GameState* owner) : m_owner(owner)
{
    if (Application* app = Application::Instance()) {
        app->SetMouseFreeze(true);
        app->SetActionFreeze(true);
    }
    // The clock is stopped only when a RaceLevel exists; in other games it runs on behind the
    // menu.
    if (RaceLevel::Instance())
        if (Timer* timer = Timer::Instance()) timer->SetScale(0.0);
    SetEventHandler("ResumeClick", [](Widget* w) { CloseWindowClick(w); });
    SetEventHandler("OptionsClick", [this](Widget* w) { OptionsClick(w); });
    SetEventHandler("QuitClick", [this](Widget* w) { QuitClick(w); });
    Load(FormFile);
    platform::ShowCursor(true);
    if (InputManager* input = InputManager::Instance()) input->ConfineCursor(false);
}

PauseMenuForm::~PauseMenuForm()
{
    Application* app = Application::Instance();
    if (app) {
        app->SetMouseFreeze(false);
        app->SetActionFreeze(false);
    }
    if (Timer* timer = Timer::Instance()) {
        // The tick comes before the scale returns to 1, so the time since the last tick is taken
        // at the paused scale and does not reach the race as a jump.
        timer->Tick();
        timer->SetScale(1.0);
    }
    // The cursor goes back to the game only while that game still runs: a menu closed by the end
    // of its game is deleted after the menus have shown the cursor, and must leave it to them.
    const bool gameRuns = !app || app->GetStateManager().Current() == m_owner;
    if (gameRuns) {
        platform::ShowCursor(false);
        if (InputManager* input = InputManager::Instance()) input->ConfineCursor(true);
    }
}

void PauseMenuForm::KeyDown(uint8_t scanCode, uint8_t flags)
{
    if (scanCode == kKeyEscape) {
        CloseWindowClick(this);
        return;
    }
    Form::KeyDown(scanCode, flags);
}

void PauseMenuForm::OptionsClick(Widget*)
{
    if (!GameStarts::optionsForm) {
        ReportUnavailable("PauseMenuForm", "The options screen");
        return;
    }
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(GameStarts::optionsForm(), false);
}

void PauseMenuForm::QuitClick(Widget*)
{
    // Only a process that does not host disconnects its client here.
    if (!Server::Instance())
        if (Client* client = Client::Instance()) client->Disconnect();
    // Events still queued belong to the game that is ending and must not be dispatched into the
    // menus.
    if (EventManager* events = EventManager::Instance()) events->ClearAll();
    // Popped only when it is on top, so that no other window is closed in its place. m_owner is
    // still read after this, which relies on the window not being deleted inside PopWindow.
    if (Desktop* desktop = Desktop::Instance())
        if (desktop->GetTopWindow() == this) desktop->PopWindow(true, true);
    StateManager* manager = m_owner ? m_owner->GetManager() : nullptr;
    if (!manager)
        if (Application* app = Application::Instance()) manager = &app->GetStateManager();
    if (manager) manager->ChangeState(new MenuState());
}

}  // namespace gui
