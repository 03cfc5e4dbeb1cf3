#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Text rasterising for the glyph textures: a face named as the game names them ("Verdana",
// "Arial", "Arial Black", "Small Fonts", ...) opens as the best installed match, sized in pixels
// the way the game sizes fonts at 96 dots per inch. Characters are measured and painted as GDI
// did: a cell as wide as the character's advance and as high as the font's ascent plus descent.
namespace platform {

constexpr int kFontDpi = 96;

class FontRaster {
public:
    // pixelHeight is the character height (the em) in pixels. Null when no font is installed at
    // all or the matched file cannot be opened. Bold and italic are made up when the matched face
    // has no such style.
    static std::unique_ptr<FontRaster> Open(std::string_view face, int pixelHeight, bool bold, bool italic);
    FontRaster() = default;
    ~FontRaster();
    FontRaster(const FontRaster&) = delete;
    FontRaster& operator=(const FontRaster&) = delete;

    // The cell of one character in pixels. False for a character the font cannot lay out.
    bool Measure(unsigned char c, int& width, int& height);
    // Paints the character's coverage (0 none .. 255 full) into an 8-bit picture of width x height
    // with pitch bytes per row, the cell's top left at (x, y); whatever falls outside is clipped.
    void Paint(unsigned char c, int x, int y, uint8_t* pixels, int pitch, int width, int height);

    const std::string& Family() const { return m_family; }
    const std::string& File() const { return m_file; }
    int Ascent() const { return m_ascent; }
    int LineHeight() const { return m_lineHeight; }

private:
    bool Load(unsigned char c);

    struct Face;
    std::unique_ptr<Face> m_face;
    std::string m_family;
    std::string m_file;
    int m_ascent = 0;
    int m_lineHeight = 0;
    bool m_emboldenMissing = false;
    bool m_slantMissing = false;
};

}  // namespace platform
