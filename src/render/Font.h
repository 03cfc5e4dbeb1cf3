#pragma once

#include <cstdint>
#include <memory>

#include "platform/ErrorText.h"

namespace platform {
class FontRaster;
}
namespace platform::gfx {
class Buffer;
class Device;
class StateBlock;
class Texture;
}

// Text drawn from a glyph texture: the printable characters 32 to 126 of a system font painted
// once per device, white with the glyph's coverage as alpha, each character's rectangle kept.
// Three ways of drawing: screen pixels (HUD, camera texts), the current transform's space with
// alignment (the interface), and quads in the 3D world (name tags).
class Font {
public:
    static constexpr uint32_t kBold = 1;
    static constexpr uint32_t kItalic = 2;
    static constexpr uint32_t kDepthTest = 4;

    // Drawing flags.
    static constexpr uint32_t kCenterX = 1;
    static constexpr uint32_t kCenterY = 2;
    static constexpr uint32_t kNoCull = 4;      // DrawTextAligned
    static constexpr uint32_t kDepth3D = 4;     // DrawText3D: depth test on, no culling
    static constexpr uint32_t kFiltered = 8;

    static constexpr int kVertexBufferBytes = 9600;
    static constexpr int kBatchVertices = 294;

    Font(const char* faceName, int points, uint32_t flags);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    platform::Result BuildGlyphTexture(platform::gfx::Device* device);
    platform::Result CreateDrawResources();
    void ReleaseDrawResources();
    void ReleaseGlyphTexture();

    // Width and height in whole pixels; kFail for a null text or output.
    platform::Result MeasureTextPixels(const char* text, int* width, int* height) const;
    void MeasureText(const char* text, float* width, float* height) const;

    platform::Result DrawText(float x, float y, uint32_t color, const char* text, uint32_t flags);
    platform::Result DrawTextAligned(float x, float y, uint32_t color, const char* text, uint32_t flags);
    platform::Result DrawText3D(const char* text, uint32_t flags);

    const char* FaceName() const { return m_faceName; }
    int Points() const { return m_points; }
    uint32_t Flags() const { return m_flags; }
    platform::gfx::Device* GetDevice() const { return m_device; }
    platform::gfx::Texture* GetTexture() const { return m_texture.get(); }
    int TextureWidth() const { return m_texWidth; }
    int TextureHeight() const { return m_texHeight; }
    float TextScale() const { return m_textScale; }
    // The padding on each side of a glyph, in texels of the glyph texture and in drawn pixels
    // (the two differ when the glyphs were rendered smaller than drawn).
    int Spacing() const { return m_spacing; }
    float SpacingPixels() const { return float(m_spacing) / m_textScale; }
    // Left, top, right, bottom of a character 32..126 in texture units.
    const float* TexCoords(unsigned char c) const { return m_texCoords[c - 32]; }
    bool HasDrawResources() const { return m_vertices != nullptr; }

private:
    std::unique_ptr<platform::FontRaster> OpenRaster() const;
    platform::Result PaintGlyphs(platform::FontRaster& raster, uint8_t* coverage, bool measureOnly);
    void SetDrawStates(platform::gfx::Device& device) const;
    float LineHeight() const;
    float GlyphWidth(unsigned char c) const;
    float GlyphHeight(unsigned char c) const;
    float FirstLineWidth(const char* text) const;

    enum class Mode { Screen, Aligned, World };
    platform::Result Draw(Mode mode, float x, float y, uint32_t color, const char* text, uint32_t flags);

    char m_faceName[80] = {};
    int m_points = 0;
    uint32_t m_flags = 0;
    platform::gfx::Device* m_device = nullptr;
    std::unique_ptr<platform::gfx::Texture> m_texture;
    std::unique_ptr<platform::gfx::Buffer> m_vertices;
    int m_texWidth = 0;
    int m_texHeight = 0;
    float m_textScale = 1.0f;
    float m_texCoords[96][4] = {};
    int m_spacing = 0;
    std::unique_ptr<platform::gfx::StateBlock> m_savedState;
    std::unique_ptr<platform::gfx::StateBlock> m_drawState;
};
