/*
 * Opens the settings screens from one menu, through a handler template that makes a new screen on
 * each click and pushes it as a covering window.
 */
#include "ui/screens/OptionsForm.h"

#include "ui/Desktop.h"
#include "ui/screens/AudioForm.h"
#include "ui/screens/ControlsForm.h"
#include "ui/screens/MouseForm.h"
#include "ui/screens/VideoForm.h"
#include "world/PhysicsWorld.h"

namespace gui {

namespace {

template <typename Screen>
void Open(Widget*)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::make_unique<Screen>(), true);
}

}  // namespace

OptionsForm::OptionsForm()
{
    SetEventHandler("ControlsClick", &Open<ControlsForm>);
    SetEventHandler("MouseClick", &Open<MouseForm>);
    SetEventHandler("AudioClick", &Open<AudioForm>);
    SetEventHandler("VideoClick", &Open<VideoForm>);
    Load(FormFile);
    // Follows Load, since the control comes from the form file; a form without it is accepted.
    if (PhysicsWorld::Instance())
        if (Widget* video = FindChild("Video")) RemoveChild(video);
}

}  // namespace gui
