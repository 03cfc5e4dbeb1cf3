/*
 * Implements a text field that edits only at its end, filters typed characters through a mask and
 * a length limit, and draws itself with a blinking caret. Keys come in through KeyDown, which
 * changes m_text and then calls Changed to raise the handler bound in Configure. Draw also drives
 * the blink: there is no separate tick, and the static caret state is advanced while a focused
 * field paints its background.
 */
#include "ui/Edit.h"

#include "app/Application.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "render/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Form.h"

namespace gui {

namespace {

// Without a timer each call gives 0, so no time seems to pass between two calls.
double RealNow()
{
    Timer* timer = Timer::Instance();
    return timer ? timer->RealTime() : 0.0;
}

}  // namespace

bool MatchesMask(char c, const std::string& mask)
{
    if (mask.empty()) return true;
    size_t i = 0;
    bool negate = false;
    if (mask[0] == '^') {
        negate = true;
        i = 1;
    }
    bool listed = false;
    // Signed comparison puts bytes from 128 up below the ASCII ones: 0xE9 counts as -23.
    const signed char sc = static_cast<signed char>(c);
    while (i < mask.size()) {
        const signed char first = static_cast<signed char>(mask[i]);
        // A range needs a character after the dash, so in "a-" both count as single items, while
        // "a-c-e" lists a to c and then c to e.
        if (i + 2 < mask.size() && mask[i + 1] == '-') {
            const signed char last = static_cast<signed char>(mask[i + 2]);
            if (sc >= first && sc <= last) listed = true;
            // The range's end is read again as the start of the next item.
            i += 2;
        } else {
            if (sc == first) listed = true;
            i += 1;
        }
    }
    return negate ? !listed : listed;
}

Edit::~Edit() = default;

void Edit::AdvanceCaret(double now)
{
    // At most one flip a call, timed from now: a call 1000 ms after the last toggle flips once,
    // and the next flip needs more than 400 ms again.
    if (now - s_caretToggleTime > kCaretPhaseMs) {
        s_caretVisible = !s_caretVisible;
        s_caretToggleTime = now;
    }
}

void Edit::SetText(const std::string& text)
{
    // A limit of -1 becomes 4294967295 here, so the text's own size wins. The mask is not applied
    // to text set by code.
    m_text = text.substr(0, std::min(text.size(), LimitCount()));
    Changed();
}

void Edit::Changed()
{
    if (m_onChange) m_onChange(this);
}

void Edit::Configure(const PropertyMap& properties)
{
    m_background = uint32_t(GetPropertyInt(properties, "Color", int32_t(kDefaultBackground)));
    m_mask = GetProperty(properties, "Mask", "");
    m_limit = GetPropertyInt(properties, "Limit", -1);
    m_drawBackground = GetPropertyBool(properties, "DrawBackground", true);
    const std::string onChange = GetProperty(properties, "OnChange", "");
    // Binding needs the parent, so the field must already be in its form when it is configured.
    if (m_parent && !onChange.empty()) m_parent->BindClickHandler(onChange, m_onChange, "OnChange of \"" + m_name + "\"");
    Widget::Configure(properties);
}

void Edit::KeyDown(uint8_t scanCode, uint8_t flags)
{
    if (scanCode == kKeyBackspace) {
        if (!m_text.empty()) {
            m_text.pop_back();
            Changed();
        }
    } else {
        // A full field drops the key altogether, its OnKeyDown included.
        if (m_text.size() >= LimitCount()) return;
        InputManager* input = InputManager::Instance();
        // 255 lies outside the accepted 1 to 127, so without an input manager nothing is inserted,
        // yet the base class still gets the key.
        const unsigned char c = input ? input->CharFromKey(scanCode, flags) : 255;
        if (c >= 1 && c <= 127 && MatchesMask(char(c), m_mask)) {
            m_text.push_back(char(c));
            Changed();
        }
    }
    Widget::KeyDown(scanCode, flags);
}

void Edit::Enter()
{
    // Restarting the phase shows the caret at once when the field gains focus through Enter.
    ResetCaret(RealNow());
    Widget::Enter();
}

void Edit::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    const float left = float(m_left), right = float(m_right), top = float(m_top), bottom = float(m_bottom);
    const bool focused = HasFocus();
    if (m_drawBackground) {
        device->SetFVF(QuadVertexFormat());
        device->SetTexture(0, nullptr);
        if (focused) {
            // This black quad is 2 units larger on each side; the background drawn over it
            // afterwards leaves only a frame.
            DrawQuad(left - 2.0f, right + 2.0f, top - 2.0f, bottom + 2.0f, 0xff000000);
            AdvanceCaret(RealNow());
        }
        DrawQuad(left, right, top, bottom, m_background);
    }
    if (!DefaultFont) return;
    // A text longer than the field is cut at its edges rather than drawn over its neighbours.
    ClipRect clip(device, left, top, right, bottom);
    DefaultFont->DrawTextAligned(left + 4.0f, top + (bottom - top) * 0.5f, m_color, m_text.c_str(), Font::kCenterY);
    if (s_caretVisible && focused) {
        float w = 0.0f, h = 0.0f;
        DefaultFont->MeasureText(m_text.c_str(), &w, &h);
        device->SetFVF(QuadVertexFormat());
        device->SetTexture(0, nullptr);
        // The text starts at left + 4, so with left 100 and a text 30 wide the caret covers 134 to
        // 136.
        DrawQuad(left + w + 4.0f, left + w + 6.0f, top + 2.0f, bottom - 2.0f, 0xff000000);
    }
}

}  // namespace gui
