#include "ui/Button.h"

#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Form.h"

namespace gui {

Button::~Button() = default;

bool Button::LoadImage(const std::string& name, int mipLevels)
{
    if (name.empty()) {
        m_image.Release();
        return false;
    }
    return m_image.Load(name, mipLevels, 0);
}

void Button::Configure(const PropertyMap& properties)
{
    LoadImage(GetProperty(properties, "Image", ""), 0);
    Widget::Configure(properties);
}

void Button::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    using platform::gfx::TextureStageState;
    device->SetFVF(QuadVertexFormat());
    device->SetTexture(0, m_image.Get());
    // The focused button shows as a white shape of its picture's outline.
    const bool focused = HasFocus();
    if (focused) device->SetTextureStageState(0, TextureStageState::ColorOp, platform::gfx::kTopAdd);
    DrawQuad(float(m_left), float(m_right), float(m_top), float(m_bottom), 0xffffffff);
    if (focused) device->SetTextureStageState(0, TextureStageState::ColorOp, platform::gfx::kTopModulate);
}

void Button::KeyDown(uint8_t scanCode, uint8_t)
{
    // Return and Space press the button; no other key reaches its handlers.
    if (scanCode == kKeyReturn || scanCode == kKeySpace) Click();
}

void Button::Click()
{
    Widget::Click();
}

}  // namespace gui
