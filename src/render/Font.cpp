/*
 * Paints the printable ASCII characters into one square texture and draws text as two textured
 * triangles per character. BuildGlyphTexture comes first, because it sets the device that
 * CreateDrawResources needs; drawing needs the results of both. PaintGlyphs leaves a texture
 * rectangle per character, and measuring and drawing both turn those rectangles back into sizes,
 * dividing by m_textScale so that a shrunken texture still gives text of nominal size. The three
 * public draw calls share Draw, which differs by mode in vertex format, device states and
 * placement.
 */
#include "render/Font.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/FontRaster.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"

using namespace platform::gfx;
using platform::Result;

namespace {

constexpr unsigned char kFirstChar = 32;
constexpr unsigned char kLastChar = 126;
constexpr int kMaxTextureSize = 16384;

bool Drawable(unsigned char c)
{
    return c >= kFirstChar && c <= kLastChar;
}

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
struct AlignedVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct WorldVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Draw copies these structs into the buffer at the stride of their vertex format, so sizes and
// field order must match the format codes below.
static_assert(sizeof(ScreenVertex) == 28 && sizeof(AlignedVertex) == 24 && sizeof(WorldVertex) == 32);

constexpr uint32_t kScreenFvf = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;
constexpr uint32_t kAlignedFvf = kFvfXyz | kFvfDiffuse | kFvfTex1;
constexpr uint32_t kWorldFvf = kFvfXyz | kFvfNormal | kFvfTex1;

}  // namespace

Font::Font(const char* faceName, int points, uint32_t flags) : m_points(points), m_flags(flags)
{
    if (faceName) std::strncpy(m_faceName, faceName, sizeof m_faceName - 1);
}

Font::~Font()
{
    ReleaseDrawResources();
    ReleaseGlyphTexture();
}

std::unique_ptr<platform::FontRaster> Font::OpenRaster() const
{
    // The character height in pixels at the text scale, rounded as the system's MulDiv does.
    const int dpi = int(float(platform::kFontDpi) * m_textScale);
    // Adding 36, half of 72, rounds to the nearest pixel: 11 points at a dpi of 96 give (1056 +
    // 36) / 72 = 15.
    const int pixels = (m_points * dpi + 36) / 72;
    return platform::FontRaster::Open(m_faceName, pixels, (m_flags & kBold) != 0, (m_flags & kItalic) != 0);
}

// Lays the characters out in rows and answers kMoreData when they do not fit. A measuring pass
// touches neither coverage nor m_texCoords, so coverage may be null for it, but both passes set
// m_spacing.
Result Font::PaintGlyphs(platform::FontRaster& raster, uint8_t* coverage, bool measureOnly)
{
    int w = 0, h = 0;
    if (!raster.Measure('x', w, h)) return platform::kFail;
    // The blank margin kept on each side of a character, so that neighbours in the texture do not
    // run into each other: a height of 16 gives 5.
    m_spacing = int(std::ceil(float(h) * 0.3f));
    int x = m_spacing, y = 0;
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        if (!raster.Measure(static_cast<unsigned char>(c), w, h)) return platform::kFail;
        // The right margin must fit too. In a texture 128 wide, with spacing 5 and characters 10
        // wide, x runs 5, 25, up to 105; at 125 a new row starts.
        if (x + w + m_spacing > m_texWidth) {
            y += h + 1;
            x = m_spacing;
        }
        if (y + h > m_texHeight) return platform::kMoreData;
        if (!measureOnly) {
            raster.Paint(static_cast<unsigned char>(c), x, y, coverage, m_texWidth, m_texWidth, m_texHeight);
            float* t = m_texCoords[c - kFirstChar];
            // The rectangle takes in both margins: x 25, width 10 and spacing 5 give texels 20 to
            // 40, or 0.15625 to 0.3125 of a width of 128.
            t[0] = float(x - m_spacing) / float(m_texWidth);
            t[1] = float(y) / float(m_texHeight);
            t[2] = float(x + w + m_spacing) / float(m_texWidth);
            t[3] = float(y + h) / float(m_texHeight);
        }
        x += w + 2 * m_spacing;
    }
    return platform::kOk;
}

