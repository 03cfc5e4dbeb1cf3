#include "render/TextureHandle.h"

#include "render/GraphicsDevice.h"
#include "render/TextureManager.h"

TextureHandle::TextureHandle(std::string_view name)
{
    Load(name, 0, 0);
}

TextureHandle::~TextureHandle()
{
    Release();
}

bool TextureHandle::Load(std::string_view name, int mipLevels, int type)
{
    // A held reference would otherwise stay counted for ever (the sky box loads again at every
    // device creation).
    Release();
    GraphicsDevice* gd = GraphicsDevice::Instance();
    if (!gd) return false;
    m_entry = gd->GetTextureManager().GetTexture(name, gd->GetDevice(), type, mipLevels);
    return m_entry != nullptr;
}

void TextureHandle::Release()
{
    if (!m_entry) return;
    if (GraphicsDevice* gd = GraphicsDevice::Instance()) gd->GetTextureManager().ReleaseTexture(m_entry);
    m_entry = nullptr;
}

platform::gfx::Texture* TextureHandle::Get() const
{
    return m_entry ? m_entry->texture.get() : nullptr;
}
