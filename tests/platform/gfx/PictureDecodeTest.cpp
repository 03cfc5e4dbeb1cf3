// Decoding PNG, JPEG, BMP and TGA files: the pixels of each kind of file come out right, the top
// row first, and damaged or lying files (cut short, claiming pictures larger than the limit or
// than their bytes can hold, broken headers and checksums) are refused without being decoded.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/TextureLoader.h"
#include "support/GfxTestWindow.h"

using namespace platform::gfx;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Le16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Le32(Bytes& b, std::uint32_t v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
void Be32(Bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(v >> shift));
}

// A BMP with a 40-byte header and pixel bytes of its own (0x40 each unless given).
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, Bytes pixels)
{
    Bytes b{'B', 'M'};
    Le32(b, std::uint32_t(54 + pixels.size()));
    Le32(b, 0);
    Le32(b, 54);
    Le32(b, 40);
    Le32(b, std::uint32_t(width));
    Le32(b, std::uint32_t(height));
    Le16(b, 1);
    Le16(b, bits);
    for (int i = 0; i < 6; ++i) Le32(b, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}
Bytes Bmp(std::int32_t width, std::int32_t height, std::size_t pixelBytes)
{
    return Bmp(width, height, 24, Bytes(pixelBytes, 0x40));
}

// A TGA without colour map; type 2 plain colour, 10 run-length coded.
Bytes Tga(std::uint16_t width, std::uint16_t height, std::uint8_t type, std::uint8_t bits, bool topFirst, Bytes pixels)
{
    Bytes b{0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(b, width);
    Le16(b, height);
    b.push_back(bits);
    b.push_back(std::uint8_t((bits == 32 ? 8 : 0) | (topFirst ? 0x20 : 0)));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void Chunk(Bytes& png, const char* type, const Bytes& data)
{
    Be32(png, std::uint32_t(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, Crc32(&png[start], png.size() - start));
}

// zlib data in stored (uncompressed) blocks.
Bytes Stored(const Bytes& raw)
{
    Bytes z{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        Le16(z, std::uint32_t(n));
        Le16(z, std::uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, s = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        s = (s + a) % 65521;
    }
    Be32(z, (s << 16) | a);
    return z;
}

// A PNG of the given header whose image data is raw (rows with their filter bytes), with the
// chunks before it (a palette, transparency) given whole.
Bytes Png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour, const Bytes& raw,
          const std::vector<std::pair<const char*, Bytes>>& before = {}, std::uint8_t interlace = 0)
{
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    Be32(ihdr, width);
    Be32(ihdr, height);
    ihdr.insert(ihdr.end(), {depth, colour, 0, 0, interlace});
    Chunk(png, "IHDR", ihdr);
    for (const auto& [type, data] : before) Chunk(png, type, data);
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    return png;
}

Bytes ReadAll(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Bytes b;
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(std::uint8_t(c));
    std::fclose(f);
    return b;
}

// A JPEG from our writer: 16 by 16, the top half red, the bottom half blue.
Bytes WrittenJpeg(const testsupport::TempDir& dir)
{
    std::vector<std::uint32_t> argb(16 * 16, 0xFF0000FFu);
    for (int i = 0; i < 16 * 8; ++i) argb[std::size_t(i)] = 0xFFFF0000u;
    const std::string path = dir.File("halves.jpg");
    EXPECT_TRUE(WriteImageFile(path, 16, 16, argb));
    return ReadAll(path);
}

std::size_t FindMarker(const Bytes& b, std::uint8_t marker)
{
    for (std::size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

struct Decoded {
    bool ok = false;
    std::string error;
    Image image;
};

Decoded Decode(const Bytes& bytes)
{
    Decoded d;
    d.ok = DecodeImage(bytes.data(), bytes.size(), d.image, d.error);
    return d;
}

}  // namespace

TEST(PictureDecodeTest, EveryKindOfFileGivesItsPixelsTopRowFirst)
{
    struct Case {
        const char* what;
        Bytes file;
        int width, height;
        Bytes rgba;
    };
    const std::vector<Case> cases = {
        {"PNG grey", Png(2, 2, 8, 0, {0, 0, 255, 0, 128, 64}), 2, 2,
         {0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 64, 64, 64, 255}},
        {"PNG palette with transparency",
         Png(2, 1, 8, 3, {0, 0, 1}, {{"PLTE", {255, 0, 0, 0, 255, 0}}, {"tRNS", {0}}}), 2, 1,
         {255, 0, 0, 0, 0, 255, 0, 255}},
        {"PNG palette", Png(2, 1, 8, 3, {0, 1, 0}, {{"PLTE", {255, 0, 0, 0, 255, 0}}}), 2, 1,
         {0, 255, 0, 255, 255, 0, 0, 255}},
        {"PNG 1-bit grey", Png(3, 1, 1, 0, {0, 0xA0}), 3, 1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"PNG 16-bit colour with alpha", Png(1, 1, 16, 6, {0, 0xFF, 0xFF, 0x80, 0x80, 0, 0, 0xFF, 0xFF}), 1, 1,
         {255, 128, 0, 255}},
        // Adam7 on 2 x 2: pass 1 holds the top left pixel, pass 6 the top right, pass 7 the row below.
        {"PNG interlaced grey", Png(2, 2, 8, 0, {0, 10, 0, 20, 0, 30, 40}, {}, 1), 2, 2,
         {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}},
        // Rows of 2 pixels of 3 bytes, padded to 8; blue, green, red in the file.
        {"BMP bottom row first", Bmp(2, 2, 24, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 9, 9, 9, 0, 0}), 2, 2,
         {0, 0, 255, 255, 9, 9, 9, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
        {"BMP top row first", Bmp(2, -2, 24, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 9, 9, 9, 0, 0}), 2, 2,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255}},
        // Blue, green, red, alpha in the file.
        {"TGA top row first", Tga(1, 2, 2, 32, true, {0, 0, 255, 255, 255, 0, 0, 128}), 1, 2,
         {255, 0, 0, 255, 0, 0, 255, 128}},
        {"TGA bottom row first", Tga(1, 2, 2, 32, false, {0, 0, 255, 255, 255, 0, 0, 128}), 1, 2,
         {0, 0, 255, 128, 255, 0, 0, 255}},
        {"TGA run-length coded", Tga(3, 1, 10, 24, true, {0x81, 0, 255, 0, 0x00, 1, 2, 3}), 3, 1,
         {0, 255, 0, 255, 0, 255, 0, 255, 3, 2, 1, 255}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok) << c.what << ": " << d.error;
        ASSERT_EQ(d.image.Width(), c.width) << c.what;
        ASSERT_EQ(d.image.Height(), c.height) << c.what;
        EXPECT_EQ(d.image.surfaces[0][0].rgba, c.rgba) << c.what;
    }

    // JPEG is lossy: the halves stay near their colours, red on top.
    testsupport::TempDir dir;
    const Decoded jpeg = Decode(WrittenJpeg(dir));
    ASSERT_TRUE(jpeg.ok) << jpeg.error;
    ASSERT_EQ(jpeg.image.Width(), 16);
    ASSERT_EQ(jpeg.image.Height(), 16);
    const Bytes& px = jpeg.image.surfaces[0][0].rgba;
    auto at = [&](int x, int y, int c) { return int(px[(std::size_t(y) * 16 + std::size_t(x)) * 4 + std::size_t(c)]); };
    EXPECT_GT(at(3, 2, 0), 200);
    EXPECT_LT(at(3, 2, 2), 60);
    EXPECT_LT(at(3, 13, 0), 60);
    EXPECT_GT(at(3, 13, 2), 200);
    EXPECT_EQ(at(3, 13, 3), 255);
}

TEST(PictureDecodeTest, DamagedOrLyingFilesAreRefused)
{
    testsupport::TempDir dir;
    // An 8 x 8 grey ramp, for the PNG cases.
    Bytes raw;
    for (int y = 0; y < 8; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 8; ++x) raw.push_back(std::uint8_t(x * 30 + y));
    }
    const Bytes png = Png(8, 8, 8, 0, raw);
    ASSERT_TRUE(Decode(png).ok);
    auto pngClaiming = [&](std::uint32_t width, std::uint32_t height) {
        Bytes rows(std::size_t(width + 1) * 2, 0);  // two rows of the many claimed
        return Png(width, height, 8, 0, rows);
    };
    Bytes badHeaderCrc = png;
    badHeaderCrc[8 + 8 + 13] ^= 0x55;  // the IHDR's checksum
    Bytes badText = png;
    {
        // A text chunk whose checksum does not match, before the image data.
        const Bytes text{0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0x12, 0x34, 0x56, 0x78};
        badText.insert(badText.begin() + 33, text.begin(), text.end());
    }
    // An image data chunk of no bytes, the real data then read as chunks (this one made
    // stb_image copy from a null pointer).
    Bytes emptyData = png;
    std::memset(&emptyData[33], 0, 4);
    Bytes badPixels = png;
    {
        const Bytes junk(40, 0xA7);
        badPixels = Bytes(png.begin(), png.begin() + 33);
        Chunk(badPixels, "IDAT", junk);
        Chunk(badPixels, "IEND", {});
    }

    const Bytes jpeg = WrittenJpeg(dir);
    ASSERT_TRUE(Decode(jpeg).ok);
    const std::size_t sof = FindMarker(jpeg, 0xC0);
    auto jpegClaiming = [&](std::uint16_t width, std::uint16_t height) {
        Bytes b = jpeg;
        b[sof + 5] = std::uint8_t(height >> 8);
        b[sof + 6] = std::uint8_t(height);
        b[sof + 7] = std::uint8_t(width >> 8);
        b[sof + 8] = std::uint8_t(width);
        return b;
    };
    // 255 codes of ten bits on top of the table's own: more codes than a table can hold (this
    // one made stb_image index past the end of its code table).
    Bytes badHuffman = jpeg;
    const std::size_t dht = FindMarker(jpeg, 0xC4);
    badHuffman[dht + 5 + 9] = 0xFF;

    std::vector<std::uint32_t> argb(4 * 4, 0xFF336699u);
    ASSERT_TRUE(WriteImageFile(dir.File("small.bmp"), 4, 4, argb));
    const Bytes bmp = ReadAll(dir.File("small.bmp"));

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"BMP of 60 bytes claiming 60000 x 60000", Bmp(60000, 60000, 6)},
        {"BMP of 60 bytes claiming 4096 x 4096", Bmp(4096, 4096, 6)},
        {"BMP of 60 bytes claiming 4096 x 4096 top row first", Bmp(4096, -4096, 6)},
        {"BMP claiming the most negative height", Bmp(1, INT_MIN, 6)},
        {"BMP holding every pixel of 20000 x 1", Bmp(20000, 1, 60000)},
        {"BMP cut inside its rows", Bytes(bmp.begin(), bmp.end() - 10)},
        {"BMP cut inside its header", Bytes(bmp.begin(), bmp.begin() + 20)},
        {"TGA of 30 bytes claiming 60000 x 60000", Tga(60000, 60000, 2, 32, true, Bytes(12, 1))},
        {"TGA of 30 bytes claiming 4096 x 4096", Tga(4096, 4096, 2, 32, true, Bytes(12, 1))},
        {"TGA run-length 4096 x 4096 in three packets",
         Tga(4096, 4096, 10, 32, true, {0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4})},
        {"TGA run-length packet cut short", Tga(4, 1, 10, 32, true, {0x03, 1, 2, 3, 4, 5, 6})},
        {"TGA holding every pixel of 20000 x 1", Tga(20000, 1, 2, 32, true, Bytes(80000, 1))},
        {"TGA cut inside its pixels", Tga(4, 4, 2, 32, true, Bytes(60, 1))},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2))},
        {"PNG with a broken header checksum", badHeaderCrc},
        {"PNG with a broken text chunk checksum", badText},
        {"PNG with image data that does not inflate", badPixels},
        {"PNG whose image data chunk claims no bytes", emptyData},
        {"PNG claiming 60000 x 60000", pngClaiming(60000, 60000)},
        {"PNG of a few kilobytes claiming 16384 x 16384", pngClaiming(16384, 16384)},
        {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2))},
        {"JPEG claiming 60000 x 60000", jpegClaiming(60000, 60000)},
        {"JPEG of a few hundred bytes claiming 16000 x 16000", jpegClaiming(16000, 16000)},
        {"JPEG with a broken Huffman table", badHuffman},
        {"JPEG with nothing after its start", {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37}},
        {"neither picture nor TGA", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [what, bytes] : cases) {
        const Decoded d = Decode(bytes);
        EXPECT_FALSE(d.ok) << what << ": decoded to " << d.image.Width() << " x " << d.image.Height();
        EXPECT_FALSE(d.error.empty()) << what;
        EXPECT_TRUE(d.image.surfaces.empty()) << what;
    }
}
