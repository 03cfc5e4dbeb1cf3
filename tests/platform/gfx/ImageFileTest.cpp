/*
 * Checks image files in both directions: DDS images are written, read back and compared, damaged
 * ones must be refused, and ordinary picture files are saved to a temporary directory and loaded
 * again. The helpers build a gradient whose channels depend on position, extend it to a full mip
 * chain and compare two levels within a tolerance. Uncompressed images must come back byte for
 * byte, while block-compressed and JPEG ones only have to come close. The last test checks the box
 * filter that the chains are built with.
 */
#include <gtest/gtest.h>

#include <stb_dxt.h>

#include <cstring>
#include <fstream>

#include "platform/gfx/DdsFile.h"
#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/TextureLoader.h"
#include "support/GfxTestWindow.h"

using namespace platform::gfx;

namespace {

// Red grows with x, green with y and blue with z, and alpha falls with x, so swapped axes, slices
// or channels show up in a comparison. Texels are stored with x running fastest, then y, then z.
ImageLevel Gradient(int w, int h, int d = 1)
{
    ImageLevel l;
    l.width = w;
    l.height = h;
    l.depth = d;
    for (int z = 0; z < d; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Scaled so that the last column reaches 255: in a width of 8, x = 3 gives 109 and
                // x = 7 gives 255. The max keeps a width of 1 from dividing by zero.
                l.rgba.push_back(uint8_t(x * 255 / std::max(1, w - 1)));
                l.rgba.push_back(uint8_t(y * 255 / std::max(1, h - 1)));
                l.rgba.push_back(uint8_t(z * 60));
                l.rgba.push_back(uint8_t(255 - x));
            }
    return l;
}

// Halves the last level until every side is 1, so 8 x 4 gives 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
std::vector<ImageLevel> Chain(ImageLevel top)
{
    std::vector<ImageLevel> chain{top};
    while (chain.back().width > 1 || chain.back().height > 1 || chain.back().depth > 1)
        chain.push_back(BoxFilterDown(chain.back()));
    return chain;
}

bool Near(const ImageLevel& a, const ImageLevel& b, int tolerance)
{
    // The sizes are compared first, which also keeps the index into b within range.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return false;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (std::abs(int(a.rgba[i]) - int(b.rgba[i])) > tolerance) return false;
    return true;
}

}  // namespace

TEST(DdsFileTest, OurWriterRoundTripsTwoDimensionalCubeAndVolumeImagesWithTheirChains)
{
    Image flat;
    flat.surfaces.push_back(Chain(Gradient(8, 4)));
    Image cube;
    cube.type = TextureType::Cube;
    for (int f = 0; f < 6; ++f) cube.surfaces.push_back(Chain(Gradient(4, 4)));
    Image volume;
    volume.type = TextureType::Volume;
    volume.surfaces.push_back(Chain(Gradient(4, 4, 4)));
    for (const Image* img : {&flat, &cube, &volume}) {
        const std::vector<uint8_t> bytes = WriteDds(*img);
        ASSERT_FALSE(bytes.empty());
        Image back;
        std::string error;
        ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_EQ(back.type, img->type);
        ASSERT_EQ(back.surfaces.size(), img->surfaces.size());
        for (size_t s = 0; s < back.surfaces.size(); ++s) {
            ASSERT_EQ(back.surfaces[s].size(), img->surfaces[s].size());
            for (size_t l = 0; l < back.surfaces[s].size(); ++l)
                EXPECT_EQ(back.surfaces[s][l].rgba, img->surfaces[s][l].rgba) << s << " " << l;
        }
    }
    // A cube needs six square faces of one size.
    Image notCube = cube;
    // Leaves five faces. WriteDds reports an image it cannot write by returning no bytes.
    notCube.surfaces.pop_back();
    EXPECT_TRUE(WriteDds(notCube).empty());
}

TEST(DdsFileTest, BlockCompressedImagesDecode)
{
    // Block compression keeps four colours on a line per block: a grey ramp survives it closely.
    ImageLevel picture;
    picture.width = picture.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Runs from 0 in the first corner to 14 * 255 / 14 = 255 in the opposite one. Alpha
            // falls from 255 to 45 across a row, so it differs from the grey.
            const uint8_t grey = uint8_t((x + y) * 255 / 14);
            picture.rgba.insert(picture.rgba.end(), {grey, grey, grey, uint8_t(255 - 30 * x)});
        }
    // Our own encoders, and stb's for an independent check of the decoder.
    for (DxtKind kind : {DxtKind::Dxt1, DxtKind::Dxt3, DxtKind::Dxt5}) {
        const auto bytes = WriteDdsCompressed2D(picture, kind);
        Image back;
        std::string error;
        ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), back, error)) << error;
        // The DXT1 file is expected to come back opaque, so the falling alpha is replaced by 255
        // for that kind only.
        ImageLevel expected = picture;
        if (kind == DxtKind::Dxt1)
            for (size_t i = 3; i < expected.rgba.size(); i += 4) expected.rgba[i] = 255;
        EXPECT_TRUE(Near(back.surfaces[0][0], expected, 26)) << int(kind);
    }
    // Our writer supplies the header and a file of the right size; the blocks after it are then
    // overwritten with stb's.
    std::vector<uint8_t> stbFile = WriteDdsCompressed2D(picture, DxtKind::Dxt5);
    // Four bytes of magic and a header of 124.
    const size_t header = 128;
    for (int b = 0; b < 4; ++b) {
        uint8_t block[64];
        // Gathers the 4 x 4 texels of block b, with b % 2 as its column and b / 2 as its row. For
        // b = 3 and i = 5 this is texel (5, 5), at byte (5 * 8 + 5) * 4 = 180.
        for (int i = 0; i < 16; ++i)
            std::memcpy(&block[i * 4], &picture.rgba[((size_t(b / 2) * 4 + i / 4) * 8 + (b % 2) * 4 + i % 4) * 4], 4);
        // The 1 asks for alpha, which makes each block 16 bytes long and matches the step between
        // blocks.
        stb_compress_dxt_block(&stbFile[header + size_t(b) * 16], block, 1, STB_DXT_HIGHQUAL);
    }
    Image back;
    std::string error;
    ASSERT_TRUE(ReadDds(stbFile.data(), stbFile.size(), back, error)) << error;
    EXPECT_TRUE(Near(back.surfaces[0][0], picture, 26));
}

