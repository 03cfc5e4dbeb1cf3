#include "ui/Label.h"

#include "app/Application.h"
#include "render/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"

namespace gui {

Label::Label()
{
    m_active = false;
}

Label::~Label() = default;

void Label::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device || !DefaultFont) return;
    // A label with a rectangle keeps its text inside it; one placed by its corner alone (an empty
    // rectangle) draws its whole line from there.
    const bool bounded = m_right > m_left && m_bottom > m_top;
    if (bounded) {
        ClipRect clip(device, float(m_left), float(m_top), float(m_right), float(m_bottom));
        DefaultFont->DrawTextAligned(float(m_left), float(m_top), m_color, m_text.c_str(), 0);
    } else {
        DefaultFont->DrawTextAligned(float(m_left), float(m_top), m_color, m_text.c_str(), 0);
    }
}

}  // namespace gui