Result Font::BuildGlyphTexture(Device* device)
{
    ReleaseGlyphTexture();
    if (!device) return platform::kFail;
    m_textScale = 1.0f;
    auto raster = OpenRaster();
    if (!raster) return platform::kFail;

    m_texWidth = m_texHeight = 128;
    Result r = PaintGlyphs(*raster, nullptr, true);
    // The side doubles from 128 until a measuring pass fits; nothing is painted or allocated on
    // the device meanwhile.
    while (r == platform::kMoreData && m_texWidth < kMaxTextureSize) {
        m_texWidth *= 2;
        m_texHeight *= 2;
        r = PaintGlyphs(*raster, nullptr, true);
    }
    if (platform::Failed(r)) return r;

    const int maxWidth = device->GetCaps().maxTextureWidth;
    if (maxWidth > 0 && maxWidth < m_texWidth) {
        // Too big for this device: render the glyphs smaller and draw them at their nominal size.
        m_textScale = float(maxWidth) / float(m_texWidth);
        m_texWidth = m_texHeight = maxWidth;
        bool first = true;
        do {
            if (!first) m_textScale *= 0.9f;
            first = false;
            // Ends the search when even tiny characters do not fit.
            if (m_textScale < 0.01f) return platform::kFail;
            raster = OpenRaster();
            if (!raster) return platform::kFail;
            r = PaintGlyphs(*raster, nullptr, true);
        } while (r == platform::kMoreData);
        if (platform::Failed(r)) return r;
    }

    auto texture = device->CreateTexture(m_texWidth, m_texHeight, 1, 0, PixelFormat::A4R4G4B4, Pool::Managed);
    if (!texture) return platform::kFail;
    std::vector<uint8_t> coverage(size_t(m_texWidth) * size_t(m_texHeight), 0);
    // This is the raster and texture size that the last measuring pass used, so the layout comes
    // out the same.
    r = PaintGlyphs(*raster, coverage.data(), false);
    if (platform::Failed(r)) return r;

    LockedRect rect;
    if (platform::Failed(texture->LockRect(0, rect, 0))) return platform::kFail;
    for (int y = 0; y < m_texHeight; ++y) {
        // The pitch is in bytes and may be more than two per texel, so each row is addressed from
        // it and not from the width.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(rect.bits) + size_t(y) * size_t(rect.pitch));
        for (int x = 0; x < m_texWidth; ++x) {
            // White with the top four bits of the coverage as alpha.
            const uint16_t alpha = uint16_t(coverage[size_t(y) * size_t(m_texWidth) + size_t(x)] >> 4);
            // A coverage of 200 becomes alpha 12 and the texel 0xCFFF; coverage below 16 becomes
            // fully transparent.
            row[x] = alpha > 0 ? uint16_t((alpha << 12) | 0x0FFF) : uint16_t(0);
        }
    }
    texture->UnlockRect(0);
    // The members are set only now, so any failure above leaves the font without texture and
    // device, and Draw refuses to run.
    m_texture = std::move(texture);
    m_device = device;
    return platform::kOk;
}

