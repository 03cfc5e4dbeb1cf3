#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

// A decoded picture in memory: 8-bit red, green, blue, alpha per pixel, the top row first (for a
// volume, slice after slice). Every loader decodes into this, so the device uploads one format.
namespace platform::gfx {

struct ImageLevel {
    int width = 0;
    int height = 0;
    int depth = 1;
    std::vector<uint8_t> rgba;  // width * height * depth * 4 bytes
};

struct Image {
    TextureType type = TextureType::Texture2D;
    // One surface for 2D and volume images, six for a cube (+x, -x, +y, -y, +z, -z); each is a
    // chain of levels, the largest first.
    std::vector<std::vector<ImageLevel>> surfaces;

    int Width() const { return surfaces.empty() || surfaces[0].empty() ? 0 : surfaces[0][0].width; }
    int Height() const { return surfaces.empty() || surfaces[0].empty() ? 0 : surfaces[0][0].height; }
    int Depth() const { return surfaces.empty() || surfaces[0].empty() ? 0 : surfaces[0][0].depth; }
    int Levels() const { return surfaces.empty() ? 0 : int(surfaces[0].size()); }
};

// Levels in a full chain down to 1 by 1 (by 1).
int FullMipCount(int width, int height, int depth = 1);

// The next smaller level: each texel the average of the 2 x 2 (x 2) block above it (a box
// filter); odd sizes fold their last row or column into the block before it.
ImageLevel BoxFilterDown(const ImageLevel& level);

}  // namespace platform::gfx
