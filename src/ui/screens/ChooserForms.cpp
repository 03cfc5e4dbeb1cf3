/*
 * Fills a list with the file names of a folder and passes each pick straight to the screen that
 * opened it. The shared constructor does all the work; the two derived choosers differ only in
 * form file, list name, folder and pattern. There is no confirm step: leaving the screen keeps the
 * last pick.
 */
#include "ui/screens/ChooserForms.h"

#include "app/FileLister.h"
#include "ui/ListView.h"

namespace gui {

ChooserForm::ChooserForm(std::string* target, Widget* display, const char* formFile, const char* listName,
                         const std::string& folder, const std::string& pattern)
    : m_target(target), m_display(display)
{
    SetListEventHandler("ListChange", [this](Widget* w, ListItem& row, bool selected) { ListChange(w, row, selected); });
    Load(formFile);
    FileLister(folder, pattern, true).List(m_names);
    auto* list = dynamic_cast<ListView*>(RequireControl(*this, "ChooserForm", listName));
    if (!list) return;
    for (const std::string& name : m_names) list->AddItem().SetText(name);
}

void ChooserForm::ListChange(Widget*, ListItem& row, bool)
{
    // Either pointer may be null, and the other is still served.
    if (m_target) *m_target = row.GetText();
    if (m_display) m_display->SetText(row.GetText());
}

SelectLevelForm::SelectLevelForm(std::string* target, Widget* display, const std::string& pattern)
    : ChooserForm(target, display, FormFile, "Levels", "data/levels/", pattern)
{
}

SelectModelForm::SelectModelForm(std::string* target, Widget* display)
    : ChooserForm(target, display, FormFile, "Models", "data/models/cars/", "*.mdl")
{
}

}  // namespace gui
