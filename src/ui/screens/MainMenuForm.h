#pragma once

#include "ui/screens/MenuForm.h"

namespace gui {

// The first screen: single player, multiplayer, options, the quick race on "test", the two
// editors and quit.
class MainMenuForm : public MenuForm {
public:
    static constexpr const char* FormFile = "data/forms/menustate.form";

    MainMenuForm();
    ~MainMenuForm() override = default;

private:
    void MultiClick(Widget* w);
    void QuitClick(Widget* w);
    void SingleClick(Widget* w);
    void OptionClick(Widget* w);
    void CheckClick(Widget* w);
    void AIClick(Widget* w);
    void IGFClick(Widget* w);
};

}  // namespace gui
