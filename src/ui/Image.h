#pragma once

#include "render/TextureHandle.h"
#include "ui/Widget.h"

namespace gui {

// A picture: the text names its texture, which is loaded and not kept as text.
class Image : public Widget {
public:
    Image();
    ~Image() override;

    void SetText(const std::string& text) override;
    void Draw() override;
    void Configure(const PropertyMap& properties) override;

    const TextureHandle& GetTexture() const { return m_texture; }

private:
    TextureHandle m_texture;
};

}  // namespace gui
