#pragma once

#include <string>
#include <vector>

#include "session/game/CareerRecord.h"
#include "ui/screens/MenuForm.h"

namespace gui {

struct ListItem;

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
    const CareerTable& GetCareerTable() const { return m_table; }

private:
    void BuildCareerTable();
    void ListSelect(Widget* w, ListItem& row, bool selected);
    void GoClick(Widget* w);
    void ModelClick(Widget* w);

    int m_points = 0;
    std::string m_modelName = "caddy";
    std::string m_selectedLevel;
    CareerTable m_table;
};

}  // namespace gui
