/*
 * Shows the display settings and applies them by creating the device again. Each size passes
 * through the scroll box as one packed number, made by ValueOf and taken apart by ModeOf.
 * ShowCurrent fills the boxes from the device's own settings, both at the start and after a
 * refused change. The default button moves only the boxes, and the settings are saved only after
 * the device has accepted them.
 */
#include "ui/screens/VideoForm.h"

#include <algorithm>
#include <cstdio>

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "ui/ScrollBox.h"
#include "ui/screens/MenuForm.h"

namespace gui {

namespace {

constexpr const char* kScreen = "VideoForm";
constexpr VideoForm::Mode kSmallest{640, 480};

ScrollBox* FindBox(const Form& form, const char* name)
{
    return dynamic_cast<ScrollBox*>(RequireControl(form, kScreen, name));
}

// Reads the value of the selected item and not its index; a missing box or an empty selection
// counts as off.
bool On(const ScrollBox* box)
{
    const ScrollBoxItem* item = box ? box->GetCurrentItem() : nullptr;
    return item && item->value == 1;
}

std::string SizeText(VideoForm::Mode mode) { return std::to_string(mode.width) + "x" + std::to_string(mode.height); }

}  // namespace

// With 1920x1080, 800x600 twice and 320x240 from the display and 1024x768 in use, the result is
// 640x480, 800x600, 1024x768, 1920x1080.
std::vector<VideoForm::Mode> VideoForm::OfferedModes(const std::vector<Mode>& display, Mode current)
{
    std::vector<Mode> modes{kSmallest};
    // The upper limit comes from the box value, which has 16 bits for each side: a wider size
    // would spill into the height. Displays often list one size several times, for different
    // refresh rates, hence the test for duplicates.
    auto add = [&modes](Mode m) {
        // The interface is laid out for 640 by 480: nothing smaller can show it.
        if (m.width < kSmallest.width || m.height < kSmallest.height || m.width > 0xffff || m.height > 0xffff) return;
        if (std::none_of(modes.begin(), modes.end(),
                         [&m](const Mode& o) { return o.width == m.width && o.height == m.height; }))
            modes.push_back(m);
    };
    for (const Mode& m : display) add(m);
    // The size in use may be absent from the display's list, as a window's can be. It passes the
    // same limits, so one that is too small is still left out and ShowCurrent then selects index
    // 0.
    add(current);
    std::sort(modes.begin(), modes.end(), [](const Mode& a, const Mode& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    return modes;
}

VideoForm::VideoForm()
{
    SetEventHandler("OkayClick", [this](Widget* w) { OkayClick(w); });
    SetEventHandler("CancelClick", [this](Widget* w) { CancelClick(w); });
    SetEventHandler("DefaultClick", [this](Widget* w) { DefaultClick(w); });
    Load(FormFile);
    m_resolution = FindBox(*this, "Resolution");
    m_fullscreen = FindBox(*this, "Fullscreen");
    m_shadows = FindBox(*this, "Shadows");
    m_status = FindChild("Status");
    if (m_fullscreen) m_fullscreen->AddPair("On", "Off");
    if (m_shadows) m_shadows->AddPair("On", "Off");
    ShowCurrent();
}

void VideoForm::ShowCurrent()
{
    const GraphicsDevice* graphics = GraphicsDevice::Instance();
    const GraphicsSettings settings = graphics ? graphics->GetSettings() : GraphicsSettings{};
    const Mode current{settings.width, settings.height};
    if (m_resolution) {
        std::vector<Mode> display;
        for (const platform::gfx::DisplayMode& m : platform::gfx::GetDisplayModes())
            display.push_back(Mode{m.width, m.height});
        // This runs again after a refused change, and without clearing, the sizes would be listed
        // twice.
        m_resolution->ClearItems();
        int index = 0;
        const std::vector<Mode> offered = OfferedModes(display, current);
        for (size_t i = 0; i < offered.size(); ++i) {
            // 800x600 is stored as 600 * 65536 + 800 = 39322400; the lower 16 bits give back 800
            // and the upper ones 600.
            m_resolution->AddItem(ScrollBoxItem{SizeText(offered[i]), ValueOf(offered[i])});
            if (offered[i].width == current.width && offered[i].height == current.height) index = int(i);
        }
        // The screen opens at the size in use, so OK without a change keeps it.
        m_resolution->SetIndex(index);
    }
    if (m_fullscreen) m_fullscreen->SetIndex(settings.fullscreen ? 1 : 0);
    if (m_shadows) m_shadows->SetIndex(settings.enableshadows ? 1 : 0);
}

void VideoForm::OkayClick(Widget* w)
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    if (!graphics) {
        CloseWindowClick(w);
        return;
    }
    const ScrollBoxItem* size = m_resolution ? m_resolution->GetCurrentItem() : nullptr;
    // With no box or no selected item the size falls back to 640 by 480.
    const Mode mode = size ? ModeOf(size->value) : kSmallest;
    // These settings are filled from the boxes and not copied from the device, so a field that is
    // not set here does not carry over.
    GraphicsSettings settings;
    settings.width = mode.width;
    settings.height = mode.height;
    settings.fullscreen = On(m_fullscreen);
    // Vertical sync has no box: it is on in full screen and off in a window.
    settings.waitvsync = settings.fullscreen;
    settings.texturequality = 0;
    // A missing box leaves the shadows on, whereas a missing full-screen box means a window.
    settings.enableshadows = !m_shadows || On(m_shadows);
    if (!graphics->Create(settings)) {
        // The device came back with the settings it had: nothing is saved and the screen stays.
        const GraphicsSettings& kept = graphics->GetSettings();
        char text[160];
        std::snprintf(text, sizeof text, "%s%s could not be set: still %dx%d%s.", SizeText(mode).c_str(),
                      settings.fullscreen ? " full screen" : "", kept.width, kept.height,
                      kept.fullscreen ? " full screen" : "");
        qlog::Printf("{%s} %s\n", kScreen, text);
        // Puts the boxes back to the settings the device kept, so the refused size is no longer
        // selected when OK is pressed again.
        ShowCurrent();
        if (m_status) m_status->SetText(text);
        return;
    }
    graphics->SaveConfig();
    CloseWindowClick(w);
}

void VideoForm::CancelClick(Widget* w) { CloseWindowClick(w); }

void VideoForm::DefaultClick(Widget*)
{
    // Index 0 is 640 by 480, since the list is sorted by width and then height and holds nothing
    // smaller.
    if (m_resolution) m_resolution->SetIndex(0);
    if (m_shadows) m_shadows->SetIndex(1);
    if (m_fullscreen) m_fullscreen->SetIndex(0);
}

}  // namespace gui
