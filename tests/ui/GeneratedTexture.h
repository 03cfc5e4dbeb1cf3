#pragma once

// A texture of the build's generated data, decoded with the game's own decoder; a file that does
// not decode fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/gfx/TextureLoader.h"

namespace uitest {

inline platform::gfx::Image DecodeGeneratedTexture(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(QOR_RUN_DIR) / "data" / "Textures" / name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    platform::gfx::Image image;
    std::string error;
    EXPECT_TRUE(platform::gfx::DecodeImage(bytes.data(), bytes.size(), image, error)) << name << ": " << error;
    return image;
}

}  // namespace uitest
