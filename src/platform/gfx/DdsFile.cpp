/*
 * Converts between DDS files in memory and images of 8-bit RGBA levels. Reading checks the header,
 * picks a block decoder or a set of channel masks, then walks the pixel data surface by surface
 * and level by level, with one running offset checked against the file size. Writing shares one
 * header routine between 32-bit uncompressed images and single-level DXT textures. The colour
 * encoder calls the block decoder to get its palette, so a change to the decoder's rounding also
 * changes which indices are chosen.
 */
#include "platform/gfx/DdsFile.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx {

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;

// Bits of the header's first flags word, which tell which of the other fields are filled in.
constexpr uint32_t kFlagCaps = 0x1;
constexpr uint32_t kFlagHeight = 0x2;
constexpr uint32_t kFlagWidth = 0x4;
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagPixelFormat = 0x1000;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;

// Bits of the pixel format's own flags word, which decide how ReadDds interprets the pixels.
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;

constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipmap = 0x400000;

// Bits of the second caps word. The six face bits are 10 to 15, together 0xFC00.
constexpr uint32_t kCaps2Cubemap = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;

// These limits are tested while the fields are still unsigned, so the later conversions to int
// cannot turn negative.
constexpr int kMaxExtent = 16384;
constexpr int kMaxDepth = 2048;

// The first character lands in the low byte, the order Read32 produces, so 'DXT1' becomes
// 0x31545844 and can be compared directly with the header field.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Built from single bytes, so p needs no alignment and the result does not depend on the machine's
// byte order. The caller must have checked that four bytes are there.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The header fields after decoding, not an image of the bytes in the file; ReadDds fills each one
// from its own offset.
struct Header {
    uint32_t flags, height, width, pitch, depth, mipCount;
    uint32_t pfFlags, fourCC, bitCount, rMask, gMask, bMask, aMask;
    uint32_t caps, caps2;
};

// Extracts a channel described by a bit mask and scales it to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        // Without this return a zero mask would never show the loop a set bit, and the shift would
        // run past 31.
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        // The largest value the channel can hold. For mask 0x07E0 the shift is 5 and max is 63.
        max = m >> shift;
    }
    uint8_t Get(uint32_t pixel, uint8_t absent) const
    {
        // A format without this channel gets the caller's default: 0 for colour, 255 for alpha.
        if (!mask) return absent;
        const uint32_t v = (pixel & mask) >> shift;
        // Rounds to nearest: with max 63, a value of 32 gives (8160 + 31) / 63 = 130. The product
        // needs 64 bits because a mask may be up to 32 bits wide.
        return uint8_t((uint64_t(v) * 255 + max / 2) / max);
    }
};

// Integer forms of v * 255 / 31 and v * 255 / 63, rounded. Red 16 gives (8432 + 23) >> 6 = 132,
// and the largest values, 31 and 63, both reach 255.
void Decode565(uint16_t c, uint8_t out[3])
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = uint8_t((r * 527 + 23) >> 6);
    out[1] = uint8_t((g * 259 + 33) >> 6);
    out[2] = uint8_t((b * 527 + 23) >> 6);
}

