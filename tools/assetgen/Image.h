#pragma once

// An RGBA image with 8 bits per channel, rows from the top, and its writers: PNG, TGA, BMP and
// JPG through stb_image_write, DDS through DdsWriter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

Colour Lerp(const Colour& a, const Colour& b, float t);
Colour Scale(const Colour& c, float s);  // rgb only

class Image {
public:
    Image(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Set(int x, int y, const Colour& c);
    Colour Get(int x, int y) const;
    // Calls shade for every pixel with its column, row, and the pixel centre as u, v in [0, 1]
    // (v downwards, as the rows).
    void Fill(const std::function<Colour(int x, int y, float u, float v)>& shade);

    const std::vector<std::uint8_t>& Rgba() const { return m_rgba; }
    // The pixels as 3 (RGB) or 4 (RGBA) channels.
    std::vector<std::uint8_t> Channels(int comp) const;

    // The format follows the extension of path (".png", ".tga", ".bmp", ".jpg"; any case).
    // BMP and JPG drop the alpha channel. Folders are created as needed.
    bool Save(const std::string& path) const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_rgba;
};

// The textures folder of a generated data tree: saves images by name, says on standard error
// which could not be written, and remembers whether all were.
class TextureFolder {
public:
    explicit TextureFolder(const std::string& dataDir) : m_folder(dataDir + "/Textures/") {}
    void Save(const char* name, const Image& image);
    const std::string& Path() const { return m_folder; }
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

private:
    std::string m_folder;
    bool m_ok = true;
};

}  // namespace assetgen
