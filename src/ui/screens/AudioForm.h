#pragma once

#include "ui/Form.h"

namespace gui {

class ScrollBox;

// The four volumes (music, vehicle, effects, ambient) as steps 0 to 10. A change is heard at
// once, with a short sample of its kind; OK saves the volumes, Cancel puts back the ones the
// screen opened with.
class AudioForm : public Form {
public:
    static constexpr const char* FormFile = "data/forms/audio.form";

    AudioForm();
    ~AudioForm() override = default;

    // A step's volume (10 gives 255, 4 gives 102) and the step that shows a volume (rounded up:
    // 255 gives 10, 128 gives 6, 32 gives 2).
    static int VolumeOf(int index);
    static int IndexOf(int volume);

private:
    void OkayClick(Widget* w);
    void CancelClick(Widget* w);
    void DefaultClick(Widget* w);
    void OnChangeMusic(Widget* w);
    void OnChangeVehicle(Widget* w);
    void OnChangeEffects(Widget* w);
    void OnChangeAmbient(Widget* w);
    int VolumeIn(ScrollBox* box) const;

    ScrollBox* m_music = nullptr;
    ScrollBox* m_vehicle = nullptr;
    ScrollBox* m_effects = nullptr;
    ScrollBox* m_ambient = nullptr;
    int m_oldMusic = 0;
    int m_oldVehicle = 0;
    int m_oldEffects = 0;
    int m_oldAmbient = 0;
};

}  // namespace gui
