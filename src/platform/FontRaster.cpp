/*
 * Finds an installed font through fontconfig and turns single characters into 8-bit coverage with
 * FreeType. Opening picks the file, sets the size and notes which requested styles the matched
 * face lacks. Measuring and painting both reload the character through the same step, which adds
 * those styles, so the advance and the picture come from one shape. The face has a single glyph
 * slot, so each load replaces the glyph before it.
 */
#include "platform/FontRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// One FreeType library for the process; fonts are built on the main thread only.
FT_Library Library()
{
    // Runs once. A failed start is kept as null, so later opens fail too instead of trying again.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// The installed file that fontconfig offers for the face, with what style it really has.
bool Match(std::string_view face, bool bold, bool italic, std::string& file, int& index, std::string& family,
           bool& isBold, bool& isItalic)
{
    static std::once_flag init;
    std::call_once(init, [] { FcInit(); });
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    std::string name(face.empty() ? std::string_view("sans-serif") : face);
    // The Windows faces the game names that no Linux machine has, by a face of the same build:
    // "Small Fonts" is a narrow face for small print (the HUD's weapons panel).
    if (name == "Small Fonts") name = "Liberation Sans Narrow";
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration's substitutions and the defaults must be in the pattern before the match,
    // which relies on both.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    FcChar8* familyName = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        // The strings belong to the match, so they are copied before it is destroyed below.
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &familyName) == FcResultMatch && familyName)
            family = reinterpret_cast<const char*>(familyName);
        // A match that states no weight or slant keeps the regular and roman defaults, so a
        // requested style counts as missing.
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        isBold = weight >= FC_WEIGHT_DEMIBOLD;
        isItalic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return ok;
}

}  // namespace

// Owns the FreeType face; it stays null when opening fails, and then there is nothing to close.
struct FontRaster::Face {
    FT_Face face = nullptr;
    ~Face()
    {
        if (face) FT_Done_Face(face);
    }
};

std::unique_ptr<FontRaster> FontRaster::Open(std::string_view face, int pixelHeight, bool bold, bool italic)
{
    FT_Library lib = Library();
    if (!lib || pixelHeight <= 0 || pixelHeight > 2048) return nullptr;
    std::string file, family;
    int index = 0;
    bool isBold = false, isItalic = false;
    if (!Match(face, bold, italic, file, index, family, isBold, isItalic)) return nullptr;
    auto raster = std::make_unique<FontRaster>();
    raster->m_face = std::make_unique<Face>();
    if (FT_New_Face(lib, file.c_str(), index, &raster->m_face->face) != 0) return nullptr;
    FT_Face f = raster->m_face->face;
    if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixelHeight)) != 0) return nullptr;
    raster->m_file = file;
    raster->m_family = family;
    // Only a style that was asked for and not found is made up; a bold face that comes back
    // unasked stays bold.
    raster->m_emboldenMissing = bold && !isBold;
    raster->m_slantMissing = italic && !isItalic;
    // FreeType metrics are in 64ths of a pixel and round up here: 912 (14.25 pixels) gives 15. The
    // descender is negative below the baseline, so it is negated first: -224 gives 4, and the line
    // height is 19.
    raster->m_ascent = int((f->size->metrics.ascender + 63) >> 6);
    const int descent = int((-f->size->metrics.descender + 63) >> 6);
    raster->m_lineHeight = raster->m_ascent + descent;
    return raster;
}

// Defaulted here because destroying m_face needs the complete Face.
FontRaster::~FontRaster() = default;

bool FontRaster::Load(unsigned char c)
{
    FT_Face f = m_face->face;
    const FT_UInt glyph = FT_Get_Char_Index(f, FT_ULong(c));
    // A character the font lacks has index 0 and loads the missing-glyph shape, so it does not
    // fail. Embedded bitmaps are refused because the slant works on outlines only.
    if (FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (m_slantMissing) FT_GlyphSlot_Oblique(f->glyph);
    if (m_emboldenMissing) FT_GlyphSlot_Embolden(f->glyph);
    return true;
}

bool FontRaster::Measure(unsigned char c, int& width, int& height)
{
    width = height = 0;
    if (!m_face || !Load(c)) return false;
    // Rounds to the nearest pixel: 480 (7.5 pixels) gives 8, 464 (7.25) gives 7.
    width = int((m_face->face->glyph->advance.x + 32) >> 6);
    height = m_lineHeight;
    return true;
}

void FontRaster::Paint(unsigned char c, int x, int y, uint8_t* pixels, int pitch, int width, int height)
{
    if (!m_face || !pixels || !Load(c)) return;
    FT_GlyphSlot slot = m_face->face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    const int left = x + slot->bitmap_left;
    // The baseline lies m_ascent below the cell's top, and bitmap_top counts upwards from it: y
    // 10, ascent 15 and bitmap_top 11 start at row 14.
    const int top = y + m_ascent - slot->bitmap_top;
    for (int row = 0; row < int(bm.rows); ++row) {
        const int py = top + row;
        if (py < 0 || py >= height) continue;
        const uint8_t* src = bm.buffer + row * bm.pitch;
        for (int col = 0; col < int(bm.width); ++col) {
            const int px = left + col;
            if (px < 0 || px >= width) continue;
            uint8_t& dst = pixels[size_t(py) * size_t(pitch) + size_t(px)];
            // The stronger coverage wins, so a glyph reaching into its neighbour's cell does not
            // erase what is there.
            dst = std::max(dst, src[col]);
        }
    }
}

}  // namespace platform
