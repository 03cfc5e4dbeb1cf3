#pragma once

#include <cstdint>

#include "render/TextureHandle.h"
#include "ui/Widget.h"

namespace gui {

// A picture that can be clicked: the mouse clicks it through its form, Return and Space click it
// while it has the focus. Its caption is part of the picture; the text is not drawn.
class Button : public Widget {
public:
    static constexpr uint8_t kKeyReturn = 28;
    static constexpr uint8_t kKeySpace = 57;

    Button() = default;
    ~Button() override;

    void Draw() override;
    void Configure(const PropertyMap& properties) override;
    void KeyDown(uint8_t scanCode, uint8_t flags) override;
    void Click() override;

    // The picture (a 2D texture under the textures folder); an empty name or a missing file leaves
    // the button a plain white plate.
    bool LoadImage(const std::string& name, int mipLevels = 0);
    const TextureHandle& GetImage() const { return m_image; }

private:
    TextureHandle m_image;
};

}  // namespace gui
