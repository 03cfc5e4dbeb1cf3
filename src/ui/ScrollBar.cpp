/*
 * Turns a range, a position and a bar height into a thumb, and pointer positions back into a
 * position. Step keys, dragging, SetRange and Configure all go through SetPosition, which clamps
 * to the range and then runs the OnChange handler. The thumb's place is not stored: Draw works it
 * out afresh from the current values, and MouseMove uses the same geometry in reverse through
 * PositionAt. The constructor creates the step keys, and Layout must run after the rectangle
 * changes to put them at the ends.
 */
#include "ui/ScrollBar.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Button.h"
#include "ui/Units.h"

namespace gui {

namespace {
constexpr uint32_t kTrackColor = 0xa0d0d0d0;
constexpr uint32_t kThumbColor = 0xffd6d3ce;
}  // namespace

ScrollBar::ScrollBar()
{
    CreateButtons();
}

ScrollBar::~ScrollBar()
{
    // The step keys are children of this form and go with it.
    m_up = nullptr;
    m_down = nullptr;
}

void ScrollBar::CreateButtons()
{
    auto up = std::make_unique<Button>();
    auto down = std::make_unique<Button>();
    up->LoadImage("scroll_up.bmp", 1);
    down->LoadImage("scroll_down.bmp", 1);
    // The user value is the signed step that OnStepButton adds, so one handler serves both keys.
    up->SetUserValue(-1);
    down->SetUserValue(+1);
    up->SetOnClick([this](Widget* w) { OnStepButton(w); });
    down->SetOnClick([this](Widget* w) { OnStepButton(w); });
    // The plain pointers are taken before the moves below, which leave up and down null.
    m_up = up.get();
    m_down = down.get();
    AddChild(std::move(up));
    AddChild(std::move(down));
}

void ScrollBar::OnStepButton(Widget* button)
{
    // UnitSum stops at the 32-bit limits, so a step from INT32_MAX cannot wrap to a negative
    // position before the clamp.
    SetPosition(UnitSum(m_position, button->GetUserValue()));
}

void ScrollBar::SetRange(int32_t minimum, int32_t maximum)
{
    m_min = minimum;
    // A maximum below the minimum is raised to it, because std::clamp in SetPosition needs ordered
    // bounds. The range (5, 2) becomes 5 to 5.
    m_max = std::max(minimum, maximum);
    SetPosition(m_position);
}

// The handler runs even when the clamped value equals the old one, so a handler that sets this
// bar's position again needs a condition to end the recursion.
void ScrollBar::SetPosition(int32_t value)
{
    m_position = std::clamp(value, m_min, m_max);
    Changed();
}

void ScrollBar::Changed()
{
    if (m_onChange) m_onChange(this);
}

void ScrollBar::Configure(const PropertyMap& properties)
{
    const int32_t minimum = GetPropertyInt(properties, "Min", 0);
    const int32_t maximum = GetPropertyInt(properties, "Max", 1);
    const int32_t position = GetPropertyInt(properties, "Position", 0);
    const std::string onChange = GetProperty(properties, "OnChange", "");
    if (m_parent && !onChange.empty()) m_parent->BindClickHandler(onChange, m_onChange, "OnChange of \"" + m_name + "\"");
    // The range goes first so that the position is clamped against the new limits. With OnChange
    // already bound, the handler runs once for each of these two calls.
    SetRange(minimum, maximum);
    SetPosition(position);
    // The base call comes last and ends in Layout, which places the step keys in the new Bounds.
    Widget::Configure(properties);
}

void ScrollBar::Layout()
{
    if (m_up) m_up->SetBounds(m_left, m_right, m_top, UnitSum(m_top, kButtonSize));
    if (m_down) m_down->SetBounds(m_left, m_right, UnitDifference(m_bottom, kButtonSize), m_bottom);
    Widget::Layout();
}

ScrollBar::Thumb ScrollBar::ComputeThumb(int32_t height, int32_t minimum, int32_t maximum, int32_t position)
{
    Thumb t;
    // 64-bit throughout: a range from a form file may span the whole 32-bit scale.
    const int64_t track = int64_t(height) - 2 * kButtonSize;
    if (track <= 0) {
        t.offset = kButtonSize;
        return t;
    }
    const int64_t range = std::max<int64_t>(0, int64_t(maximum) - minimum);
    // The thumb gives up four units per step until it reaches its minimum. A height of 100 leaves
    // a track of 68: a range of 10 gives size 28 and travel 40, while a range of 100 gives size 8
    // and travel 60.
    const int64_t size = std::min(track, std::max<int64_t>(kMinThumbSize, track - kStepUnits * range));
    const int64_t travel = track - size;
    const int64_t step = std::clamp<int64_t>(int64_t(position) - minimum, 0, range);
    t.size = int32_t(size);
    t.travel = int32_t(travel);
    // An empty range would divide by zero, so its thumb stays at the top of the track. With travel
    // 60 and step 50 of 100, the offset is 16 + 30 = 46.
    t.offset = kButtonSize + int32_t(range > 0 ? travel * step / range : 0);
    return t;
}

int32_t ScrollBar::PositionAt(int32_t height, int32_t minimum, int32_t maximum, int32_t offset)
{
    // Only the travel is used here, and it does not depend on the position, so the minimum serves
    // as a placeholder.
    const Thumb t = ComputeThumb(height, minimum, maximum, minimum);
    const int64_t range = std::max<int64_t>(0, int64_t(maximum) - minimum);
    if (t.travel <= 0 || range == 0) return minimum;
    // Truncating toward zero, as the thumb's top follows the pointer; the caller clamps.
    const int64_t along = int64_t(offset) - kButtonSize;
    // This inverts the offset formula: height 100, range 0 to 100 and offset 46 give 30 * 100 / 60
    // = 50. A pointer above the track gives a value below the minimum.
    const int64_t p = int64_t(minimum) + along * range / t.travel;
    return int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

void ScrollBar::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    device->SetFVF(QuadVertexFormat());
    device->SetTexture(0, nullptr);
    DrawQuad(float(m_left), float(m_right), float(m_top), float(m_bottom), kTrackColor);
    const Thumb t = ComputeThumb(UnitDifference(m_bottom, m_top), m_min, m_max, m_position);
    // Kept for GetThumbSize, which therefore reports the size as of the last draw.
    m_thumbSize = t.size;
    if (t.size > 0) {
        const float top = float(m_top) + float(t.offset);
        DrawQuad(float(m_left), float(m_right), top, top + float(t.size), kThumbColor);
    }
    if (m_up) m_up->Draw();
    if (m_down) m_down->Draw();
}

void ScrollBar::MouseDown(MouseButton button, int x, int y)
{
    Form::MouseDown(button, x, y);
    // The form sees the press first; a drag starts only if nothing is captured afterwards. The
    // MouseMove call then brings the thumb's top to the pointer without waiting for a movement.
    if (button == MouseButton::Left && !GetCaptured()) {
        m_dragging = true;
        MouseMove(x, y);
    }
}

void ScrollBar::MouseUp(MouseButton button, int x, int y)
{
    Form::MouseUp(button, x, y);
    if (button == MouseButton::Left) m_dragging = false;
}

void ScrollBar::MouseMove(int x, int y)
{
    Form::MouseMove(x, y);
    if (m_dragging)
        SetPosition(PositionAt(UnitDifference(m_bottom, m_top), m_min, m_max, UnitDifference(y, m_top)));
}

void ScrollBar::KeyDown(uint8_t, uint8_t) {}

void ScrollBar::KeyUp(uint8_t scanCode, uint8_t flags)
{
    Form::KeyUp(scanCode, flags);
}

}  // namespace gui
