#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/Image.h"

// Texture files: PNG, JPG, BMP and TGA (PictureDecoders.h), DDS through our own reader. Paths go
// through the file resolver, so the game's "data\Textures\..." spellings work.
namespace platform::gfx {

class Device;
class Texture;

// Decodes a file's bytes (the format is told by its contents). A malformed file, or one that
// claims a picture larger than the limit or than its bytes can hold, is refused with the reason
// in error and image left empty.
bool DecodeImage(const uint8_t* data, size_t size, Image& image, std::string& error);
bool LoadImageFile(std::string_view path, Image& image, std::string& error);

// A texture of the asked type: a 2D texture from a 2D image (or the first face of a cube map), a
// cube from a cube map, a volume from a volume. levels 0 makes a full mip chain. Null, with the
// reason in error when given, for a missing, unreadable or undecodable file or a type the file
// does not hold.
std::unique_ptr<Texture> LoadTextureFile(Device& device, std::string_view path, TextureType type, int levels,
                                         std::string* error = nullptr);

}  // namespace platform::gfx
