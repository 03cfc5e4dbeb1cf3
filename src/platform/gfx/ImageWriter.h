#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Writes pictures (screenshots, generated textures) as BMP, PNG, TGA or JPG, chosen by the file's
// extension (without regard to case). Pixels are ARGB words, top row first.
namespace platform::gfx {

bool WriteImageFile(std::string_view path, int width, int height, const std::vector<uint32_t>& argb);

}  // namespace platform::gfx
