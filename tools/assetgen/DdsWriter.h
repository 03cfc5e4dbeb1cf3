#pragma once

// Writes uncompressed DDS textures: 32-bit A8R8G8B8 pixels (bytes blue, green, red, alpha), one
// mip level, as a 2D texture or as a cube of six square faces in the order +x, -x, +y, -y, +z,
// -z. Each face is the view from the cube's centre along its axis, rows from the top: the side
// faces have +y at the top, the +y face has -z at the top and the -y face +z.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Image.h"

namespace assetgen {

class DdsWriter {
public:
    static std::vector<std::uint8_t> Encode2D(const Image& image);
    // Empty when the faces are not all square and of one size.
    static std::vector<std::uint8_t> EncodeCube(const std::array<const Image*, 6>& faces);

    static bool Write2D(const std::string& path, const Image& image);
    static bool WriteCube(const std::string& path, const std::array<const Image*, 6>& faces);
};

}  // namespace assetgen
