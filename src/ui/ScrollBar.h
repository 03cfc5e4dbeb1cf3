#pragma once

#include <cstdint>

#include "ui/Form.h"

namespace gui {

class Button;

// A vertical bar with a step key at each end and a thumb that can be dragged: an integer position
// between a minimum and a maximum. It is a form whose two children are the step keys.
class ScrollBar : public Form {
public:
    static constexpr int32_t kButtonSize = 16;
    static constexpr int32_t kStepUnits = 4;     // thumb travel per step while the range fits
    static constexpr int32_t kMinThumbSize = 8;  // the thumb never shrinks below this

    // Where the thumb lies, in interface units from the bar's top edge.
    struct Thumb {
        int32_t offset = 0;  // from the bar's top to the thumb's top
        int32_t size = 0;    // 0 when the bar is too short to have a track
        int32_t travel = 0;  // how far the thumb's top can move
    };

    ScrollBar();
    ~ScrollBar() override;

    void Draw() override;
    void Configure(const PropertyMap& properties) override;
    void MouseDown(MouseButton button, int x, int y) override;
    void MouseUp(MouseButton button, int x, int y) override;
    void MouseMove(int x, int y) override;
    void KeyDown(uint8_t scanCode, uint8_t flags) override;
    void KeyUp(uint8_t scanCode, uint8_t flags) override;
    void Layout() override;

    void SetRange(int32_t minimum, int32_t maximum);
    void SetPosition(int32_t value);
    // The OnChange handler, after every SetPosition.
    void Changed();

    int32_t GetMin() const { return m_min; }
    int32_t GetMax() const { return m_max; }
    int32_t GetPosition() const { return m_position; }
    int32_t GetThumbSize() const { return m_thumbSize; }
    bool IsDragging() const { return m_dragging; }
    Button* GetUpButton() const { return m_up; }
    Button* GetDownButton() const { return m_down; }
    ClickHandler& OnChange() { return m_onChange; }

    // Four units per step while the range fits the track; a range too long for that keeps a
    // thumb of the minimum size and spreads the positions over the track.
    static Thumb ComputeThumb(int32_t height, int32_t minimum, int32_t maximum, int32_t position);
    // The position whose thumb top lies under the pointer (offset from the bar's top edge).
    static int32_t PositionAt(int32_t height, int32_t minimum, int32_t maximum, int32_t offset);

private:
    void CreateButtons();
    void OnStepButton(Widget* button);

    ClickHandler m_onChange;
    int32_t m_min = 0;
    int32_t m_max = 0;
    int32_t m_position = 0;
    int32_t m_thumbSize = 0;
    bool m_dragging = false;
    Button* m_up = nullptr;    // owned as children of this form
    Button* m_down = nullptr;
};

}  // namespace gui
