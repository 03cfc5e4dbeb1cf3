#pragma once

#include <bitset>
#include <cstdint>

#include "math/Matrix4.h"
#include "platform/gfx/Types.h"

// The whole settable state of a device, as plain values, and the mask that says which parts a
// state block holds. Textures are kept by id, so a state that outlives a texture never points at
// freed memory: a vanished id reads as "no texture".
namespace platform::gfx {

struct DeviceState {
    uint32_t rs[kRenderStateCount] = {};
    uint32_t ss[kMaxTextureStages][kSamplerStateCount] = {};
    uint32_t tss[kMaxTextureStages][kTextureStageStateCount] = {};
    uint64_t texture[kMaxTextureStages] = {};
    Matrix4 transform[int(TransformType::Count)];
    uint32_t fvf = 0;
    Viewport viewport;
    Rect scissor;
    Light lights[kMaxLights];
    bool lightEnabled[kMaxLights] = {};
    Material material;

    // The defaults of a new device; the viewport and scissor cover a back buffer of that size.
    static DeviceState Defaults(int width, int height);
};

struct StateMask {
    std::bitset<kRenderStateCount> rs;
    std::bitset<kSamplerStateCount> ss[kMaxTextureStages];
    std::bitset<kTextureStageStateCount> tss[kMaxTextureStages];
    std::bitset<kMaxTextureStages> texture;
    std::bitset<int(TransformType::Count)> transform;
    bool fvf = false;
    bool viewport = false;
    bool scissor = false;
    std::bitset<kMaxLights> light;
    std::bitset<kMaxLights> lightEnabled;
    bool material = false;

    void SetAll();
    bool Any() const;
};

}  // namespace platform::gfx
