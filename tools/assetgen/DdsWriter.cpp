/*
 * Builds whole DDS files in memory and hands them to WriteFileBytes. The encoders put one header
 * in front of the pixel data, and the write methods save what the encoders return. A cube differs
 * only in its capability bits and in having six images after the header instead of one.
 */
#include "DdsWriter.h"

#include "FileOutput.h"

#include <cstdio>

namespace assetgen {
namespace {

// Header fields of the format, by their documented values.
constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000;
constexpr std::uint32_t kRgb = 0x40, kAlphaPixels = 0x1;
constexpr std::uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000;
constexpr std::uint32_t kCubeMap = 0x200, kAllFaces = 0xFC00;

void U32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Low byte first, whatever the host's byte order: 124 becomes 7C 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Appends 128 bytes: the four-byte magic and 31 values of four bytes. The order is fixed by the
// format, so height comes before width, and a value added or dropped would shift the pixels.
void Header(std::vector<std::uint8_t>& out, int width, int height, bool cube)
{
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    U32(out, 124);  // header size
    U32(out, kCaps | kHeight | kWidth | kPitch | kPixelFormat);
    U32(out, static_cast<std::uint32_t>(height));
    U32(out, static_cast<std::uint32_t>(width));
    U32(out, static_cast<std::uint32_t>(width) * 4);  // pitch
    U32(out, 0);  // depth
    U32(out, 0);  // mip levels: the one image
    for (int i = 0; i < 11; ++i)
        U32(out, 0);
    // Pixel format.
    U32(out, 32);
    U32(out, kRgb | kAlphaPixels);
    U32(out, 0);  // no four-character code
    U32(out, 32);
    U32(out, 0x00FF0000u);
    U32(out, 0x0000FF00u);
    U32(out, 0x000000FFu);
    U32(out, 0xFF000000u);
    U32(out, kCapsTexture | (cube ? kCapsComplex : 0));
    U32(out, cube ? kCubeMap | kAllFaces : 0);
    U32(out, 0);
    U32(out, 0);
    U32(out, 0);
}

// Swaps red and blue to match the header's masks, which are read as little-endian values: 10, 20,
// 30, 255 is stored as 30, 20, 10, 255.
void Pixels(std::vector<std::uint8_t>& out, const Image& image)
{
    const auto& rgba = image.Rgba();
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
}

}  // namespace

std::vector<std::uint8_t> DdsWriter::Encode2D(const Image& image)
{
    std::vector<std::uint8_t> out;
    Header(out, image.Width(), image.Height(), false);
    Pixels(out, image);
    return out;
}

std::vector<std::uint8_t> DdsWriter::EncodeCube(const std::array<const Image*, 6>& faces)
{
    const int size = faces[0]->Width();
    // The header holds a single size and the faces follow without separators, so one odd face
    // would displace those after it. All six pointers must be valid.
    for (const Image* face : faces) {
        if (face->Width() != size || face->Height() != size)
            return {};
    }
    std::vector<std::uint8_t> out;
    Header(out, size, size, true);
    for (const Image* face : faces)
        Pixels(out, *face);
    return out;
}

bool DdsWriter::Write2D(const std::string& path, const Image& image)
{
    return WriteFileBytes(path, Encode2D(image));
}

bool DdsWriter::WriteCube(const std::string& path, const std::array<const Image*, 6>& faces)
{
    const auto bytes = EncodeCube(faces);
    // Empty can only mean mismatched faces, since a successful encoding has at least its header.
    if (bytes.empty()) {
        std::fprintf(stderr, "assetgen: the faces of %s differ in size\n", path.c_str());
        return false;
    }
    return WriteFileBytes(path, bytes);
}

}  // namespace assetgen
