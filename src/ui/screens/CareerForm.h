#pragma once

#include <string>
#include <vector>

#include "ui/screens/GameStart.h"
#include "ui/screens/MenuForm.h"

namespace gui {

struct ListItem;

// Career points of a finishing place: 1st 10, 2nd 7, 3rd 4, 4th 1, anything else 0.
int CareerPoints(int place);

// The career: every level of the career with its place and best times, the points collected,
// the car to race, and Go to race the selected level.
class CareerForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/Career.form";

    CareerForm();
    ~CareerForm() override = default;

    int GetPoints() const { return m_points; }
    const std::string& GetModelName() const { return m_modelName; }
    const std::string& GetSelectedLevel() const { return m_selectedLevel; }
    const std::vector<CareerEntry>& GetCareerTable() const { return m_table; }

private:
    void BuildCareerTable();
    void ListSelect(Widget* w, ListItem& row, bool selected);
    void GoClick(Widget* w);
    void ModelClick(Widget* w);

    int m_points = 0;
    std::string m_modelName = "caddy";
    std::string m_selectedLevel;
    std::vector<CareerEntry> m_table;
};

}  // namespace gui
