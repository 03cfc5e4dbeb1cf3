#pragma once

#include <array>
#include <cstdint>

#include "render/TextureHandle.h"

struct MaterialRecord;

// What a model or the level draws a triangle group with: the texture named by the file's material
// record, and the record's carried values, kept as they came (nothing draws with them).
struct Material {
    TextureHandle texture;
    std::array<std::uint32_t, 3> values{};
    std::array<std::array<std::uint8_t, 12>, 3> blocks{};

    Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Loads the texture as a 2D texture with a full mip chain and copies the carried values. A
    // texture that cannot be loaded (or an empty name) leaves the material untextured; the result
    // says whether a texture was found.
    bool LoadFrom(const MaterialRecord& record);
};
