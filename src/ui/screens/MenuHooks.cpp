/*
 * Joins the menus to the game modes in both directions. InstallMenuHooks fills the routines that
 * menu buttons call to create states and screens, and the hooks that the game side calls to get
 * back to the menus or to open the pause menu. The three return functions each rebuild the window
 * stack from the main menu upwards, with the results on top. Installation must come before the
 * first click or finished game, since an unset routine is empty.
 */
#include "ui/screens/MenuHooks.h"

#include "ai/editor/AIState.h"
#include "ai/editor/CheckpointEditorState.h"
#include "app/ScreenHooks.h"
#include "session/game/CareerRaceState.h"
#include "session/game/DeathmatchHooks.h"
#include "session/game/DeathmatchStates.h"
#include "session/game/QuickRaceState.h"
#include "session/game/TimeTrialState.h"
#include "ui/Desktop.h"
#include "ui/MessageWindow.h"
#include "ui/screens/CareerForm.h"
#include "ui/screens/GameStart.h"
#include "ui/screens/MainMenuForm.h"
#include "ui/screens/NetworkForms.h"
#include "ui/screens/OptionsForm.h"
#include "ui/screens/PauseMenuForm.h"
#include "ui/screens/ResultsForm.h"
#include "ui/screens/SinglePlayerForms.h"

namespace gui {

// Pushes the windows in the order a player would have opened them, so closing each uncovers the
// one before: results, free mode, single player, main menu.
void ReturnToFreeMode(const std::string& levelName, const RaceResults& results)
{
    Desktop* desktop = Desktop::Instance();
    if (!desktop) return;
    desktop->PopAll(true);
    desktop->PushWindow(std::make_unique<MainMenuForm>(), true);
    desktop->PushWindow(std::make_unique<SinglePlayerForm>(), true);
    auto freeMode = std::make_unique<FreeModeForm>();
    // The level is set before ShowSelection, so that the call shows the level just raced.
    freeMode->SetLevelName(levelName);
    freeMode->ShowSelection();
    desktop->PushWindow(std::move(freeMode), true);
    auto resultsForm = std::make_unique<ResultsForm>();
    // The results are handed over before the form is pushed, so it never appears on the desktop
    // without them.
    resultsForm->SetStats(results);
    desktop->PushWindow(std::move(resultsForm), true);
}

void ReturnToCareer(const RaceResults& results)
{
    Desktop* desktop = Desktop::Instance();
    if (!desktop) return;
    desktop->PopAll(true);
    desktop->PushWindow(std::make_unique<MainMenuForm>(), true);
    desktop->PushWindow(std::make_unique<SinglePlayerForm>(), true);
    // Read again from the career files, so the row of the level just raced shows its new result.
    desktop->PushWindow(std::make_unique<CareerForm>(), true);
    auto resultsForm = std::make_unique<ResultsForm>();
    resultsForm->SetStats(results);
    desktop->PushWindow(std::move(resultsForm), true);
}

// Rebuilds the path of a network game: main menu, then a new network screen, then the results. The
// single player screens are left out, as the player did not come through them.
void ReturnToNetworkMenus(const RaceResults& results)
{
    Desktop* desktop = Desktop::Instance();
    if (!desktop) return;
    desktop->PopAll(true);
    desktop->PushWindow(std::make_unique<MainMenuForm>(), true);
    desktop->PushWindow(std::make_unique<NetworkForm>(), true);
    auto resultsForm = std::make_unique<ResultsForm>();
    resultsForm->SetStats(results);
    desktop->PushWindow(std::move(resultsForm), true);
}

// A line across the foot of the screen on top, fading after a while; the screen keeps working.
void ShowMenuMessage(const std::string& message)
{
    Desktop* desktop = Desktop::Instance();
    Form* top = desktop ? desktop->GetTopWindow() : nullptr;
    // With no window open there is nothing to hang the line on, and the message is dropped.
    if (!top) return;
    auto line = std::make_unique<MessageWindow>(1);
    // In the 640 by 480 layout this runs from 40 to 600 across and from 440 to 462 down, which
    // leaves 18 units below it.
    line->SetBounds(40, 600, 440, 462);
    line->SetDrawBackground(true);
    line->SetBackgroundColor(0xC0101820u);
    line->SetColor(0xFFFFD040u);
    line->SetMessageTimeout(8000.0f);
    line->SetFadeOnTimeout(true);
    line->SetActive(false);
    line->AddMessage(message);
    // The line becomes a child of the window on top at this moment; it belongs to that window and
    // does not move to one opened later.
    top->AddChild(std::move(line));
}

// The menu is pushed as not covering, over whatever is open, and is given the state that asked for
// it.
void OpenPauseMenu(GameState* owner)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::make_unique<PauseMenuForm>(owner), false);
}

// Only assigns routines; no state or form is created until one is called. Calling it again simply
// sets the same routines anew.
void InstallMenuHooks()
{
    ScreenHooks::returnToFreeMode = ReturnToFreeMode;
    ScreenHooks::returnToCareer = ReturnToCareer;
    ScreenHooks::openPauseMenu = OpenPauseMenu;
    // Each state is made with new and returned bare; LaunchGame passes it to ChangeGameState,
    // which takes ownership. They run after the server has started, so a state may count on one
    // being there.
    GameStarts::quickRace = [](const std::string& level) { return new QuickRaceState(level); };
    GameStarts::timeTrial = [](const std::string& level) { return new TimeTrialState(level); };
    GameStarts::careerRace = [](const CareerRecord& record) { return new CareerRaceState(record); };
    GameStarts::aiEditor = [] { return new AIState(); };
    GameStarts::checkpointEditor = [] { return new CheckpointEditorState(); };
    GameStarts::deathmatchHost = [](const std::string& level, int fragLimit, int timeLimitMs) {
        // The match is set up by the session code, and a null result makes the caller treat the
        // start as failed.
        return DeathmatchGame::BeginHostedMatch(level, fragLimit, timeLimitMs);
    };
    GameStarts::clientGame = [] { return DeathmatchGame::BeginJoinedMatch(); };
    DeathmatchHooks::returnToNetworkMenus = ReturnToNetworkMenus;
    DeathmatchHooks::showMessage = ShowMenuMessage;
    // A new options screen is made for each call, so no edits carry over from one that was closed.
    GameStarts::optionsForm = [] { return std::make_unique<OptionsForm>(); };
}

}  // namespace gui
