/*
 * Gives the menu screens a shared way to close the top window and to look up a control by name,
 * logging when it is absent.
 */
#include "ui/screens/MenuForm.h"

#include "app/Log.h"
#include "ui/Desktop.h"

namespace gui {

ReturnForm::ReturnForm()
{
    // Nothing is captured: the close acts on the top window, not on this particular form.
    SetEventHandler("ReturnClick", [](Widget* w) { CloseWindowClick(w); });
}

void CloseWindowClick(Widget*)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PopWindow(true, true);
}

Widget* RequireControl(const Form& form, const char* screen, const char* name)
{
    Widget* control = form.FindChild(name);
    if (!control)
        qlog::Printf("{%s} The form \"%s\" has no control \"%s\".\n", screen, form.GetFileName().c_str(), name);
    return control;
}

}  // namespace gui
