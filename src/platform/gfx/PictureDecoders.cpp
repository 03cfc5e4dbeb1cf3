/*
 * Decodes PNG, JPEG, BMP and TGA files held in memory into one level of RGBA pixels. PNG and JPEG
 * share one path: the library first reports the size, the size is checked, the pixels are
 * reserved, and a second call fills them. For BMP and TGA the header is parsed here, to prove that
 * the size is within the limit and that the file holds enough pixel data, before stb_image decodes
 * it and the result is copied. Each decoder empties the level first and reports failure through
 * Refuse, so a caller gets either a full picture or an empty level with a reason.
 */
#include "platform/gfx/PictureDecoders.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/gfx/PictureCodecs.h"

// A copy of stb_image of our own, reading BMP and TGA only and nothing larger than we take, so
// that no other of its decoders can ever be reached through it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

namespace platform::gfx {

// The same limit is written three times, because the C header and stb_image need macros. These
// checks stop the build when one of them is changed alone.
static_assert(kMaxPictureExtent == QOR_MAX_PICTURE_EXTENT);
static_assert(kMaxPictureExtent == STBI_MAX_DIMENSIONS);

namespace {

// Little-endian whatever the host: bytes 34 12 (hex) give 0x1234. No length is known here, so
// callers check that the bytes exist first.
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// The result is false in every case, so that a caller can report and leave in one return
// statement.
bool Refuse(std::string& error, const char* format, const std::string& reason)
{
    error = std::string(format) + ": " + reason;
    return false;
}

std::string SizeText(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// Takes long long so that an unsigned 32-bit size, a negative width or the magnitude of the lowest
// 32-bit height arrives unchanged. Once this has passed, both values fit an int and width * height
// * 4 is at most 2^30.
bool CheckExtent(const char* format, long long width, long long height, std::string& error)
{
    if (width < 1 || height < 1)
        return Refuse(error, format, "the picture claims a size of " + SizeText(width, height));
    if (width > kMaxPictureExtent || height > kMaxPictureExtent) {
        return Refuse(error, format,
                      "the picture claims " + SizeText(width, height) + " pixels, more than " +
                          std::to_string(kMaxPictureExtent) + " either way");
    }
    return true;
}

bool Reserve(const char* format, ImageLevel& level, int width, int height, std::string& error)
{
    level.width = width;
    level.height = height;
    level.depth = 1;
    try {
        level.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        // Width and height are already set at this point, so the level is reset rather than left
        // claiming pixels it does not have.
        level = ImageLevel{};
        return Refuse(error, format, "no memory for a picture of " + SizeText(width, height));
    }
    return true;
}

using LibraryDecoder = int (*)(const unsigned char*, std::size_t, QorPictureInfo*, unsigned char*, char*,
                               std::size_t);

// Reads the size, checks it against the limit and the file, and only then decodes.
bool DecodeThroughLibrary(const char* format, LibraryDecoder decode, const std::uint8_t* data, std::size_t size,
                          ImageLevel& level, std::string& error)
{
    level = ImageLevel{};
    char reason[256] = {};
    QorPictureInfo info{};
    // A null pixel pointer asks for the size only.
    if (!decode(data, size, &info, nullptr, reason, sizeof reason)) return Refuse(error, format, reason);
    if (!CheckExtent(format, info.width, info.height, error)) return false;
    // Tested before Reserve, so that a short file claiming 16384 x 16384 is refused without asking
    // for the 1 GiB its pixels would take.
    if (info.leastFileBytes > size) {
        return Refuse(error, format,
                      "a picture of " + SizeText(info.width, info.height) + " pixels cannot fit in the " +
                          std::to_string(size) + " bytes of the file");
    }
    if (!Reserve(format, level, int(info.width), int(info.height), error)) return false;
    // The buffer was sized from info, so the same info goes back in: the decoder must find that
    // size again.
    if (!decode(data, size, &info, level.rgba.data(), reason, sizeof reason)) {
        // The decoder may have filled part of the rows before it failed; they are dropped.
        level = ImageLevel{};
        return Refuse(error, format, reason);
    }
    return true;
}

// stb_image decodes a file whose header has been checked; its picture is copied into the level.
bool DecodeThroughStb(const char* format, const std::uint8_t* data, std::size_t size, int width, int height,
                      ImageLevel& level, std::string& error)
{
    level = ImageLevel{};
    // stb_image takes the length as an int, so a larger size would be changed by the cast below.
    if (size > std::size_t(INT_MAX)) return Refuse(error, format, "the file is too large");
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels whatever the file stores; channels receives the
    // file's own count, which is not needed.
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return Refuse(error, format, reason ? reason : "cannot be decoded");
    }
    // stb_image reads the header for itself. If it arrives at another size, the checks made by the
    // caller were about a different picture.
    if (w != width || h != height) {
        stbi_image_free(pixels);
        return Refuse(error, format, "the picture does not have the size its header claims");
    }
    if (!Reserve(format, level, w, h, error)) {
        stbi_image_free(pixels);
        return false;
    }
    std::memcpy(level.rgba.data(), pixels, level.rgba.size());
    stbi_image_free(pixels);
    return true;
}

}  // namespace

bool IsPngFile(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool IsJpegFile(const std::uint8_t* data, std::size_t size)
{
    // The start-of-image marker FF D8, then the FF that opens the next marker.
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsBmpFile(const std::uint8_t* data, std::size_t size)
{
    return data && size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool DecodePng(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error)
{
    return DecodeThroughLibrary("PNG", QorDecodePng, data, size, level, error);
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error)
{
    return DecodeThroughLibrary("JPEG", QorDecodeJpeg, data, size, level, error);
}

bool DecodeBmp(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error)
{
    level = ImageLevel{};
    constexpr const char* kFormat = "BMP";
    if (!IsBmpFile(data, size)) return Refuse(error, kFormat, "not a BMP file");
    // 14 bytes of file header and the four-byte size of the next header, which is read just below.
    if (size < 18) return Refuse(error, kFormat, "the file is shorter than its header");
    const std::uint32_t offset = U32(data + 10);
    const std::uint32_t headerSize = U32(data + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return Refuse(error, kFormat, "a header of " + std::to_string(headerSize) + " bytes is not read");
    if (size < 14 + std::size_t(headerSize)) return Refuse(error, kFormat, "the file is shorter than its header");
    long long width = 0, height = 0;
    unsigned bits = 0, compression = 0;
    // The 12-byte header has 16-bit unsigned sizes and no compression field, so compression stays
    // 0. The longer ones share the layout of their first fields.
    if (headerSize == 12) {
        width = U16(data + 18);
        height = U16(data + 20);
        bits = U16(data + 24);
    } else {
        width = std::int32_t(U32(data + 18));
        // A negative height stores the rows top first.
        height = std::llabs(std::int32_t(U32(data + 22)));
        bits = U16(data + 28);
        compression = U32(data + 30);
    }
    if (!CheckExtent(kFormat, width, height, error)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Refuse(error, kFormat, std::to_string(bits) + " bits per pixel are not read");
    // Compression 3 means uncompressed pixels with colour masks, which exist for 16 and 32 bits
    // only. Run-length and embedded formats are refused, so the size computed below is exact.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        return Refuse(error, kFormat, "compressed pixels are not read");
    // Rows are padded to four bytes; the last one may come without its padding.
    const unsigned long long rowBytes = (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
    // Three pixels of 24 bits are 72 bits: 12 bytes as a padded row, 9 as the last one, so two
    // rows need 21 bytes. The height is at least 1 here, so height - 1 cannot wrap.
    const unsigned long long pixelBytes =
        rowBytes * static_cast<unsigned long long>(height - 1) + (static_cast<unsigned long long>(width) * bits + 7) / 8;
    // The pixels may not start inside the headers, and offset > size is tested before the
    // subtraction, which would otherwise wrap.
    if (offset < 14 + headerSize || offset > size || size - offset < pixelBytes) {
        return Refuse(error, kFormat,
                      "the file holds fewer pixels than the " + SizeText(width, height) + " its header claims");
    }
    return DecodeThroughStb(kFormat, data, size, int(width), int(height), level, error);
}

bool DecodeTga(const std::uint8_t* data, std::size_t size, ImageLevel& level, std::string& error)
{
    level = ImageLevel{};
    constexpr const char* kFormat = "TGA";
    const std::string notPicture = "not a picture file (PNG, JPEG, BMP, TGA or DDS)";
    if (!data || size < 18) return Refuse(error, kFormat, notPicture);
    const unsigned idLength = data[0];
    const unsigned mapType = data[1];
    const unsigned type = data[2];
    const unsigned mapFirst = U16(data + 3);
    const unsigned mapLength = U16(data + 5);
    const unsigned mapBits = data[7];
    const long long width = U16(data + 12);
    const long long height = U16(data + 14);
    const unsigned bits = data[16];
    auto oneOf = [](unsigned v, std::initializer_list<unsigned> set) {
        for (unsigned s : set)
            if (v == s) return true;
        return false;
    };
    // The pixels follow the 18-byte header, the identification field and the colour map, if there
    // is one.
    std::size_t start = 18 + idLength;
    if (mapType == 1) {
        // Colour-mapped: each pixel an 8- or 16-bit index into a map of mapLength colours.
        if (!oneOf(type, {1, 9}) || !oneOf(mapBits, {8, 15, 16, 24, 32}) || !oneOf(bits, {8, 16}))
            return Refuse(error, kFormat, notPicture);
        if (mapLength == 0) return Refuse(error, kFormat, "the colour map is empty");
        // Map entries take whole bytes: 15 bits count as two, and 256 colours of 24 bits as 768
        // bytes.
        start += mapFirst + std::size_t(mapLength) * ((mapBits + 7) / 8);
    } else if (mapType == 0) {
        if (!oneOf(type, {2, 3, 10, 11}) || !oneOf(bits, {8, 15, 16, 24, 32}))
            return Refuse(error, kFormat, notPicture);
    } else {
        return Refuse(error, kFormat, notPicture);
    }
    if (!CheckExtent(kFormat, width, height, error)) return false;
    const std::size_t bytesPerPixel = (bits + 7) / 8;
    const unsigned long long pixels = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    const std::string tooShort = "the file holds fewer pixels than the " + SizeText(width, height) + " its header claims";
    if (start > size) return Refuse(error, kFormat, tooShort);
    if (type < 8) {
        // The types below 8 are stored plainly, so counting the whole pixels left in the file is
        // enough. bits is at least 8 here, so the divisor is never zero.
        if ((size - start) / bytesPerPixel < pixels) return Refuse(error, kFormat, tooShort);
    } else {
        // Run-length packets: a count byte, then one pixel repeated or that many pixels. Every
        // pixel must be in the file: a reader left to run dry would make up the rest.
        std::size_t at = start;
        unsigned long long covered = 0;
        while (covered < pixels) {
            if (at >= size) return Refuse(error, kFormat, tooShort);
            const unsigned packet = data[at++];
            // The low seven bits hold the count less one. With 0x83, one stored pixel covers four;
            // with 0x03, four stored pixels follow.
            const unsigned count = 1 + (packet & 0x7F);
            const std::size_t bytes = (packet & 0x80) ? bytesPerPixel : count * bytesPerPixel;
            // at was below size before it moved on by one, so size - at cannot wrap.
            if (size - at < bytes) return Refuse(error, kFormat, tooShort);
            at += bytes;
            // The last packet may reach past the end of the picture; the loop then stops with
            // covered above pixels.
            covered += count;
        }
    }
    return DecodeThroughStb(kFormat, data, size, int(width), int(height), level, error);
}

}  // namespace platform::gfx
