#include "render/TextureManager.h"

#include "app/Log.h"
#include "platform/Files.h"
#include "platform/gfx/TextureLoader.h"

namespace {

// Texture names come from model and level files too: keep them inside the textures folder.
bool StaysInTexturesFolder(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

TextureManager::~TextureManager() = default;

TextureEntry* TextureManager::GetTexture(std::string_view name, platform::gfx::Device* device, int type, int mipLevels)
{
    auto it = m_entries.find(name);
    if (it != m_entries.end()) {
        ++it->second.refCount;
        return &it->second;
    }
    auto texture = LoadTextureFile(device, name, type, mipLevels);
    if (!texture) return nullptr;
    TextureEntry& entry = m_entries[std::string(name)];
    entry.texture = std::move(texture);
    entry.type = type;
    entry.mipLevels = mipLevels;
    entry.refCount = 1;
    return &entry;
}

std::unique_ptr<platform::gfx::Texture> TextureManager::LoadTextureFile(platform::gfx::Device* device,
                                                                        std::string_view name, int type, int mipLevels)
{
    if (!device || name.size() > kMaxNameLength || !StaysInTexturesFolder(name)) return nullptr;
    if (type < 0 || type > 2) return nullptr;
    const std::string path = "data\\Textures\\" + std::string(name);
    std::string error;
    auto texture = platform::gfx::LoadTextureFile(*device, path, platform::gfx::TextureType(type), mipLevels, &error);
    // A missing file is for the caller to report; a file that is there but refused says why.
    if (!texture && platform::FileExists(path)) qlog::Line("TextureManager: " + error);
    return texture;
}

void TextureManager::ReleaseTexture(TextureEntry* entry)
{
    if (!entry) return;
    --entry->refCount;
    if (entry->refCount > 0) return;
    // The entry itself is looked up: its texture may be null (released, or a failed reload), which
    // would match the wrong entry.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (&it->second == entry) {
            m_entries.erase(it);
            return;
        }
    }
    qlog::Line("WARNING: ReleaseTexture called on unknown resource.");
}

void TextureManager::ReleaseAll()
{
    for (auto& [name, entry] : m_entries) entry.texture.reset();
}

void TextureManager::ReloadAll(platform::gfx::Device* device)
{
    // Entries loaded since the release already hold a texture of the new device.
    for (auto& [name, entry] : m_entries)
        if (!entry.texture) entry.texture = LoadTextureFile(device, name, entry.type, entry.mipLevels);
}

const TextureEntry* TextureManager::Find(std::string_view name) const
{
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}
