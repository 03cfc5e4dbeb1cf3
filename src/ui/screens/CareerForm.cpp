#include "ui/screens/CareerForm.h"

#include <cstdio>

#include "app/Log.h"
#include "session/game/RaceRecord.h"
#include "ui/Desktop.h"
#include "ui/ListView.h"
#include "ui/screens/ChooserForms.h"

namespace gui {

int CareerPoints(int place)
{
    switch (place) {
    case 1: return 10;
    case 2: return 7;
    case 3: return 4;
    case 4: return 1;
    default: return 0;
    }
}

namespace {
std::string TimeOrUntried(int ms)
{
    return ms == 0 ? std::string("untried") : FormatRaceTime(ms);
}
}  // namespace

CareerForm::CareerForm()
{
    SetListEventHandler("ListSelect", [this](Widget* w, ListItem& row, bool selected) { ListSelect(w, row, selected); });
    SetEventHandler("GoClick", [this](Widget* w) { GoClick(w); });
    SetEventHandler("ModelClick", [this](Widget* w) { ModelClick(w); });
    Load(FormFile);
    m_modelName = "caddy";
    if (Widget* model = RequireControl(*this, "CareerForm", "ModelDisplay")) model->SetText(m_modelName);
    BuildCareerTable();
    auto* list = dynamic_cast<ListView*>(RequireControl(*this, "CareerForm", "LevelSelect"));
    for (const CareerEntry& entry : m_table) {
        m_points += CareerPoints(entry.place);
        if (!list) continue;
        ListItem& row = list->AddItem();
        row.SetText(entry.levelName);
        row.AddCell(std::to_string(entry.place));
        row.AddCell(TimeOrUntried(entry.bestTime));
        row.AddCell(TimeOrUntried(entry.bestLap));
    }
    if (!m_table.empty()) m_selectedLevel = m_table.front().levelName;
    if (Widget* level = RequireControl(*this, "CareerForm", "LevelDisplay")) level->SetText(m_selectedLevel);
    char points[48];
    std::snprintf(points, sizeof points, "%d Points Collected.", m_points);
    if (Widget* display = RequireControl(*this, "CareerForm", "PointDisplay")) display->SetText(points);
}

void CareerForm::BuildCareerTable()
{
    m_table.clear();
    if (GameStarts::careerTable) m_table = GameStarts::careerTable();
}

void CareerForm::ListSelect(Widget*, ListItem& row, bool)
{
    m_selectedLevel = row.GetText();
    if (Widget* level = FindChild("LevelDisplay")) level->SetText(m_selectedLevel);
}

void CareerForm::GoClick(Widget*)
{
    // Only a level of the career can be raced: with an empty table (or a name that is not in
    // it) there is nothing to start.
    const CareerEntry* entry = nullptr;
    for (const CareerEntry& e : m_table)
        if (e.levelName == m_selectedLevel) {
            entry = &e;
            break;
        }
    if (!entry) return;
    if (!GameStarts::careerRace) {
        ReportUnavailable("CareerForm", "The career race");
        return;
    }
    const CareerEntry chosen = *entry;
    LaunchGame([chosen] { return GameStarts::careerRace(chosen); }, "QOR Career Race Server", 1, 45887, true);
}

void CareerForm::ModelClick(Widget*)
{
    if (Desktop* desktop = Desktop::Instance())
        desktop->PushWindow(std::make_unique<SelectModelForm>(&m_modelName, FindChild("ModelDisplay")), true);
}

}  // namespace gui
