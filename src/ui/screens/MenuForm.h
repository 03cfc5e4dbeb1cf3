#pragma once

#include <string>

#include "ui/Form.h"

namespace gui {

// The menu screens' base: a form that adds nothing. The main menu and the pause menu are these.
class MenuForm : public Form {
public:
    MenuForm() = default;
    ~MenuForm() override = default;
};

// A menu screen that closes itself with "ReturnClick", uncovering the screen it was opened from.
class ReturnForm : public MenuForm {
public:
    ReturnForm();
    ~ReturnForm() override = default;
};

// The interface's shared close: the top window leaves the stack at once and is deleted at the
// next dispatch, so a handler may close the window that runs it.
void CloseWindowClick(Widget* widget = nullptr);

// A control the screen's code needs from its form file; a missing one is logged once (with the
// screen and the file) and the screen goes on without it.
Widget* RequireControl(const Form& form, const char* screen, const char* name);

}  // namespace gui
