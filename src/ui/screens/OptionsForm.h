#pragma once

#include "ui/screens/MenuForm.h"

namespace gui {

// The options menu: the controls, mouse, audio and video screens, and back. While a game or an
// editor runs (a physics world exists) the display mode cannot change, so "Video" is taken off.
class OptionsForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/options.form";

    OptionsForm();
    ~OptionsForm() override = default;
};

}  // namespace gui
