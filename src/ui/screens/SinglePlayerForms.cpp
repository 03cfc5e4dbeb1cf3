/*
 * Leads from the single-player menu to a running race. The free-mode screen keeps the chosen names
 * as strings, lends their addresses to the chooser screens, and starts a quick race or a time
 * trial on the chosen level through LaunchGame. Both starts check first that their mode exists,
 * and report it as unavailable otherwise.
 */
#include "ui/screens/SinglePlayerForms.h"

#include "ui/Desktop.h"
#include "ui/screens/CareerForm.h"
#include "ui/screens/ChooserForms.h"
#include "ui/screens/GameStart.h"

namespace gui {

namespace {

constexpr const char* kRaceServer = "QOR Single Player Race Server";

// Takes ownership of the form; without a Desktop it is destroyed on return and nothing opens.
void Push(std::unique_ptr<Form> form)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::move(form), true);
}

}  // namespace

SinglePlayerForm::SinglePlayerForm()
{
    SetEventHandler("FreeModeClick", [](Widget*) { Push(std::make_unique<FreeModeForm>()); });
    SetEventHandler("BuntClick", [](Widget*) {});
    SetEventHandler("CareerModeClick", [](Widget*) { Push(std::make_unique<CareerForm>()); });
    Load(FormFile);
}

FreeModeForm::FreeModeForm() : m_levelName("test"), m_modelName("caddy")
{
    SetEventHandler("TimeClick", [this](Widget* w) { TimeClick(w); });
    SetEventHandler("PrixClick", [](Widget*) {});
    SetEventHandler("RaceClick", [this](Widget* w) { RaceClick(w); });
    SetEventHandler("LevelClick", [this](Widget* w) { LevelClick(w); });
    SetEventHandler("ModelClick", [this](Widget* w) { ModelClick(w); });
    Load(FormFile);
    RequireControl(*this, "FreeModeForm", "LevelDisplay");
    RequireControl(*this, "FreeModeForm", "ModelDisplay");
    // Comes after Load, because the labels do not exist before it; the default names are then
    // visible at once.
    ShowSelection();
}

void FreeModeForm::ShowSelection()
{
    if (Widget* level = FindChild("LevelDisplay")) level->SetText(m_levelName);
    if (Widget* model = FindChild("ModelDisplay")) model->SetText(m_modelName);
}

void FreeModeForm::RaceClick(Widget*)
{
    if (!GameStarts::quickRace) {
        ReportUnavailable("FreeModeForm", "The quick race");
        return;
    }
    // The lambda holds its own copy of the name, so the start does not depend on this form still
    // being alive when it is called.
    const std::string level = m_levelName;
    LaunchGame([level] { return GameStarts::quickRace(level); }, kRaceServer, 10, 1337, true);
}

void FreeModeForm::TimeClick(Widget*)
{
    if (!GameStarts::timeTrial) {
        ReportUnavailable("FreeModeForm", "The time trial");
        return;
    }
    const std::string level = m_levelName;
    LaunchGame([level] { return GameStarts::timeTrial(level); }, kRaceServer, 10, 1337, true);
}

void FreeModeForm::LevelClick(Widget*)
{
    // The chooser gets pointers to the name and to its label, both owned by this form, which must
    // outlive it. ModelClick follows the same rule.
    Push(std::make_unique<SelectLevelForm>(&m_levelName, FindChild("LevelDisplay"), "*.lvl"));
}

void FreeModeForm::ModelClick(Widget*)
{
    Push(std::make_unique<SelectModelForm>(&m_modelName, FindChild("ModelDisplay")));
}

}  // namespace gui
