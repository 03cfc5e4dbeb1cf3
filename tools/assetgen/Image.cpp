/*
 * Holds the pixel store that the texture painters draw into and turns it into encoded image files.
 * Colours travel as floats and are kept as one byte per channel, so Set rounds on the way in and
 * Get divides on the way out. Save encodes the whole picture into memory through stb_image_write's
 * callback form and only then hands the bytes to WriteFileBytes. TextureFolder wraps Save for a
 * batch: a failure is recorded and the remaining images can still be saved.
 */
#include "Image.h"

#include "FileOutput.h"
#include "Noise.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace assetgen {
namespace {

std::uint8_t ToByte(float v)
{
    // Rounding instead of truncating lets a byte read by Get and stored again by Set come back
    // unchanged; 0.5 gives 127.5 and is stored as 128.
    return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The encoder may deliver one image in many pieces, so each must go after the last.
    out->insert(out->end(), p, p + size);
}

std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // A negative char passed to tolower is undefined behaviour, hence the cast to unsigned char.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

Colour Lerp(const Colour& a, const Colour& b, float t)
{
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

Colour Scale(const Colour& c, float s)
{
    return {c.r * s, c.g * s, c.b * s, c.a};
}

Image::Image(int width, int height)
    : m_width(width), m_height(height), m_rgba(static_cast<std::size_t>(width) * height * 4, 0)
{
}

void Image::Set(int x, int y, const Colour& c)
{
    // Writes outside the image are dropped, so shapes may overlap its border, whereas Get repeats
    // the nearest edge pixel.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    std::uint8_t* p = &m_rgba[(static_cast<std::size_t>(y) * m_width + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

Colour Image::Get(int x, int y) const
{
    // Needs at least one column and one row, or the upper bound falls below the lower.
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    const std::uint8_t* p = &m_rgba[(static_cast<std::size_t>(y) * m_width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Image::Fill(const std::function<Colour(int, int, float, float)>& shade)
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // With a width of 4, u runs 0.125, 0.375, 0.625, 0.875.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(m_width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(m_height);
            Set(x, y, shade(x, y, u, v));
        }
    }
}

std::vector<std::uint8_t> Image::Channels(int comp) const
{
    // Any comp other than 4 yields RGB.
    if (comp == 4)
        return m_rgba;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(m_width) * m_height * 3);
    for (std::size_t i = 0; i < m_rgba.size(); i += 4)
        out.insert(out.end(), {m_rgba[i], m_rgba[i + 1], m_rgba[i + 2]});
    return out;
}

bool Image::Save(const std::string& path) const
{
    const std::string ext = LowerExtension(path);
    // Nothing reaches the disk until encoding has succeeded, so a failed encode leaves an existing
    // file as it was.
    std::vector<std::uint8_t> bytes;
    int ok = 0;
    if (ext == ".png") {
        const auto data = Channels(4);
        ok = stbi_write_png_to_func(AppendBytes, &bytes, m_width, m_height, 4, data.data(), m_width * 4);
    } else if (ext == ".tga") {
        // Plain, not run-length encoded: every reader takes it.
        stbi_write_tga_with_rle = 0;
        const auto data = Channels(4);
        ok = stbi_write_tga_to_func(AppendBytes, &bytes, m_width, m_height, 4, data.data());
    } else if (ext == ".bmp") {
        const auto data = Channels(3);
        ok = stbi_write_bmp_to_func(AppendBytes, &bytes, m_width, m_height, 3, data.data());
    } else if (ext == ".jpg" || ext == ".jpeg") {
        const auto data = Channels(3);
        ok = stbi_write_jpg_to_func(AppendBytes, &bytes, m_width, m_height, 3, data.data(), 90);
    } else {
        std::fprintf(stderr, "assetgen: no image writer for %s\n", path.c_str());
        return false;
    }
    if (!ok || bytes.empty()) {
        std::fprintf(stderr, "assetgen: encoding %s failed\n", path.c_str());
        return false;
    }
    return WriteFileBytes(path, bytes);
}

void TextureFolder::Save(const char* name, const Image& image)
{
    if (!image.Save(m_folder + name)) {
        std::fprintf(stderr, "assetgen: texture %s not written\n", name);
        // Stays false after later successes, so one check of Ok at the end covers the batch.
        m_ok = false;
    }
}

}  // namespace assetgen
