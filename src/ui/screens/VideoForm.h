#pragma once

#include <string>
#include <vector>

#include "ui/Form.h"

namespace gui {

class ScrollBox;

// The display: its size (among those the display offers), full screen and shadows. OK makes the
// device again with them and saves them; when the device cannot be made so, the game goes on in
// the mode it had, the screen stays open and says so.
class VideoForm : public Form {
public:
    static constexpr const char* FormFile = "data/forms/video.form";

    struct Mode {
        int width = 0;
        int height = 0;
    };

    VideoForm();
    ~VideoForm() override = default;

    // The sizes offered: those of the display no smaller than 640 by 480, with 640 by 480
    // itself and the size in use, each once, smallest first.
    static std::vector<Mode> OfferedModes(const std::vector<Mode>& display, Mode current);
    // A box value holds the height in its upper 16 bits and the width in its lower 16.
    static int ValueOf(Mode mode) { return mode.height * 65536 + mode.width; }
    static Mode ModeOf(int value) { return Mode{value & 0xffff, (value >> 16) & 0xffff}; }

private:
    void OkayClick(Widget* w);
    void CancelClick(Widget* w);
    void DefaultClick(Widget* w);
    // The boxes show the device's settings in force.
    void ShowCurrent();

    ScrollBox* m_resolution = nullptr;
    ScrollBox* m_fullscreen = nullptr;
    ScrollBox* m_shadows = nullptr;
    Widget* m_status = nullptr;
};

}  // namespace gui
