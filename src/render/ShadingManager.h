#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/Effect.h"

class EffectHandle;

namespace platform::gfx {
class Device;
}

// One compiled effect, under the name its list line gave it, with its first valid technique
// selected.
struct EffectEntry {
    std::string name;
    std::unique_ptr<platform::gfx::Effect> effect;
};

// The effects that "data/Effects/effectsconfig.txt" lists, compiled into one pool whose shared
// parameters are common to all of them.
class ShadingManager {
public:
    ShadingManager();
    ~ShadingManager();
    ShadingManager(const ShadingManager&) = delete;
    ShadingManager& operator=(const ShadingManager&) = delete;

    // Compiles every effect the list file names on the graphics device's device (or the given
    // one). False when the path is empty, the file cannot be opened or an effect has no valid
    // technique (which ends the load); effects that do not compile are logged and left out.
    bool Load(std::string_view path);
    bool Load(std::string_view path, platform::gfx::Device* device);
    // Stores the named effect in out; false, leaving out as it was, when there is none.
    bool Find(EffectHandle& out, std::string_view name) const;
    // Releases every effect and forgets them.
    void Release();

    platform::gfx::EffectPool& GetPool() { return *m_pool; }
    size_t Count() const { return m_entries.size(); }

private:
    std::map<std::string, EffectEntry, std::less<>> m_entries;
    std::unique_ptr<platform::gfx::EffectPool> m_pool;
};