void Font::SetDrawStates(Device& d) const
{
    d.SetTexture(0, m_texture.get());
    d.SetRenderState(RenderState::ZEnable, (m_flags & kDepthTest) ? 1 : 0);
    // This device can always blend into its back buffer.
    d.SetRenderState(RenderState::AlphaBlendEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d.SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    d.SetRenderState(RenderState::AlphaTestEnable, 1);
    // Pixels with alpha below 8 of 255 are dropped, which covers the empty parts of each
    // rectangle.
    d.SetRenderState(RenderState::AlphaRef, 8);
    d.SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
    d.SetRenderState(RenderState::FillMode, kFillSolid);
    d.SetRenderState(RenderState::CullMode, kCullCounterClockwise);
    d.SetRenderState(RenderState::StencilEnable, 0);
    d.SetRenderState(RenderState::Clipping, 1);
    d.SetRenderState(RenderState::ClipPlaneEnable, 0);
    d.SetRenderState(RenderState::VertexBlend, 0);
    d.SetRenderState(RenderState::FogEnable, 0);
    d.SetRenderState(RenderState::ColorWriteEnable, 15);
    SetTextureTimesDiffuse(d);
    d.SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d.SetTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
    // Unscaled text maps one texel to one pixel, so point sampling keeps it sharp; kFiltered
    // switches to linear afterwards in Draw.
    d.SetSamplerState(0, SamplerState::MinFilter, kFilterPoint);
    d.SetSamplerState(0, SamplerState::MagFilter, kFilterPoint);
    d.SetSamplerState(0, SamplerState::MipFilter, kFilterNone);
}

Result Font::CreateDrawResources()
{
    ReleaseDrawResources();
    if (!m_device) return platform::kFail;
    m_vertices = m_device->CreateVertexBuffer(kVertexBufferBytes, kUsageDynamic | kUsageWriteOnly, 0, Pool::Default);
    if (!m_vertices) return platform::kFail;
    // Both blocks record the same set of states, so what m_savedState captures and restores is
    // just what m_drawState changes.
    for (auto* block : {&m_savedState, &m_drawState}) {
        if (platform::Failed(m_device->BeginStateBlock())) {
            ReleaseDrawResources();
            return platform::kFail;
        }
        SetDrawStates(*m_device);
        *block = m_device->EndStateBlock();
    }
    return platform::kOk;
}

void Font::ReleaseDrawResources()
{
    m_vertices.reset();
    m_savedState.reset();
    m_drawState.reset();
}

void Font::ReleaseGlyphTexture()
{
    m_texture.reset();
    // Without a device CreateDrawResources fails too, until BuildGlyphTexture has succeeded again.
    m_device = nullptr;
}

float Font::LineHeight() const
{
    // The space stands for the height of every line. Ten texels at a text scale of 0.5 count as
    // 20.
    const float* t = m_texCoords[' ' - kFirstChar];
    return (t[3] - t[1]) * float(m_texHeight) / m_textScale;
}

float Font::GlyphWidth(unsigned char c) const
{
    // There is no range check here: callers must pass only characters that Drawable accepts. The
    // width includes both margins.
    const float* t = m_texCoords[c - kFirstChar];
    return (t[2] - t[0]) * float(m_texWidth) / m_textScale;
}

float Font::GlyphHeight(unsigned char c) const
{
    const float* t = m_texCoords[c - kFirstChar];
    return (t[3] - t[1]) * float(m_texHeight) / m_textScale;
}

// The width is that of the widest line, and each newline adds a line to the height, a trailing one
// included. Null counts as empty text: width 0, height one line.
void Font::MeasureText(const char* text, float* width, float* height) const
{
    float w = 0.0f, lineWidth = 0.0f, h = LineHeight();
    const float lineHeight = h;
    for (const char* p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            lineWidth = 0.0f;
            h += lineHeight;
            continue;
        }
        // Bytes outside the glyph table (names from the network can hold anything) are skipped.
        if (!Drawable(c)) continue;
        // A rectangle 20 wide with a spacing of 5 advances the line by 10, the width without
        // margins.
        lineWidth += GlyphWidth(c) - 2.0f * SpacingPixels();
        w = std::max(w, lineWidth);
    }
    if (width) *width = w;
    if (height) *height = h;
}

Result Font::MeasureTextPixels(const char* text, int* width, int* height) const
{
    if (!text || !width || !height) return platform::kFail;
    float w = 0.0f, h = 0.0f;
    // Fractions are cut off below, not rounded: a width of 41.8 is reported as 41.
    MeasureText(text, &w, &h);
    *width = int(w);
    *height = int(h);
    return platform::kOk;
}

float Font::FirstLineWidth(const char* text) const
{
    float w = 0.0f;
    for (const char* p = text; *p && *p != '\n'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (Drawable(c)) w += GlyphWidth(c) - 2.0f * SpacingPixels();
    }
    return w;
}

Result Font::DrawText(float x, float y, uint32_t color, const char* text, uint32_t flags)
{
    return Draw(Mode::Screen, x, y, color, text, flags);
}

Result Font::DrawTextAligned(float x, float y, uint32_t color, const char* text, uint32_t flags)
{
    return Draw(Mode::Aligned, x, y, color, text, flags);
}

