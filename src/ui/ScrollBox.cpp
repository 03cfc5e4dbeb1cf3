/*
 * Keeps a list of entries and a current index, and draws the current entry between two arrows.
 * MouseMove records which half the pointer is over; Draw lights that arrow and Click steps in that
 * direction, so a move has to come before a click for the left half to count. SetIndex and Click
 * both run the OnChange handler, while filling the list does not. GetCurrentItem is the guarded
 * way from index to entry.
 */
#include "ui/ScrollBox.h"

#include "app/Application.h"
#include "render/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Form.h"
#include "ui/Units.h"

namespace gui {

namespace {

constexpr uint32_t kBackgroundColor = 0xa0ffffff;

// One quad with its own texture coordinates across, for the mirrored right arrow.
struct QuadVertex {
    // The member order must match the vertex format that Draw sets, since the device reads the
    // array as raw memory with this struct's size as stride.
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The corners run top left, top right, bottom left, bottom right, the order in which a strip of
// two triangles covers the rectangle. The caller sets vertex format and texture first.
void DrawArrow(platform::gfx::Device* device, float left, float right, float top, float bottom, float uLeft,
               float uRight)
{
    const QuadVertex v[4] = {
        {left, top, 0.0f, 0xffffffff, uLeft, 0.0f},
        {right, top, 0.0f, 0xffffffff, uRight, 0.0f},
        {left, bottom, 0.0f, 0xffffffff, uLeft, 1.0f},
        {right, bottom, 0.0f, 0xffffffff, uRight, 1.0f},
    };
    device->DrawPrimitiveUP(platform::gfx::PrimitiveType::TriangleStrip, 2, v, sizeof(QuadVertex));
}

}  // namespace

ScrollBox::ScrollBox()
{
    m_arrow.Load("scroll0.tga", 0, 0);
    m_arrowLit.Load("scroll1.tga", 0, 0);
}

ScrollBox::~ScrollBox() = default;

void ScrollBox::AddPair(const std::string& textFor1, const std::string& textFor0)
{
    // The entry for 0 goes in first, opposite to the parameter order, so in a list that was empty
    // each index equals its value.
    m_items.push_back({textFor0, 0});
    m_items.push_back({textFor1, 1});
}

void ScrollBox::SetNumberRange(int32_t first, int32_t end)
{
    m_items.clear();
    // The end is excluded: 3 and 6 give "3", "4" and "5". An end at or below first leaves the list
    // empty.
    for (int64_t n = first; n < int64_t(end); ++n) m_items.push_back({std::to_string(n), int32_t(n)});
}

// Out-of-range values are limited, not refused: with three entries, both 7 and -1 select index 2.
// The handler runs even if the index stays the same or the list is empty.
void ScrollBox::SetIndex(int32_t index)
{
    // A negative index reads as a huge unsigned one and lands on the last entry.
    if (m_items.empty()) m_index = 0;
    else m_index = int32_t(std::min<uint32_t>(uint32_t(index), uint32_t(m_items.size() - 1)));
    if (m_onChange) m_onChange(this);
}

const ScrollBoxItem* ScrollBox::GetCurrentItem() const
{
    // The list can be replaced by a shorter one without the index changing, so both bounds are
    // checked here.
    if (m_items.empty() || m_index < 0 || size_t(m_index) >= m_items.size()) return nullptr;
    return &m_items[size_t(m_index)];
}

void ScrollBox::Configure(const PropertyMap& properties)
{
    const std::string onChange = GetProperty(properties, "OnChange", "");
    if (m_parent && !onChange.empty()) m_parent->BindClickHandler(onChange, m_onChange, "OnChange of \"" + m_name + "\"");
    Widget::Configure(properties);
}

void ScrollBox::MouseMove(int x, int)
{
    // The middle itself belongs to the left half: with edges 100 and 200, x = 150 is left and 151
    // is right. The 64-bit arithmetic keeps extreme edges from overflowing.
    m_hovered = int64_t(x) > int64_t(m_left) + (int64_t(m_right) - m_left) / 2 ? kRight : kLeft;
}

void ScrollBox::Exit()
{
    m_hovered = kNone;
    Widget::Exit();
}

void ScrollBox::Click()
{
    const int32_t count = int32_t(m_items.size());
    if (count > 0) {
        // With three entries, left from index 0 goes to 2, and forward from 2 goes to 0. With no
        // side recorded, the click counts as forward.
        if (m_hovered == kLeft) m_index = m_index <= 0 ? count - 1 : m_index - 1;
        else m_index = m_index >= count - 1 ? 0 : m_index + 1;
    } else {
        m_index = 0;
    }
    // OnChange runs before the OnClick handler, and both see the new index.
    if (m_onChange) m_onChange(this);
    Widget::Click();
}

void ScrollBox::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    const float left = float(m_left), right = float(m_right), top = float(m_top), bottom = float(m_bottom);
    device->SetFVF(QuadVertexFormat());
    device->SetTexture(0, nullptr);
    DrawQuad(left, right, top, bottom, kBackgroundColor);
    device->SetTexture(0, (m_hovered == kLeft ? m_arrowLit : m_arrow).Get());
    DrawArrow(device, left, left + float(kArrowWidth), top, bottom, 0.0f, 1.0f);
    device->SetTexture(0, (m_hovered == kRight ? m_arrowLit : m_arrow).Get());
    // The swapped texture coordinates mirror the same image, so one arrow picture serves both
    // ends.
    DrawArrow(device, right - float(kArrowWidth), right, top, bottom, 1.0f, 0.0f);
    const ScrollBoxItem* item = GetCurrentItem();
    // Without a current entry or a font, the box still shows its background and arrows.
    if (item && DefaultFont) {
        ClipRect clip(device, left, top, right, bottom);
        DefaultFont->DrawTextAligned(left + (right - left) * 0.5f, top + (bottom - top) * 0.5f, m_color,
                                     item->text.c_str(), Font::kCenterX | Font::kCenterY);
    }
}

}  // namespace gui
