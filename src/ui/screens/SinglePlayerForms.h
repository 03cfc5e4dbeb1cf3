#pragma once

#include <string>

#include "ui/screens/MenuForm.h"

namespace gui {

// The single-player screen: free mode and the career.
class SinglePlayerForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/singlestate.form";

    SinglePlayerForm();
    ~SinglePlayerForm() override = default;
};

// Free mode: a quick race or a time trial on the chosen level, with the chosen car shown.
class FreeModeForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/freemode.form";

    FreeModeForm();
    ~FreeModeForm() override = default;

    // Shows the chosen level in "LevelDisplay" and the model in "ModelDisplay"; the game states
    // call it again after they set the level of the race that ended.
    void ShowSelection();
    const std::string& GetLevelName() const { return m_levelName; }
    void SetLevelName(const std::string& name) { m_levelName = name; }
    const std::string& GetModelName() const { return m_modelName; }

private:
    void RaceClick(Widget* w);
    void TimeClick(Widget* w);
    void LevelClick(Widget* w);
    void ModelClick(Widget* w);

    std::string m_levelName;
    std::string m_modelName;
};

}  // namespace gui