// The colour half of a DXT block into 16 RGBA texels; dxt1 allows the three-colour mode with
// transparent black.
void DecodeColorBlock(const uint8_t* block, uint8_t texels[16][4], bool dxt1)
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    uint8_t palette[4][4];
    Decode565(c0, palette[0]);
    Decode565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    // In DXT1 the order of the end points selects the mode: c0 above c1 means four opaque colours,
    // otherwise three and a transparent black. Other formats use four colours in either order. Red
    // 255 against 0 gives 170 and 85 for the two colours between.
    if (c0 > c1 || !dxt1) {
        for (int c = 0; c < 3; ++c) {
            palette[2][c] = uint8_t((2 * palette[0][c] + palette[1][c] + 1) / 3);
            palette[3][c] = uint8_t((palette[0][c] + 2 * palette[1][c] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int c = 0; c < 3; ++c) {
            palette[2][c] = uint8_t((palette[0][c] + palette[1][c]) / 2);
            palette[3][c] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    }
    // Two bits per texel, row by row, with texel 0 in the lowest bits. The copy also writes alpha,
    // so a separate alpha block has to be decoded afterwards.
    const uint32_t bits = Read32(block + 4);
    for (int i = 0; i < 16; ++i) std::memcpy(texels[i], palette[(bits >> (2 * i)) & 3], 4);
}

// Fills only the alpha bytes and leaves the colours from DecodeColorBlock in place.
void DecodeDxt5Alpha(const uint8_t* block, uint8_t texels[16][4])
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t palette[8];
    palette[0] = uint8_t(a0);
    palette[1] = uint8_t(a1);
    // A larger first end point gives six steps between the two: 200 and 60 make entry 2 (1200 + 60
    // + 3) / 7 = 180. Otherwise, equal values included, there are four steps, and entries 6 and 7
    // are fixed at 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) palette[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (int i = 1; i < 5; ++i) palette[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 3-bit indices cross byte boundaries, so all 48 bits are gathered into one integer first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) texels[i][3] = palette[(bits >> (3 * i)) & 7];
}

// Bytes one level takes in the file, with rows counted as packed. Compressed sizes round up to
// whole 4x4 blocks in each slice: a 5x5 DXT1 level is 2 * 2 * 8 = 32 bytes, and a 1x1 level still
// takes a full block.
size_t SurfaceBytes(const Header& h, int w, int height, int d, bool compressed, uint32_t blockBytes)
{
    if (compressed) return size_t((w + 3) / 4) * size_t((height + 3) / 4) * blockBytes * size_t(d);
    return size_t(w) * size_t(height) * size_t(d) * (h.bitCount / 8);
}

}  // namespace

bool IsDds(const uint8_t* data, size_t size)
{
    return data && size >= 4 && Read32(data) == kMagic;
}

