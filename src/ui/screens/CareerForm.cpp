/*
 * Lists the career levels with their results and starts a race on the selected one. The
 * constructor builds the table once, adds up the points and fills the list. Selecting a row stores
 * only its level name, and Go looks that name up in the table again for the record to race, so a
 * row's text must stay equal to its record's levelName.
 */
#include "ui/screens/CareerForm.h"

#include <cstdio>

#include "app/Log.h"
#include "session/game/RaceRecord.h"
#include "ui/Desktop.h"
#include "ui/ListView.h"
#include "ui/screens/ChooserForms.h"
#include "ui/screens/GameStart.h"

namespace gui {

namespace {
// A stored time of 0 stands for no result, so it is shown as a word instead of a time of zero.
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
    for (const CareerRecord& record : m_table.records) {
        // Points are added before the list is checked, so the total is right even when the form
        // file has no list.
        m_points += CareerPoints(record.place);
        if (!list) continue;
        ListItem& row = list->AddItem();
        row.SetText(record.levelName);
        row.AddCell(std::to_string(record.place));
        row.AddCell(TimeOrUntried(record.time));
        row.AddCell(TimeOrUntried(record.lap));
    }
    if (!m_table.records.empty()) m_selectedLevel = m_table.records.front().levelName;
    if (Widget* level = RequireControl(*this, "CareerForm", "LevelDisplay")) level->SetText(m_selectedLevel);
    char points[48];
    std::snprintf(points, sizeof points, "%d Points Collected.", m_points);
    if (Widget* display = RequireControl(*this, "CareerForm", "PointDisplay")) display->SetText(points);
}

void CareerForm::BuildCareerTable()
{
    // The leading :: picks the free function; without it the name would find this method, which
    // returns nothing to assign.
    m_table = ::BuildCareerTable();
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
    const CareerRecord* record = FindCareerRecord(m_selectedLevel, m_table.records);
    if (!record) return;
    if (!GameStarts::careerRace) {
        ReportUnavailable("CareerForm", "The career race");
        return;
    }
    // The lambda gets its own copy, so it does not depend on a pointer into m_table.
    const CareerRecord chosen = *record;
    // One player, port 45887; the window stack is emptied only once the race state exists, so a
    // failed start leaves this screen open.
    LaunchGame([chosen] { return GameStarts::careerRace(chosen); }, "QOR Career Race Server", 1, 45887, true);
}

void CareerForm::ModelClick(Widget*)
{
    if (Desktop* desktop = Desktop::Instance())
        desktop->PushWindow(std::make_unique<SelectModelForm>(&m_modelName, FindChild("ModelDisplay")), true);
}

}  // namespace gui
