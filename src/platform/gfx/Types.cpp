/*
 * Works out vertex layouts from format flags, counts the vertices of primitives, and converts
 * colours, float bits and pixel sizes. The functions are pure and keep no state.
 */
#include "platform/gfx/Types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::gfx {

// Walks the elements in memory order with a running offset, which ends as the stride. For 0x142
// (position, diffuse, one texture set) it gives position 0, diffuse 12, texture coordinates 16 and
// stride 24.
VertexLayout LayoutOf(uint32_t fvf)
{
    VertexLayout l;
    uint32_t offset = 0;
    // The position field is compared whole, because kFvfXyzw contains the bit of kFvfXyz.
    switch (fvf & kFvfPositionMask) {
    case kFvfXyz:
        l.position = 0;
        l.positionComponents = 3;
        offset = 12;
        break;
    case kFvfXyzRhw:
        l.position = 0;
        l.positionComponents = 4;
        l.rhw = true;
        offset = 16;
        break;
    case kFvfXyzw:
        l.position = 0;
        l.positionComponents = 4;
        offset = 16;
        break;
    default:
        return VertexLayout{};
    }
    if (fvf & kFvfNormal) {
        l.normal = int(offset);
        offset += 12;
    }
    if (fvf & kFvfPSize) {
        l.pointSize = int(offset);
        offset += 4;
    }
    if (fvf & kFvfDiffuse) {
        l.diffuse = int(offset);
        offset += 4;
    }
    if (fvf & kFvfSpecular) {
        l.specular = int(offset);
        offset += 4;
    }
    // The four-bit count can say up to 15, but the layout's arrays hold 8.
    l.texCoordSets = std::min<int>(int((fvf & kFvfTexCountMask) >> kFvfTexCountShift), kMaxTexCoordSets);
    for (int i = 0; i < l.texCoordSets; ++i) {
        // Indexed by size code: code 1 in bits 18 and 19 gives set 1 three floats, 12 bytes.
        static constexpr int kComponents[4] = {2, 3, 4, 1};
        const int n = kComponents[(fvf >> (i * 2 + 16)) & 3];
        l.texCoord[i] = int(offset);
        l.texCoordComponents[i] = n;
        offset += uint32_t(n) * 4;
    }
    l.stride = offset;
    return l;
}

uint32_t FvfStride(uint32_t fvf)
{
    return LayoutOf(fvf).stride;
}

uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count)
{
    // Without this, strips and fans of no primitives would still ask for 1 or 2 vertices. Ten
    // triangles take 30 as a list and 12 as a strip.
    if (count == 0) return 0;
    switch (type) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count * 2;
    case PrimitiveType::LineStrip: return count + 1;
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count + 2;
    }
    return 0;
}

ColorValue ColorFromArgb(uint32_t argb)
{
    return ColorValue{float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                      float(argb & 0xFF) / 255.0f, float((argb >> 24) & 0xFF) / 255.0f};
}

uint32_t ArgbFromColor(const ColorValue& c)
{
    auto byte = [](float v) {
        // Written as a negation so that NaN also becomes 0.
        if (!(v > 0.0f)) return 0u;
        if (v >= 1.0f) return 255u;
        // Rounds to nearest: 0.5 becomes 128. A byte split by ColorFromArgb comes back unchanged.
        return uint32_t(v * 255.0f + 0.5f);
    };
    return Argb(byte(c.a), byte(c.r), byte(c.g), byte(c.b));
}

// Copies the bits without converting the number, so 1.0f gives 0x3F800000. memcpy avoids the
// undefined behaviour of a pointer cast.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// X8R8G8B8 takes 4 bytes although its top byte carries no alpha. Texture sizes its level buffers
// and pitch with this.
uint32_t BytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8: return 4;
    case PixelFormat::A4R4G4B4:
    case PixelFormat::R5G6B5:
    case PixelFormat::A1R5G5B5: return 2;
    case PixelFormat::Unknown: break;
    }
    return 0;
}

}  // namespace platform::gfx