// The result is reset at once and assigned only at the very end, so after any failure the caller
// holds an empty image, not a partly decoded one.
bool ReadDds(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    image = Image{};
    if (!IsDds(data, size)) {
        error = "not a DDS file";
        return false;
    }
    if (size < 4 + kHeaderSize) {
        error = "the DDS header is truncated";
        return false;
    }
    // The offsets below count from just after the magic number. The pixel format structure starts
    // at 72 with its own size field.
    const uint8_t* hp = data + 4;
    if (Read32(hp) != kHeaderSize || Read32(hp + 72) != kPixelFormatSize) {
        error = "the DDS header has a wrong size field";
        return false;
    }
    Header h{};
    h.flags = Read32(hp + 4);
    h.height = Read32(hp + 8);
    h.width = Read32(hp + 12);
    h.pitch = Read32(hp + 16);
    h.depth = Read32(hp + 20);
    h.mipCount = Read32(hp + 24);
    h.pfFlags = Read32(hp + 76);
    h.fourCC = Read32(hp + 80);
    h.bitCount = Read32(hp + 84);
    h.rMask = Read32(hp + 88);
    h.gMask = Read32(hp + 92);
    h.bMask = Read32(hp + 96);
    h.aMask = Read32(hp + 100);
    h.caps = Read32(hp + 104);
    h.caps2 = Read32(hp + 108);

    if (h.width == 0 || h.height == 0 || h.width > uint32_t(kMaxExtent) || h.height > uint32_t(kMaxExtent)) {
        error = "the DDS size is out of range";
        return false;
    }
    const bool cube = (h.caps2 & kCaps2Cubemap) != 0;
    // Both the caps bit and the depth flag are required; with only one of them the depth field is
    // ignored and depth stays 1.
    const bool volume = (h.caps2 & kCaps2Volume) != 0 && (h.flags & kFlagDepth) != 0;
    int depth = 1;
    if (volume) {
        if (h.depth == 0 || h.depth > uint32_t(kMaxDepth)) {
            error = "the DDS volume depth is out of range";
            return false;
        }
        depth = int(h.depth);
    }
    if (cube && volume) {
        error = "a DDS file cannot be both a cube map and a volume";
        return false;
    }
    if (cube) {
        // The surface loop reads six faces one after another, so a file with some left out would
        // have its data assigned to the wrong faces.
        if ((h.caps2 & kCaps2AllFaces) != kCaps2AllFaces) {
            error = "the DDS cube map does not hold all six faces";
            return false;
        }
        if (h.width != h.height) {
            error = "the DDS cube map faces are not square";
            return false;
        }
    }

    const int width = int(h.width), height = int(h.height);
    const int fullChain = FullMipCount(width, height, depth);
    int levels = 1;
    // Without the flag, or with a count of 0 or 1, there is just the base level. Larger counts are
    // cut to the value from FullMipCount.
    if ((h.flags & kFlagMipCount) && h.mipCount > 1) levels = int(std::min<uint32_t>(h.mipCount, uint32_t(fullChain)));

    bool compressed = false;
    uint32_t blockBytes = 0;
    enum class Kind { Masked, Dxt1, Dxt3, Dxt5 } kind = Kind::Masked;
    // A four-character code takes precedence over the mask flags, and anything other than these
    // three codes is refused.
    if (h.pfFlags & kPfFourCC) {
        if (h.fourCC == FourCC('D', 'X', 'T', '1')) {
            kind = Kind::Dxt1;
            blockBytes = 8;
        } else if (h.fourCC == FourCC('D', 'X', 'T', '3')) {
            kind = Kind::Dxt3;
            blockBytes = 16;
        } else if (h.fourCC == FourCC('D', 'X', 'T', '5')) {
            kind = Kind::Dxt5;
            blockBytes = 16;
        } else {
            error = "the DDS pixel format (four-character code) is not supported";
            return false;
        }
        compressed = true;
    } else if (h.pfFlags & (kPfRgb | kPfLuminance | kPfAlpha)) {
        // Whole bytes only, and at most four, so that a pixel fits the 32-bit value the masks are
        // applied to.
        if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) {
            error = "the DDS pixel size is not supported";
            return false;
        }
    } else {
        error = "the DDS pixel format is not supported";
        return false;
    }

    const Channel r(h.rMask), g(h.gMask), b(h.bMask);
    // The alpha mask counts only when a flag announces alpha. Otherwise the mask is zero and Get
    // returns its default, which makes the texels opaque.
    const Channel a((h.pfFlags & (kPfAlphaPixels | kPfAlpha)) ? h.aMask : 0);
    const bool luminance = (h.pfFlags & kPfLuminance) != 0;
    const bool alphaOnly = (h.pfFlags & kPfAlpha) && !(h.pfFlags & (kPfRgb | kPfLuminance));

    size_t pos = 4 + kHeaderSize;
    const int surfaceCount = cube ? 6 : 1;
    Image out;
    out.type = cube ? TextureType::Cube : (volume ? TextureType::Volume : TextureType::Texture2D);
    out.surfaces.resize(size_t(surfaceCount));
    // The file stores each face with all its levels before the next face begins, so pos runs on
    // through both loops.
    for (int s = 0; s < surfaceCount; ++s) {
        int w = width, ht = height, d = depth;
        for (int level = 0; level < levels; ++level) {
            const size_t bytes = SurfaceBytes(h, w, ht, d, compressed, blockBytes);
            // Subtracting instead of adding bytes to pos avoids an overflow. The test comes before
            // the allocation, so a short file that claims a huge size fails before that memory is
            // taken.
            if (pos > size || size - pos < bytes) {
                error = "the DDS pixel data is truncated";
                return false;
            }
            const uint8_t* src = data + pos;
            ImageLevel lvl;
            lvl.width = w;
            lvl.height = ht;
            lvl.depth = d;
            lvl.rgba.assign(size_t(w) * ht * d * 4, 0);
            if (compressed) {
                const int bw = (w + 3) / 4, bh = (ht + 3) / 4;
                for (int z = 0; z < d; ++z)
                    for (int by = 0; by < bh; ++by)
                        for (int bx = 0; bx < bw; ++bx) {
                            // Blocks run left to right, then down, then slice by slice.
                            const uint8_t* block = src + ((size_t(z) * bh + by) * bw + bx) * blockBytes;
                            uint8_t texels[16][4];
                            if (kind == Kind::Dxt1) {
                                DecodeColorBlock(block, texels, true);
                            } else {
                                // In DXT3 and DXT5 the first 8 bytes hold alpha and the last 8
                                // colour. Colour is decoded first because it sets every alpha to
                                // 255, which the steps below then replace.
                                DecodeColorBlock(block + 8, texels, false);
                                if (kind == Kind::Dxt3) {
                                    for (int i = 0; i < 16; ++i) {
                                        // Four bits of alpha per texel, even texels in the low
                                        // half of a byte: texel 5 is the high half of block[2].
                                        // Multiplying by 17 maps 15 to 255.
                                        const uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
                                        texels[i][3] = uint8_t(nibble * 17);
                                    }
                                } else {
                                    DecodeDxt5Alpha(block, texels);
                                }
                            }
                            for (int i = 0; i < 16; ++i) {
                                const int x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                                // Blocks at the right and bottom edges may reach past the level; a
                                // level 2 texels wide keeps only columns 0 and 1 of its block.
                                if (x >= w || y >= ht) continue;
                                std::memcpy(&lvl.rgba[((size_t(z) * ht + y) * w + x) * 4], texels[i], 4);
                            }
                        }
            } else {
                const uint32_t bpp = h.bitCount / 8;
                for (size_t i = 0, n = size_t(w) * ht * d; i < n; ++i) {
                    uint32_t pixel = 0;
                    // Assembled low byte first, the same order as the header's masks.
                    for (uint32_t k = 0; k < bpp; ++k) pixel |= uint32_t(src[i * bpp + k]) << (8 * k);
                    uint8_t* t = &lvl.rgba[i * 4];
                    if (alphaOnly) {
                        // With no colour stored, the texel is white and only its alpha comes from
                        // the file.
                        t[0] = t[1] = t[2] = 255;
                        t[3] = a.Get(pixel, 255);
                    } else if (luminance) {
                        // Luminance is described by the red mask and copied to all three colours.
                        t[0] = t[1] = t[2] = r.Get(pixel, 0);
                        t[3] = a.Get(pixel, 255);
                    } else {
                        t[0] = r.Get(pixel, 0);
                        t[1] = g.Get(pixel, 0);
                        t[2] = b.Get(pixel, 0);
                        t[3] = a.Get(pixel, 255);
                    }
                }
            }
            out.surfaces[size_t(s)].push_back(std::move(lvl));
            pos += bytes;
            // Each side halves, rounding down, and stops at 1: 5 becomes 2, then 1. WriteDds
            // requires the same sequence, so its files read back level for level.
            w = std::max(1, w / 2);
            ht = std::max(1, ht / 2);
            d = std::max(1, d / 2);
        }
    }
    image = std::move(out);
    return true;
}

