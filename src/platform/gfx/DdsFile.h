#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"

// The DirectDraw Surface container, read and written by our own code: uncompressed pixels
// described by bit masks (8 to 32 bits, RGB, luminance or alpha only) and the block-compressed
// DXT1, DXT3 and DXT5 formats; 2D textures, full cube maps and volumes, each with its mip chain.
// Compressed pixels are decoded into RGBA on reading.
namespace platform::gfx {

// True when the bytes begin with the container's magic "DDS ".
bool IsDds(const uint8_t* data, size_t size);

// Decodes the whole file into image. False with a reason in error for anything malformed,
// truncated or of a kind not listed above; image is then left empty.
bool ReadDds(const uint8_t* data, size_t size, Image& image, std::string& error);

// Encodes image as uncompressed 32-bit ARGB with every level it holds: a 2D texture, a cube map
// (six surfaces of equal square size) or a volume. Empty when the image is not one of those.
std::vector<uint8_t> WriteDds(const Image& image);

// Block compression, for writing test data and tools: one 4 x 4 block of RGBA pixels (64 bytes,
// row by row) into 8 bytes of DXT1 (alpha ignored) or 16 bytes of DXT5.
void EncodeDxt1Block(const uint8_t rgba[64], uint8_t out[8]);
void EncodeDxt5Block(const uint8_t rgba[64], uint8_t out[16]);

// The same container for one 2D level written as DXT1, DXT3 (4-bit alpha) or DXT5, for tests of
// the decoder. width and height must be multiples of 4.
enum class DxtKind { Dxt1, Dxt3, Dxt5 };
std::vector<uint8_t> WriteDdsCompressed2D(const ImageLevel& level, DxtKind kind);

}  // namespace platform::gfx
