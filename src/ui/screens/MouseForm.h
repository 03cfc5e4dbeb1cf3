#pragma once

#include "ui/Form.h"

namespace gui {

class ScrollBox;

// The mouse's sensitivity on each axis as steps 1 to 10 (0.2 each), an inverted vertical axis
// and steering by the mouse. OK applies and saves them with the key bindings.
class MouseForm : public Form {
public:
    static constexpr const char* FormFile = "data/forms/mouse.form";

    MouseForm();
    ~MouseForm() override = default;

    // The box index that shows a sensitivity (its size, to the nearest step of 0.2; at least the
    // first step) and the sensitivity of an index.
    static int IndexOf(float sensitivity);
    static float SensitivityOf(int index);

private:
    void OkayClick(Widget* w);
    void CancelClick(Widget* w);
    void DefaultClick(Widget* w);

    ScrollBox* m_x = nullptr;
    ScrollBox* m_y = nullptr;
    ScrollBox* m_invert = nullptr;
    ScrollBox* m_steer = nullptr;
};

}  // namespace gui
