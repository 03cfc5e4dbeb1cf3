#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/Texture.h"

namespace platform::gfx {
class Device;
}

// One cached texture: the device texture (null while the device is being recreated or when
// loading failed), how it was asked for and how many users hold it.
struct TextureEntry {
    std::unique_ptr<platform::gfx::Texture> texture;
    int type = 0;       // 0 two-dimensional, 1 cube, 2 volume
    int mipLevels = 0;  // as asked; 0 a full chain
    int refCount = 0;
};

// Every texture of the game, loaded once per file name from "data\Textures\" and counted. The
// entries outlive a device recreation: their textures are released with the old device and
// loaded again on the new one, so the handles that point at them stay valid.
class TextureManager {
public:
    static constexpr size_t kMaxNameLength = 241;

    TextureManager() = default;
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The entry of that name with one more reference; the first request loads the file, and a file
    // that cannot be loaded gives null and caches nothing. The type and levels of later requests
    // are not compared.
    TextureEntry* GetTexture(std::string_view name, platform::gfx::Device* device, int type, int mipLevels);
    // "data\Textures\" + name as a texture of the type; null for a missing or undecodable file, an
    // unknown type, a name that is too long or one that would leave the textures folder.
    static std::unique_ptr<platform::gfx::Texture> LoadTextureFile(platform::gfx::Device* device,
                                                                   std::string_view name, int type, int mipLevels);

    // One reference fewer; at 0 the texture is freed and the entry removed. A null entry is ignored.
    void ReleaseTexture(TextureEntry* entry);
    // Frees every texture; entries and counts stay.
    void ReleaseAll();
    // Loads the texture of every entry that has none (those freed by ReleaseAll) on the device.
    void ReloadAll(platform::gfx::Device* device);

    size_t Count() const { return m_entries.size(); }
    const TextureEntry* Find(std::string_view name) const;

private:
    std::map<std::string, TextureEntry, std::less<>> m_entries;
};