namespace {

// Appends the magic number and the 124-byte header, 128 bytes in all. The fields go out purely by
// position, so the order of the calls is the file layout; height comes before width.
void PutHeader(std::vector<uint8_t>& out, int width, int height, int depth, int levels, uint32_t pfFlags,
               uint32_t fourCC, uint32_t bitCount, uint32_t linearOrPitch, uint32_t caps2, bool pitch)
{
    Put32(out, kMagic);
    Put32(out, kHeaderSize);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (pitch ? kFlagPitch : kFlagLinearSize);
    if (levels > 1) flags |= kFlagMipCount;
    if (caps2 & kCaps2Volume) flags |= kFlagDepth;
    Put32(out, flags);
    Put32(out, uint32_t(height));
    Put32(out, uint32_t(width));
    Put32(out, linearOrPitch);
    Put32(out, (caps2 & kCaps2Volume) ? uint32_t(depth) : 0);
    Put32(out, uint32_t(levels));
    // Eleven reserved words, which bring the pixel format to offset 72, where ReadDds looks for
    // it.
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, kPixelFormatSize);
    Put32(out, pfFlags);
    Put32(out, fourCC);
    Put32(out, bitCount);
    // A bit count of 0 means block-compressed data, which has no masks. Otherwise they describe
    // the B, G, R, A byte order WriteDds stores.
    Put32(out, bitCount ? 0x00FF0000u : 0);
    Put32(out, bitCount ? 0x0000FF00u : 0);
    Put32(out, bitCount ? 0x000000FFu : 0);
    Put32(out, bitCount ? 0xFF000000u : 0);
    uint32_t caps = kCapsTexture;
    if (levels > 1) caps |= kCapsMipmap | kCapsComplex;
    // Cube maps and volumes count as complex even with a single level.
    if (caps2) caps |= kCapsComplex;
    Put32(out, caps);
    Put32(out, caps2);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
}

// Squared distance of two colours, for picking the nearest palette entry.
int ColorDistance(const uint8_t* a, const uint8_t* b)
{
    // The largest result is 3 * 255 * 255 = 195075, well below the 1 << 30 the searches start
    // from.
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (int(a[c]) - int(b[c])) * (int(a[c]) - int(b[c]));
    return d;
}

