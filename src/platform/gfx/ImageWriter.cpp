#include "platform/gfx/ImageWriter.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace platform::gfx {

bool WriteImageFile(std::string_view path, int width, int height, const std::vector<uint32_t>& argb)
{
    if (width <= 0 || height <= 0 || argb.size() < size_t(width) * size_t(height)) return false;
    std::string ext;
    const size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) ext = std::string(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        rgba[i * 4] = uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(argb[i]);
        rgba[i * 4 + 3] = uint8_t(argb[i] >> 24);
    }
    // BMP and JPG carry no alpha: three channels.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + size_t(c)] = rgba[i * 4 + size_t(c)];
    if (ext != "bmp" && ext != "png" && ext != "tga" && ext != "jpg" && ext != "jpeg") return false;
    // The encoder hands its bytes to the file as it goes; the picture is written whole or not at
    // all, so a screenshot cut short leaves the one that was there.
    return platform::WriteFileWhole(path, [&](std::FILE* file) {
        auto put = [](void* context, void* data, int size) {
            std::fwrite(data, 1, static_cast<size_t>(size), static_cast<std::FILE*>(context));
        };
        int ok = 0;
        if (ext == "bmp") ok = stbi_write_bmp_to_func(put, file, width, height, 3, rgb.data());
        else if (ext == "png") ok = stbi_write_png_to_func(put, file, width, height, 4, rgba.data(), width * 4);
        else if (ext == "tga") ok = stbi_write_tga_to_func(put, file, width, height, 4, rgba.data());
        else ok = stbi_write_jpg_to_func(put, file, width, height, 3, rgb.data(), 90);
        return ok != 0 && !std::ferror(file);
    });
}

}  // namespace platform::gfx
