/*
 * Connects the first screen's buttons to the other menus, the editors and the quick race. Buttons
 * that open a screen go through Push, which puts a covering window on the desktop. Buttons that
 * start a game go through StartFromMainMenu, which checks that the mode's routine is set before
 * any server is started. The routines are read at each click, so one set after the menu was built
 * still works.
 */
#include "ui/screens/MainMenuForm.h"

#include "app/Application.h"
#include "platform/Window.h"
#include "ui/Desktop.h"
#include "ui/screens/GameStart.h"
#include "ui/screens/NetworkForms.h"
#include "ui/screens/SinglePlayerForms.h"

namespace gui {

namespace {

constexpr const char* kScreen = "MainMenuForm";
constexpr const char* kRaceServer = "QOR Single Player Race Server";

void Push(std::unique_ptr<Form> form, bool covers = true)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::move(form), covers);
}

// A game started from the main menu: the menu is the only window, and leaving the menu state
// takes it off.
void StartFromMainMenu(const std::function<GameState*()>& make, const char* what, const char* serverName)
{
    if (!make) {
        ReportUnavailable(kScreen, what);
        return;
    }
    // Ten players at most, port 1337 unless overridden, and no clearing of the window stack.
    LaunchGame(make, serverName, 10, 1337, false);
}

}  // namespace

MainMenuForm::MainMenuForm()
{
    SetEventHandler("MultiClick", [this](Widget* w) { MultiClick(w); });
    SetEventHandler("QuitClick", [this](Widget* w) { QuitClick(w); });
    SetEventHandler("SingleClick", [this](Widget* w) { SingleClick(w); });
    SetEventHandler("OptionClick", [this](Widget* w) { OptionClick(w); });
    SetEventHandler("CheckClick", [this](Widget* w) { CheckClick(w); });
    SetEventHandler("AIClick", [this](Widget* w) { AIClick(w); });
    SetEventHandler("IGFClick", [this](Widget* w) { IGFClick(w); });
    Load(FormFile);
}

void MainMenuForm::MultiClick(Widget*) { Push(std::make_unique<NetworkForm>()); }

void MainMenuForm::QuitClick(Widget*)
{
    // Quitting only posts a message to the window, so this handler returns before the window is
    // destroyed.
    if (Application* app = Application::Instance())
        if (app->GetWindow()) platform::PostMessage(app->GetWindow(), platform::Msg::Destroy);
}

void MainMenuForm::SingleClick(Widget*) { Push(std::make_unique<SinglePlayerForm>()); }

void MainMenuForm::OptionClick(Widget*)
{
    if (!GameStarts::optionsForm) {
        ReportUnavailable(kScreen, "The options screen");
        return;
    }
    Push(GameStarts::optionsForm());
}

void MainMenuForm::CheckClick(Widget*)
{
    StartFromMainMenu(GameStarts::checkpointEditor, "The checkpoint editor", "check point editor");
}

void MainMenuForm::AIClick(Widget*) { StartFromMainMenu(GameStarts::aiEditor, "The AI editor", "AI Editor"); }

void MainMenuForm::IGFClick(Widget*)
{
    const auto& race = GameStarts::quickRace;
    // The test of race is needed because a wrapping lambda would never count as empty: the check
    // in StartFromMainMenu would pass, and calling the unset routine would throw
    // std::bad_function_call. Capturing by reference is fine, as quickRace is a global that
    // outlives the call.
    StartFromMainMenu(race ? std::function<GameState*()>([&race] { return race("test"); }) : nullptr,
                      "The quick race", kRaceServer);
}

}  // namespace gui