TEST(DdsFileTest, MalformedFilesAreRefused)
{
    Image cube;
    cube.type = TextureType::Cube;
    for (int f = 0; f < 6; ++f) cube.surfaces.push_back({Gradient(4, 4)});
    const std::vector<uint8_t> good = WriteDds(cube);
    // A refusal must also give a message and leave no surfaces behind in the image.
    auto refuse = [](std::vector<uint8_t> bytes, const char* why) {
        Image img;
        std::string error;
        EXPECT_FALSE(ReadDds(bytes.data(), bytes.size(), img, error)) << why;
        EXPECT_FALSE(error.empty()) << why;
        EXPECT_TRUE(img.surfaces.empty()) << why;
    };
    refuse({}, "empty");
    refuse(std::vector<uint8_t>(good.begin(), good.begin() + 60), "header cut");
    refuse(std::vector<uint8_t>(good.begin(), good.end() - 1), "pixels cut");
    // Each call changes one value in a new copy of the good file, so a case fails for that value
    // alone. Offsets count from the start of the file, magic included.
    auto poke = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    refuse(poke(0, 0x12345678), "magic");
    refuse(poke(4, 100), "header size");
    refuse(poke(16, 0x7FFFFFFF), "width");
    // The flags still say cube, but name only one of its faces.
    refuse(poke(112, 0x200 | 0x400), "five faces missing");
    std::vector<uint8_t> ati2 = poke(80, 0x4);  // a four-character code we do not read
    // The flag set above only says that a code is present; the code itself follows it here.
    std::memcpy(&ati2[84], "ATI2", 4);
    refuse(ati2, "unknown compression");
    refuse(poke(88, 12), "odd pixel size");
}

TEST(ImageLoaderTest, PictureFilesDecodeTopRowFirst)
{
    testsupport::TempDir dir;
    // All blue except the top left pixel, so a file loaded bottom row first would start with blue.
    std::vector<uint32_t> argb(4 * 2, 0xFF0000FF);
    argb[0] = 0xFFFF0000;  // top left red
    for (const char* ext : {"png", "tga", "bmp"}) {
        const std::string path = dir.File(std::string("pic.") + ext);
        ASSERT_TRUE(WriteImageFile(path, 4, 2, argb)) << ext;
        Image img;
        std::string error;
        ASSERT_TRUE(LoadImageFile(path, img, error)) << ext << ": " << error;
        ASSERT_EQ(img.Width(), 4);
        ASSERT_EQ(img.Height(), 2);
        const auto& px = img.surfaces[0][0].rgba;
        EXPECT_EQ(px[0], 255) << ext;
        EXPECT_EQ(px[2], 0) << ext;
        // Pixel 4 is the first of the second row in a width of 4, and channel 2 is blue.
        EXPECT_EQ(px[4 * 4 + 2], 255) << ext;  // the row below is blue
    }
    // JPG is lossy: near enough.
    ASSERT_TRUE(WriteImageFile(dir.File("pic.jpg"), 4, 2, std::vector<uint32_t>(8, 0xFF808080)));
    Image jpg;
    std::string error;
    ASSERT_TRUE(LoadImageFile(dir.File("pic.jpg"), jpg, error)) << error;
    EXPECT_NEAR(jpg.surfaces[0][0].rgba[0], 0x80, 8);

    Image none;
    EXPECT_FALSE(LoadImageFile(dir.File("missing.png"), none, error));
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // it is loaded.
    std::ofstream(dir.File("junk.png")) << "not a picture";
    EXPECT_FALSE(LoadImageFile(dir.File("junk.png"), none, error));
    EXPECT_FALSE(error.empty());
}

TEST(ImageLoaderTest, BoxFilterAveragesBlocks)
{
    ImageLevel l;
    l.width = 3;
    l.height = 1;
    // Red holds 0, 90 and 120, and (0 + 90 + 120) / 3 = 70.
    l.rgba = {0, 0, 0, 255, 90, 0, 0, 255, 120, 0, 0, 255};
    const ImageLevel half = BoxFilterDown(l);
    EXPECT_EQ(half.width, 1);
    EXPECT_EQ(half.height, 1);
    EXPECT_EQ(half.rgba[0], 70);  // an odd last column joins the block before it
    EXPECT_EQ(FullMipCount(8, 4), 4);
    EXPECT_EQ(FullMipCount(1, 1), 1);
    // Depth counts as well: 16, 8, 4, 2 and 1 make five levels, though 4 x 4 alone would need
    // three.
    EXPECT_EQ(FullMipCount(4, 4, 16), 5);
}