// Rounds each channel to the nearest step: 128 becomes 16 in five bits and 32 in six.
uint16_t To565(const uint8_t* c)
{
    return uint16_t(((c[0] * 31 + 127) / 255) << 11 | ((c[1] * 63 + 127) / 255) << 5 | ((c[2] * 31 + 127) / 255));
}

// A simple encoder: the two end points are the darkest and brightest texels; good enough for test
// data and tools, not for shipping art.
void EncodeColor(const uint8_t rgba[64], uint8_t out[8])
{
    // Brightness here is the plain sum of the three channels, at most 765, so the first texel
    // always replaces both starting values. Alpha is not looked at.
    int lo = 0, hi = 0, loSum = 1 << 30, hiSum = -1;
    for (int i = 0; i < 16; ++i) {
        const int s = rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2];
        if (s < loSum) loSum = s, lo = i;
        if (s > hiSum) hiSum = s, hi = i;
    }
    uint16_t c0 = To565(&rgba[hi * 4]), c1 = To565(&rgba[lo * 4]);
    // The larger value must come first, or a DXT1 decoder would switch to three colours and
    // transparent black.
    if (c0 < c1) std::swap(c0, c1);
    uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    uint32_t bits = 0;
    // Equal end points would put a DXT1 decoder in three-colour mode, so the indices stay 0 and
    // every texel takes the first colour.
    if (c0 != c1) {
        uint8_t pal[4][4];
        // Palette entries are the same for every texel: decode once from a block of index 0..3.
        for (int k = 0; k < 4; ++k) {
            uint8_t probe[8] = {block[0], block[1], block[2], block[3]};
            // Repeats the 2-bit index k for all sixteen texels: k = 2 gives 0xAAAAAAAA. Any texel
            // of the decoded probe is then palette entry k.
            const uint32_t b = 0x55555555u * uint32_t(k);
            probe[4] = uint8_t(b);
            probe[5] = uint8_t(b >> 8);
            probe[6] = uint8_t(b >> 16);
            probe[7] = uint8_t(b >> 24);
            uint8_t t[16][4];
            DecodeColorBlock(probe, t, false);
            std::memcpy(pal[k], t[0], 4);
        }
        for (int i = 0; i < 16; ++i) {
            int best = 0, bestD = 1 << 30;
            for (int k = 0; k < 4; ++k) {
                const int dist = ColorDistance(&rgba[i * 4], pal[k]);
                // The strict comparison lets the lowest index win a tie.
                if (dist < bestD) bestD = dist, best = k;
            }
            bits |= uint32_t(best) << (2 * i);
        }
    }
    std::memcpy(out, block, 4);
    out[4] = uint8_t(bits);
    out[5] = uint8_t(bits >> 8);
    out[6] = uint8_t(bits >> 16);
    out[7] = uint8_t(bits >> 24);
}

}  // namespace

// Alpha is dropped: the blocks made here decode as fully opaque.
void EncodeDxt1Block(const uint8_t rgba[64], uint8_t out[8])
{
    EncodeColor(rgba, out);
}

void EncodeDxt5Block(const uint8_t rgba[64], uint8_t out[16])
{
    // Taking the highest alpha as the first end point and the lowest as the second selects the
    // mode with six steps between them, the one the palette below is built for.
    uint8_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        a0 = std::max(a0, rgba[i * 4 + 3]);
        a1 = std::min(a1, rgba[i * 4 + 3]);
    }
    out[0] = a0;
    out[1] = a1;
    uint8_t palette[8];
    palette[0] = a0;
    palette[1] = a1;
    for (int i = 1; i < 7; ++i) palette[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0, bestD = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            const int dist = std::abs(int(rgba[i * 4 + 3]) - int(palette[k]));
            if (dist < bestD) bestD = dist, best = k;
        }
        // With equal end points a decoder uses the other mode, where indices 6 and 7 mean 0 and
        // 255; index 0 gives the right alpha in either mode.
        if (a0 == a1) best = 0;
        bits |= uint64_t(best) << (3 * i);
    }
    // The 48 index bits go out low byte first, the reverse of the gathering in DecodeDxt5Alpha.
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
    EncodeColor(rgba, out + 8);
}

