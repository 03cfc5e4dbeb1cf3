/*
 * Lets the player edit the mouse settings through four scroll boxes. The constructor fills the
 * boxes from the InputManager, the default button moves only the boxes, and OK alone writes back
 * and saves, so Cancel has nothing to undo. Vertical inversion has no value of its own: it travels
 * as the sign of the vertical sensitivity.
 */
#include "ui/screens/MouseForm.h"

#include <algorithm>
#include <cmath>

#include "input/InputManager.h"
#include "ui/ScrollBox.h"
#include "ui/screens/MenuForm.h"

namespace gui {

namespace {

constexpr const char* kScreen = "MouseForm";

ScrollBox* FindBox(const Form& form, const char* name)
{
    return dynamic_cast<ScrollBox*>(RequireControl(form, kScreen, name));
}

// Index 1 means yes here and wherever this form sets these boxes; a missing box reads as no.
bool Yes(const ScrollBox* box) { return box && box->GetIndex() == 1; }

}  // namespace

int MouseForm::IndexOf(float sensitivity)
{
    // To the nearest step: a stored 1.4 is 6.99999 steps in single precision, and cutting that
    // down would lower the sensitivity each time the screen is confirmed.
    const long steps = std::lround(double(std::fabs(sensitivity)) * 5.0);
    // Clamping before the subtraction keeps the index within 0 to 9: 1.0 is 5 steps and index 4,
    // while 0.0 is raised to 1 step and index 0.
    return int(std::clamp<long>(steps, 1, 10)) - 1;
}

float MouseForm::SensitivityOf(int index) { return float(index + 1) * 0.2f; }

MouseForm::MouseForm()
{
    SetEventHandler("OkayClick", [this](Widget* w) { OkayClick(w); });
    SetEventHandler("CancelClick", [this](Widget* w) { CancelClick(w); });
    SetEventHandler("DefaultClick", [this](Widget* w) { DefaultClick(w); });
    Load(FormFile);
    m_x = FindBox(*this, "XBox");
    m_y = FindBox(*this, "YBox");
    m_invert = FindBox(*this, "InvertBox");
    m_steer = FindBox(*this, "SteerBox");
    if (m_x) m_x->SetNumberRange(1, 11);
    if (m_y) m_y->SetNumberRange(1, 11);
    if (m_invert) m_invert->AddPair("Yes", "No");
    if (m_steer) m_steer->AddPair("Yes", "No");

    InputManager* input = InputManager::Instance();
    if (!input) return;
    float x = 1.0f, y = 1.0f;
    input->GetMouseSensitivity(x, y);
    if (m_x) m_x->SetIndex(IndexOf(x));
    if (m_y) m_y->SetIndex(IndexOf(y));
    // IndexOf drops the sign, so a negative vertical value has to be shown here as the inversion.
    if (m_invert) m_invert->SetIndex(y < 0.0f ? 1 : 0);
    if (m_steer) m_steer->SetIndex(input->GetMouseSteering() ? 1 : 0);
}

void MouseForm::OkayClick(Widget* w)
{
    if (InputManager* input = InputManager::Instance()) {
        const float x = m_x ? SensitivityOf(m_x->GetIndex()) : 1.0f;
        float y = m_y ? SensitivityOf(m_y->GetIndex()) : 1.0f;
        if (Yes(m_invert)) y = -y;
        input->SetMouseSensitivity(x, y);
        input->SetMouseSteering(Yes(m_steer) ? 1 : 0);
        input->SaveBinds();
    }
    CloseWindowClick(w);
}

void MouseForm::CancelClick(Widget* w) { CloseWindowClick(w); }

void MouseForm::DefaultClick(Widget*)
{
    // Index 4 is the fifth step, 5 * 0.2 = 1.0.
    if (m_x) m_x->SetIndex(4);
    if (m_y) m_y->SetIndex(4);
    if (m_invert) m_invert->SetIndex(0);
    if (m_steer) m_steer->SetIndex(0);
}

}  // namespace gui
