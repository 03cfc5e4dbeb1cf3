#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/Image.h"

// The decoders of the picture formats other than DDS: PNG through libpng, JPEG through libjpeg,
// BMP and TGA through stb_image once their headers have been checked here. Each decodes a whole
// file into one level of 8-bit red, green, blue, alpha, the top row first, straight into the
// level's pixels. A picture wider or taller than kMaxPictureExtent, or larger than its file can
// hold, is refused before anything is allocated for it; so is anything the library complains of.
// On failure the level is empty and error says why.
namespace platform::gfx {

inline constexpr int kMaxPictureExtent = 16384;

bool IsPngFile(const std::uint8_t* data, std::size_t size);
bool IsJpegFile(const std::uint8_t* data, std::size_t size);
bool IsBmpFile(const std::uint8_t* data, std::size_t size);

bool DecodePng(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error);
bool DecodeBmp(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error);
// TGA files carry no mark of their own: anything whose header does not read as a TGA header is
// refused as not a picture.
bool DecodeTga(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error);

}  // namespace platform::gfx
