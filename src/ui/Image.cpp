#include "ui/Image.h"

#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Form.h"

namespace gui {

Image::Image()
{
    m_active = false;
}

Image::~Image() = default;

void Image::SetText(const std::string& text)
{
    // The name is not kept; the handle gives back the picture it held before taking the new one,
    // so naming a picture again never leaves a reference behind.
    if (text.empty()) {
        m_texture.Release();
        return;
    }
    m_texture.Load(text, 1, 0);
}

void Image::Configure(const PropertyMap& properties)
{
    Widget::Configure(properties);
}

void Image::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    device->SetFVF(QuadVertexFormat());
    device->SetTexture(0, m_texture.Get());
    DrawQuad(float(m_left), float(m_right), float(m_top), float(m_bottom), 0xffffffff);
}

}  // namespace gui