// An empty result is the only sign of failure. The image's shape is checked in full before the
// first byte is produced.
std::vector<uint8_t> WriteDds(const Image& image)
{
    const size_t surfaces = image.surfaces.size();
    if (surfaces == 0 || image.surfaces[0].empty()) return {};
    const int width = image.Width(), height = image.Height(), depth = image.Depth();
    const int levels = image.Levels();
    uint32_t caps2 = 0;
    switch (image.type) {
    case TextureType::Texture2D:
        if (surfaces != 1 || depth != 1) return {};
        break;
    case TextureType::Cube:
        if (surfaces != 6 || width != height || depth != 1) return {};
        caps2 = kCaps2Cubemap | kCaps2AllFaces;
        break;
    case TextureType::Volume:
        if (surfaces != 1) return {};
        caps2 = kCaps2Volume;
        break;
    }
    for (const auto& s : image.surfaces) {
        if (int(s.size()) != levels) return {};
        int w = width, h = height, d = depth;
        for (const ImageLevel& l : s) {
            // The header records only the base size, so a reader works out the other levels by
            // halving; a level of another size would shift all the data after it. The exact byte
            // count also keeps the four-byte steps below inside the vector.
            if (l.width != w || l.height != h || l.depth != d || l.rgba.size() != size_t(w) * h * d * 4) return {};
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            d = std::max(1, d / 2);
        }
    }
    std::vector<uint8_t> out;
    PutHeader(out, width, height, depth, levels, kPfRgb | kPfAlphaPixels, 0, 32, uint32_t(width) * 4, caps2, true);
    for (const auto& s : image.surfaces)
        for (const ImageLevel& l : s)
            for (size_t i = 0; i < l.rgba.size(); i += 4) {
                // B, G, R, A in memory: the 32-bit little-endian value 0xAARRGGBB.
                out.push_back(l.rgba[i + 2]);
                out.push_back(l.rgba[i + 1]);
                out.push_back(l.rgba[i]);
                out.push_back(l.rgba[i + 3]);
            }
    return out;
}

// Writes a single level. Sides must be multiples of 4, so no block has to be padded, and
// level.rgba must hold width * height * 4 bytes.
std::vector<uint8_t> WriteDdsCompressed2D(const ImageLevel& level, DxtKind kind)
{
    if (level.width <= 0 || level.height <= 0 || level.width % 4 || level.height % 4 || level.depth != 1) return {};
    const uint32_t blockBytes = kind == DxtKind::Dxt1 ? 8 : 16;
    const uint32_t code = kind == DxtKind::Dxt1 ? FourCC('D', 'X', 'T', '1')
                          : kind == DxtKind::Dxt3 ? FourCC('D', 'X', 'T', '3')
                                                  : FourCC('D', 'X', 'T', '5');
    const int bw = level.width / 4, bh = level.height / 4;
    std::vector<uint8_t> out;
    // For compressed data the size field holds the whole level, not one row: 64x32 in DXT1 is 16 *
    // 8 * 8 = 1024 bytes.
    PutHeader(out, level.width, level.height, 1, 1, kPfFourCC, code, 0, uint32_t(bw * bh) * blockBytes, 0, false);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            uint8_t rgba[64];
            // Gathers the 4x4 texels of one block row by row, the order the encoders expect.
            for (int i = 0; i < 16; ++i)
                std::memcpy(&rgba[i * 4], &level.rgba[((size_t(by) * 4 + i / 4) * level.width + bx * 4 + i % 4) * 4], 4);
            uint8_t block[16];
            if (kind == DxtKind::Dxt1) {
                EncodeDxt1Block(rgba, block);
            } else if (kind == DxtKind::Dxt5) {
                EncodeDxt5Block(rgba, block);
            } else {
                // Keeps the top four bits of each alpha, two texels to a byte with the even one
                // low. Alpha 200 is stored as 12 and reads back as 204.
                for (int i = 0; i < 8; ++i)
                    block[i] = uint8_t((rgba[(2 * i) * 4 + 3] >> 4) | (rgba[(2 * i + 1) * 4 + 3] >> 4) << 4);
                EncodeColor(rgba, block + 8);
            }
            // A DXT1 block fills only the first 8 of the 16 bytes, so just blockBytes are
            // appended.
            out.insert(out.end(), block, block + blockBytes);
        }
    return out;
}

}  // namespace platform::gfx
