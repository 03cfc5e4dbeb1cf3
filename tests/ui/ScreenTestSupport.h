#pragma once

// What the screen tests do to the window stack: look at the top form, open one, press a plate.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "ui/Desktop.h"
#include "ui/Form.h"

namespace uitest {

// The top window when it is an F; null otherwise.
template <typename F>
F* TopForm()
{
    return dynamic_cast<F*>(gui::Desktop::Instance()->GetTopWindow());
}

// A new F pushed on the stack, covering the windows below when covers.
template <typename F, typename... Args>
F& OpenForm(bool covers, Args&&... args)
{
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F& ref = *form;
    gui::Desktop::Instance()->PushWindow(std::move(form), covers);
    return ref;
}

// A plate of the form file clicked, as the mouse or Return clicks it: it must be in the file and
// bound to a handler.
inline void PressControl(gui::Form& form, const char* control)
{
    gui::Widget* w = form.FindChild(control);
    ASSERT_NE(w, nullptr) << control << " in " << form.GetFileName();
    ASSERT_TRUE(w->GetOnClick()) << control << " is bound to nothing";
    w->Click();
}

}  // namespace uitest
