#pragma once

#include <string_view>

#include "render/ResourceHandle.h"

namespace platform::gfx {
class Texture;
}
struct TextureEntry;

// A counted reference to a texture of the graphics device's cache. It stays valid across a device
// recreation; Get then returns the reloaded texture.
class TextureHandle : public ResourceHandle {
public:
    TextureHandle() = default;
    // Loads a 2D texture with a full mip chain.
    explicit TextureHandle(std::string_view name);
    ~TextureHandle() override;

    // Takes a reference to the cached texture of that name (type 0 2D, 1 cube, 2 volume; levels 0
    // a full chain). A reference held before is given back first. True when the texture exists.
    bool Load(std::string_view name, int mipLevels = 0, int type = 0);
    void Release() override;
    platform::gfx::Texture* Get() const;
    bool IsEmpty() const { return m_entry == nullptr; }
    TextureEntry* Entry() const { return m_entry; }

private:
    TextureEntry* m_entry = nullptr;
};
