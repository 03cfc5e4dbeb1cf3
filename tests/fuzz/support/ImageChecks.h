#pragma once

#include "fuzz/support/FuzzSupport.h"
#include "platform/gfx/Image.h"

namespace fuzz {

// A decoded image holds what the texture upload trusts: one surface (six for a cube), every level
// with a positive size and exactly its pixels.
inline void CheckImage(const platform::gfx::Image& image)
{
    FUZZ_CHECK(!image.surfaces.empty());
    if (image.type == platform::gfx::TextureType::Cube) FUZZ_CHECK(image.surfaces.size() == 6);
    for (const auto& surface : image.surfaces) {
        FUZZ_CHECK(surface.size() == image.surfaces[0].size());
        for (const auto& level : surface) {
            FUZZ_CHECK(level.width > 0 && level.height > 0 && level.depth > 0);
            FUZZ_CHECK(level.rgba.size() ==
                       std::size_t(level.width) * std::size_t(level.height) * std::size_t(level.depth) * 4);
        }
    }
}

}  // namespace fuzz
