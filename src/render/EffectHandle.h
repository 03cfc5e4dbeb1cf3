#pragma once

#include <string_view>

namespace platform::gfx {
class Effect;
}

// A reference to a named effect of the shading manager. It does not own the effect and is valid
// until the effects are released at a device recreation; holders load it again afterwards.
class EffectHandle {
public:
    EffectHandle() = default;

    // Finds the effect of that name; false (and the handle unchanged) when there is none.
    bool Load(std::string_view name);
    void Release() { m_effect = nullptr; }

    platform::gfx::Effect* Get() const { return m_effect; }
    platform::gfx::Effect* operator->() const { return m_effect; }
    bool IsEmpty() const { return m_effect == nullptr; }
    explicit operator bool() const { return m_effect != nullptr; }
    void Set(platform::gfx::Effect* effect) { m_effect = effect; }

private:
    platform::gfx::Effect* m_effect = nullptr;
};
