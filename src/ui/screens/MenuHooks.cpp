#include "ui/screens/MenuHooks.h"

#include "app/ScreenHooks.h"
#include "ui/Desktop.h"
#include "ui/screens/GameStart.h"
#include "ui/screens/MainMenuForm.h"
#include "ui/screens/PauseMenuForm.h"
#include "ui/screens/ResultsForm.h"
#include "ui/screens/SinglePlayerForms.h"

namespace gui {

void ReturnToFreeMode(const std::string& levelName, const RaceResults& results)
{
    Desktop* desktop = Desktop::Instance();
    if (!desktop) return;
    desktop->PopAll(true);
    desktop->PushWindow(std::make_unique<MainMenuForm>(), true);
    desktop->PushWindow(std::make_unique<SinglePlayerForm>(), true);
    auto freeMode = std::make_unique<FreeModeForm>();
    freeMode->SetLevelName(levelName);
    freeMode->ShowSelection();
    desktop->PushWindow(std::move(freeMode), true);
    auto resultsForm = std::make_unique<ResultsForm>();
    resultsForm->SetStats(results);
    desktop->PushWindow(std::move(resultsForm), true);
}

void OpenPauseMenu(GameState* owner)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::make_unique<PauseMenuForm>(owner), false);
}

void InstallMenuHooks()
{
    ScreenHooks::returnToFreeMode = ReturnToFreeMode;
    ScreenHooks::openPauseMenu = OpenPauseMenu;
    // The game modes, one line each as they come, e.g.
    //   GameStarts::quickRace = [](const std::string& level) { return new QuickRaceState(level); };
}

}  // namespace gui
