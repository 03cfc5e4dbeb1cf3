/*
 * Turns a picture file into a device texture in three steps: read all the bytes, decode them to an
 * Image by their contents, then have the device build the texture. Each step stops at the first
 * failure and passes a reason up as text, with the path added where the lower step did not know
 * it.
 */
#include "platform/gfx/TextureLoader.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Files.h"
#include "platform/gfx/DdsFile.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/PictureDecoders.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

namespace {

// 512 MiB, checked before the buffer is allocated.
constexpr std::streamoff kMaxFileBytes = std::streamoff(512) * 1024 * 1024;

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::ifstream in;
    if (!platform::OpenInput(in, path, std::ios::in | std::ios::binary)) {
        error = "cannot open " + std::string(path);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when it fails, which the first test catches. An empty file passes here and is
    // refused by DecodeImage.
    if (size < 0 || size > kMaxFileBytes) {
        error = "cannot read " + std::string(path);
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(size_t(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + std::string(path);
        return false;
    }
    return true;
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    image = Image{};
    if (!data || size == 0) {
        error = "the file is empty";
        return false;
    }
    // ReadDds fills in the type and surfaces itself; the other formats give a single 2D level.
    if (IsDds(data, size)) return ReadDds(data, size, image, error);
    ImageLevel level;
    bool decoded = false;
    // TGA has no signature at its start, so it comes last and takes whatever the others did not
    // recognise. Unknown data therefore reports the TGA decoder's error.
    if (IsPngFile(data, size)) decoded = DecodePng(data, size, level, error);
    else if (IsJpegFile(data, size)) decoded = DecodeJpeg(data, size, level, error);
    else if (IsBmpFile(data, size)) decoded = DecodeBmp(data, size, level, error);
    else decoded = DecodeTga(data, size, level, error);
    if (!decoded) {
        error = "cannot decode the image: " + error;
        return false;
    }
    image.type = TextureType::Texture2D;
    // One surface with one level; the Texture constructor filters the smaller levels from it.
    image.surfaces.push_back({});
    image.surfaces[0].push_back(std::move(level));
    return true;
}

bool LoadImageFile(std::string_view path, Image& image, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    if (!DecodeImage(bytes.data(), bytes.size(), image, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}

std::unique_ptr<Texture> LoadTextureFile(Device& device, std::string_view path, TextureType type, int levels,
                                         std::string* error)
{
    // Collects the reason even when the caller passed no error string. On success *error is not
    // written.
    std::string why;
    Image image;
    if (!LoadImageFile(path, image, why)) {
        if (error) *error = why;
        return nullptr;
    }
    // Both changes are needed, as a 2D texture must have exactly one surface. The first face keeps
    // its mip levels. The reverse, a 2D image asked for as a cube, is refused below.
    if (type == TextureType::Texture2D && image.type == TextureType::Cube) {
        image.type = TextureType::Texture2D;
        image.surfaces.resize(1);
    }
    if (image.type != type) {
        if (error) *error = std::string(path) + ": the file does not hold a texture of the asked type";
        return nullptr;
    }
    auto texture = device.CreateTextureFromImage(image, levels);
    if (!texture && error) *error = std::string(path) + ": the device cannot hold the texture";
    return texture;
}

}  // namespace platform::gfx