Result Font::DrawText3D(const char* text, uint32_t flags)
{
    // The position is not used in this mode, and the colour has no effect because world vertices
    // carry a normal instead of one.
    return Draw(Mode::World, 0.0f, 0.0f, 0xFFFFFFFFu, text, flags);
}

Result Font::Draw(Mode mode, float x, float y, uint32_t color, const char* text, uint32_t flags)
{
    if (!m_device || !m_texture || !m_vertices || !text) return platform::kFail;
    Device& d = *m_device;
    // Aligned text does not use the state blocks, so it can be drawn without them.
    if (mode != Mode::Aligned && (!m_savedState || !m_drawState)) return platform::kFail;

    // Text is drawn by the fixed-function pipeline, never through an effect pass that is active.
    PassBinding* pass = d.GetPassBinding();
    d.SetPassBinding(nullptr);
    uint32_t oldCull = 0, oldMin = 0, oldMag = 0;
    if (mode == Mode::Aligned) {
        // Aligned text keeps the caller's blending, depth and stage states; only the cull mode and
        // these two filters are remembered and put back.
        oldCull = d.GetRenderState(RenderState::CullMode);
        oldMin = d.GetSamplerState(0, SamplerState::MinFilter);
        oldMag = d.GetSamplerState(0, SamplerState::MagFilter);
        d.SetTexture(0, m_texture.get());
        if (flags & kNoCull) d.SetRenderState(RenderState::CullMode, kCullNone);
    } else {
        // Capturing has to come before applying, or the font's own states would be saved as the
        // caller's.
        m_savedState->Capture();
        m_drawState->Apply();
        if (mode == Mode::World && (flags & kDepth3D)) {
            d.SetRenderState(RenderState::ZEnable, 1);
            d.SetRenderState(RenderState::CullMode, kCullNone);
        }
    }
    if (flags & kFiltered) {
        d.SetSamplerState(0, SamplerState::MinFilter, kFilterLinear);
        d.SetSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    }

    const uint32_t fvf = mode == Mode::Screen ? kScreenFvf : mode == Mode::Aligned ? kAlignedFvf : kWorldFvf;
    const uint32_t stride = FvfStride(fvf);
    d.SetFVF(fvf);
    d.SetStreamSource(m_vertices.get(), 0, stride);

    // World text is a tenth of a unit per pixel: a character 20 pixels high stands 2 units tall.
    const float scale = mode == Mode::World ? 0.1f : 1.0f;
    if (mode == Mode::Screen) {
        const Viewport& vp = d.GetViewport();
        // Only the first line is centred, and later lines start at the same x: in a viewport 800
        // wide a first line of 200 starts at 300.
        if (flags & kCenterX) x = (float(vp.width) - FirstLineWidth(text)) * 0.5f;
        if (flags & kCenterY) y = (float(vp.height) - LineHeight()) * 0.5f;
    } else {
        float w = 0.0f, h = 0.0f;
        MeasureText(text, &w, &h);
        if (mode == Mode::Aligned) {
            // Here the given point becomes the middle of the whole block of text, whereas world
            // text is placed about its own origin.
            if (flags & kCenterX) x -= w * 0.5f;
            if (flags & kCenterY) y -= h * 0.5f;
        } else {
            x = (flags & kCenterX) ? -0.5f * scale * w : 0.0f;
            y = (flags & kCenterY) ? -0.5f * scale * h : 0.0f;
        }
    }

    const float spacing = SpacingPixels() * scale;
    // The pen starts one margin to the left, so that the visible part of the first character
    // begins at x: with x 100 and spacing 5 its rectangle starts at 95.
    const float lineStart = x - spacing;
    float penX = lineStart, penY = y;
    uint32_t pending = 0;
    // From here on a failure is noted in result instead of returned, so the states and the pass at
    // the end are always put back.
    Result result = platform::kOk;
    void* data = nullptr;
    if (platform::Failed(m_vertices->Lock(0, 0, &data, kLockDiscard))) result = platform::kFail;
    auto* bytes = static_cast<uint8_t*>(data);
    // Draws the waiting vertices and, if asked, locks the buffer afresh. The buffer is unlocked
    // before the draw, and bytes is taken again because a discarding lock may hand back other
    // memory.
    auto flush = [&](bool relock) {
        m_vertices->Unlock();
        if (pending) d.DrawPrimitive(PrimitiveType::TriangleList, 0, pending / 3);
        pending = 0;
        if (relock && platform::Failed(m_vertices->Lock(0, 0, &data, kLockDiscard))) result = platform::kFail;
        bytes = static_cast<uint8_t*>(data);
    };

    for (const char* p = text; *p && Succeeded(result); ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            penX = lineStart;
            // World y points up, so the next line is reached by subtracting; in the other modes
            // the pen's y grows.
            penY += mode == Mode::World ? -scale * LineHeight() : LineHeight();
            continue;
        }
        if (!Drawable(c)) continue;
        const float* t = m_texCoords[c - kFirstChar];
        const float w = GlyphWidth(c) * scale, h = GlyphHeight(c) * scale;
        // A space only moves the pen on, so it takes no room in the batch.
        if (c != ' ') {
            const float u1 = t[0], v1 = t[1], u2 = t[2], v2 = t[3];
            uint8_t* out = bytes + size_t(pending) * stride;
            if (mode == Mode::Screen) {
                // The half pixel shift lines texel centres up with pixel centres for
                // pre-transformed vertices, without which point-sampled text would be uneven.
                const float l = penX - 0.5f, top = penY - 0.5f, r = l + w, b = top + h;
                // Both triangles run clockwise on the screen, as the counter-clockwise culling in
                // SetDrawStates requires.
                const ScreenVertex v[6] = {{l, b, 0.9f, 1.0f, color, u1, v2}, {l, top, 0.9f, 1.0f, color, u1, v1},
                                           {r, b, 0.9f, 1.0f, color, u2, v2}, {r, top, 0.9f, 1.0f, color, u2, v1},
                                           {r, b, 0.9f, 1.0f, color, u2, v2}, {l, top, 0.9f, 1.0f, color, u1, v1}};
                std::memcpy(out, v, sizeof v);
            } else if (mode == Mode::Aligned) {
                const float l = penX, top = penY, r = l + w, b = top + h;
                const AlignedVertex v[6] = {{l, b, 0, color, u1, v2}, {l, top, 0, color, u1, v1},
                                            {r, b, 0, color, u2, v2}, {r, top, 0, color, u2, v1},
                                            {r, b, 0, color, u2, v2}, {l, top, 0, color, u1, v1}};
                std::memcpy(out, v, sizeof v);
            } else {
                // Lines run down in -y; each glyph stands on the pen.
                const float l = penX, bottom = penY, r = l + w, top = penY + h;
                const WorldVertex v[6] = {{l, bottom, 0, 0, 0, -1, u1, v2}, {l, top, 0, 0, 0, -1, u1, v1},
                                          {r, bottom, 0, 0, 0, -1, u2, v2}, {r, top, 0, 0, 0, -1, u2, v1},
                                          {r, bottom, 0, 0, 0, -1, u2, v2}, {l, top, 0, 0, 0, -1, u1, v1}};
                std::memcpy(out, v, sizeof v);
            }
            pending += 6;
        }
        // Both margins come off the advance, so neighbouring rectangles overlap in their blank
        // parts: a width of 20 with spacing 5 moves the pen by 10.
        penX += w - 2.0f * spacing;
        // The check follows the write, so the buffer must have room for kBatchVertices plus 6
        // vertices at the largest stride, 32 bytes.
        if (pending > uint32_t(kBatchVertices)) flush(true);
    }
    // After a failed lock the buffer is not locked and there is nothing left to draw.
    if (m_vertices->IsLocked()) flush(false);

    if (mode == Mode::Aligned) {
        d.SetRenderState(RenderState::CullMode, oldCull);
        d.SetSamplerState(0, SamplerState::MinFilter, oldMin);
        d.SetSamplerState(0, SamplerState::MagFilter, oldMag);
    } else {
        m_savedState->Apply();
    }
    d.SetPassBinding(pass);
    return result;
}
