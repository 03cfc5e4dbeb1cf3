/*
 * Counts the levels of a mip chain and makes the next smaller level by averaging the one above it.
 * Both functions halve an extent, drop the remainder and stop at 1, so their sizes agree:
 * repeating BoxFilterDown from the largest level reaches 1 by 1 by 1 after FullMipCount minus one
 * steps.
 */
#include "platform/gfx/Image.h"

#include <algorithm>

namespace platform::gfx {

int FullMipCount(int width, int height, int depth)
{
    int largest = std::max({width, height, depth, 1});
    int levels = 1;
    // 256 by 64 gives 9 levels: 256 halves eight times before it is 1.
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

ImageLevel BoxFilterDown(const ImageLevel& src)
{
    ImageLevel dst;
    dst.width = std::max(1, src.width / 2);
    dst.height = std::max(1, src.height / 2);
    dst.depth = std::max(1, src.depth / 2);
    dst.rgba.assign(size_t(dst.width) * dst.height * dst.depth * 4, 0);
    // Which source texels fall into destination texel i along one axis.
    auto span = [](int i, int srcSize, int dstSize, int& first, int& last) {
        const int scale = srcSize / dstSize;  // 1 or 2
        first = i * scale;
        // The last texel also takes what the division left over: 5 texels into 2 give 0..1 and
        // 2..4.
        last = (i == dstSize - 1) ? srcSize - 1 : first + scale - 1;
    };
    for (int z = 0; z < dst.depth; ++z) {
        int z0, z1;
        span(z, src.depth, dst.depth, z0, z1);
        for (int y = 0; y < dst.height; ++y) {
            int y0, y1;
            span(y, src.height, dst.height, y0, y1);
            for (int x = 0; x < dst.width; ++x) {
                int x0, x1;
                span(x, src.width, dst.width, x0, x1);
                uint32_t sum[4] = {};
                uint32_t n = 0;
                for (int sz = z0; sz <= z1; ++sz)
                    for (int sy = y0; sy <= y1; ++sy)
                        for (int sx = x0; sx <= x1; ++sx) {
                            const uint8_t* p =
                                &src.rgba[((size_t(sz) * src.height + sy) * src.width + sx) * 4];
                            for (int c = 0; c < 4; ++c) sum[c] += p[c];
                            ++n;
                        }
                uint8_t* d = &dst.rgba[((size_t(z) * dst.height + y) * dst.width + x) * 4];
                // Adding half of n rounds to nearest: a sum of 10 over 4 texels gives 12 / 4 = 3.
                for (int c = 0; c < 4; ++c) d[c] = uint8_t((sum[c] + n / 2) / n);
            }
        }
    }
    return dst;
}

}  // namespace platform::gfx
