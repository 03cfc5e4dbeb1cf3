/*
 * Creates GL textures, either empty with a CPU copy of each level or filled from a decoded image,
 * and registers the valid ones with the device. Writing goes through that CPU copy: a lock hands
 * out its memory, and the unlock sends the whole level to GL. A GL name of zero marks a texture
 * that failed or lost its device, and locking checks it first. The constructors expect the GL
 * context to be current already, whereas uploads and destruction make it current themselves.
 */
#include "platform/gfx/Texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>

#include "platform/gfx/Device.h"

namespace platform::gfx {

namespace {

// Starts at 1, so 0 is not handed out as an id. A texture whose creation fails still uses one up.
std::atomic<uint64_t> g_nextId{1};

struct GlFormat {
    GLint internal;
    GLenum format;
    GLenum type;
};

// The _REV types with GL_BGRA read a pixel as one native integer with alpha in the top bits, so
// 0x80FF0000 is half-transparent red. R5G6B5 already has red on top and needs no reversal.
GlFormat GlFormatOf(PixelFormat f)
{
    switch (f) {
    case PixelFormat::A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case PixelFormat::X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case PixelFormat::A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case PixelFormat::R5G6B5: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case PixelFormat::A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case PixelFormat::Unknown: break;
    }
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
}

GLenum TargetOf(TextureType t)
{
    switch (t) {
    case TextureType::Cube: return GL_TEXTURE_CUBE_MAP;
    case TextureType::Volume: return GL_TEXTURE_3D;
    case TextureType::Texture2D: break;
    }
    return GL_TEXTURE_2D;
}

}  // namespace

Texture::Texture(Device* device, int width, int height, int levels, PixelFormat format, uint32_t, Pool)
    : DeviceResource(device), m_type(TextureType::Texture2D), m_width(width), m_height(height), m_format(format),
      m_id(g_nextId++)
{
    const int full = FullMipCount(width, height);
    // Zero or less asks for the full chain, and a larger request is cut to it: 12 levels asked
    // where the full chain is 9 gives 9.
    m_levels = levels <= 0 ? full : std::min(levels, full);
    const GlFormat gl = GlFormatOf(format);
    const uint32_t bpp = BytesPerPixel(format);
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    m_lockable.resize(size_t(m_levels));
    int w = width, h = height;
    for (int level = 0; level < m_levels; ++level) {
        // The zeroed buffer gives GL defined contents and stays as the memory that LockRect hands
        // out.
        m_lockable[size_t(level)].assign(size_t(w) * h * bpp, 0);
        glTexImage2D(GL_TEXTURE_2D, level, gl.internal, w, h, 0, gl.format, gl.type, m_lockable[size_t(level)].data());
        // Each side stops at 1, so 8x2 goes on as 4x1, 2x1 and 1x1. LockRect and UploadLevel reach
        // the same sizes by shifting.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far above the chain made here; without this limit a shortened
    // chain would be incomplete for mipmapped sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, m_levels - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    // On an error the name is dropped, which makes IsValid false and keeps the texture from being
    // registered.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &m_name);
        m_name = 0;
    }
    if (m_name) device->RegisterTexture(this);
}

Texture::Texture(Device* device, const Image& image, int levels)
    : DeviceResource(device), m_type(image.type), m_width(image.Width()), m_height(image.Height()),
      m_depth(image.type == TextureType::Volume ? image.Depth() : 1), m_format(PixelFormat::A8R8G8B8),
      m_id(g_nextId++)
{
    const size_t surfaces = m_type == TextureType::Cube ? 6 : 1;
    // A cube needs exactly six surfaces, other types one. Returning here leaves the texture
    // invalid with no levels.
    if (image.surfaces.size() != surfaces || image.Levels() == 0) return;
    const int full = FullMipCount(m_width, m_height, m_depth);
    m_levels = levels <= 0 ? full : std::min(levels, full);
    const GLenum target = TargetOf(m_type);
    glGenTextures(1, &m_name);
    glBindTexture(target, m_name);
    for (size_t s = 0; s < surfaces; ++s) {
        const std::vector<ImageLevel>& chain = image.surfaces[s];
        ImageLevel made;  // levels the file does not hold, filtered down from the last one it does
        for (int level = 0; level < m_levels; ++level) {
            const ImageLevel* l;
            if (size_t(level) < chain.size()) {
                l = &chain[size_t(level)];
            } else {
                // The first missing level is filtered from the last stored one, later ones from
                // the level just made. With 3 stored and 5 wanted, level 3 comes from chain[2] and
                // level 4 from level 3.
                made = BoxFilterDown(size_t(level) == chain.size() ? chain.back() : made);
                l = &made;
            }
            // Cube faces are uploaded to their own targets, which are consecutive in GL: surface 3
            // goes to negative Y.
            if (m_type == TextureType::Volume)
                glTexImage3D(target, level, GL_RGBA8, l->width, l->height, l->depth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             l->rgba.data());
            else
                glTexImage2D(m_type == TextureType::Cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + s) : target, level,
                             GL_RGBA8, l->width, l->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, l->rgba.data());
        }
    }
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, m_levels - 1);
    glBindTexture(target, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &m_name);
        m_name = 0;
    }
    if (m_name) device->RegisterTexture(this);
}

Texture::~Texture()
{
    // Without a device there is no context to delete in, so the GL name is left alone.
    if (Device* d = GetDevice()) {
        d->UnregisterTexture(this);
        if (m_name) {
            d->MakeCurrent();
            glDeleteTextures(1, &m_name);
        }
    }
}

// Clearing both fields makes later LockRect and UnlockRect calls fail, so UploadLevel is not
// reached without a device.
void Texture::OnDeviceGone()
{
    m_name = 0;
    m_lockedLevel = -1;
}

unsigned Texture::GlTarget() const
{
    return TargetOf(m_type);
}

// One level can be locked at a time, and image-made textures are refused because m_lockable is
// empty. A failed call leaves null bits and zero pitch. Rows are tightly packed: width 100 at
// level 2 in A4R4G4B4 gives 25 * 2 = 50 bytes.
Result Texture::LockRect(int level, LockedRect& out, uint32_t)
{
    out = LockedRect{};
    if (!m_name || m_lockable.empty() || level < 0 || level >= m_levels || m_lockedLevel >= 0) return kInvalidCall;
    const int w = std::max(1, m_width >> level);
    out.pitch = int(w * BytesPerPixel(m_format));
    out.bits = m_lockable[size_t(level)].data();
    m_lockedLevel = level;
    return kOk;
}

Result Texture::UnlockRect(int level)
{
    // The level must be the one that is locked; a mismatch leaves the lock in place.
    if (m_lockedLevel < 0 || level != m_lockedLevel) return kInvalidCall;
    m_lockedLevel = -1;
    if (m_name) UploadLevel(level);
    return kOk;
}

// Replaces the contents within the storage the constructor allocated, so size and format must
// match it. The 2D binding of the active texture unit ends up as 0.
void Texture::UploadLevel(int level)
{
    GetDevice()->MakeCurrent();
    const GlFormat gl = GlFormatOf(m_format);
    const int w = std::max(1, m_width >> level), h = std::max(1, m_height >> level);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl.format, gl.type, m_lockable[size_t(level)].data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace platform::gfx
