#pragma once

#include <string>
#include <vector>

#include "ui/screens/MenuForm.h"

namespace gui {

struct ListItem;

// A list of the files of a data folder, one row each; picking a row writes its name into the
// opener's string and shows it in the opener's display at once. The opener stays below the
// chooser while it is open, so both pointers stay good.
class ChooserForm : public ReturnForm {
public:
    ~ChooserForm() override = default;
    const std::vector<std::string>& GetNames() const { return m_names; }

protected:
    ChooserForm(std::string* target, Widget* display, const char* formFile, const char* listName,
                const std::string& folder, const std::string& pattern);

private:
    void ListChange(Widget* w, ListItem& row, bool selected);

    std::string* m_target;
    std::vector<std::string> m_names;
    Widget* m_display;
};

// The levels of "data/levels/" matching the pattern ("*.lvl" races, "*.dth" deathmatches).
class SelectLevelForm : public ChooserForm {
public:
    static constexpr const char* FormFile = "data/forms/SelectLevel.form";
    SelectLevelForm(std::string* target, Widget* display, const std::string& pattern);
};

// The car models of "data/models/cars/".
class SelectModelForm : public ChooserForm {
public:
    static constexpr const char* FormFile = "data/forms/SelectModel.form";
    SelectModelForm(std::string* target, Widget* display);
};

}  // namespace gui
