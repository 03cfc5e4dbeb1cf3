// The generated interface textures: each exists, decodes through the game's own decoder at a
// power-of-two size, and has the shape its widget relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GeneratedTexture.h"

namespace fs = std::filesystem;

namespace {

platform::gfx::Image Decode(const std::string& name) { return uitest::DecodeGeneratedTexture(name); }

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Red, green, blue, alpha of a texel of the largest level.
const uint8_t* Texel(const platform::gfx::Image& image, int x, int y)
{
    const auto& level = image.surfaces[0][0];
    return &level.rgba[(size_t(y) * size_t(level.width) + size_t(x)) * 4];
}

TEST(InterfaceTexturesTest, EveryNamedTextureDecodes)
{
    for (const char* name : {"scroll0.tga", "scroll1.tga", "scroll_up.bmp", "scroll_down.bmp", "button.png",
                             "button_ok.png", "button_cancel.png"}) {
        const platform::gfx::Image image = Decode(name);
        ASSERT_FALSE(image.surfaces.empty()) << name;
        EXPECT_TRUE(IsPowerOfTwo(image.Width()) && IsPowerOfTwo(image.Height())) << name;
    }
}

TEST(InterfaceTexturesTest, ArrowsPointLeftOnClearGroundAndTheLitOneIsYellow)
{
    for (const char* name : {"scroll0.tga", "scroll1.tga"}) {
        const platform::gfx::Image image = Decode(name);
        ASSERT_FALSE(image.surfaces.empty());
        const int w = image.Width(), h = image.Height();
        EXPECT_EQ(Texel(image, 0, 0)[3], 0) << name << ": the corners are clear";
        EXPECT_EQ(Texel(image, w - 1, h - 1)[3], 0) << name;
        EXPECT_EQ(Texel(image, w / 2, h / 2)[3], 255) << name << ": the middle is solid";
        // The point is on the left: at a quarter of the width only the middle row is covered.
        EXPECT_GT(Texel(image, w / 4, h / 2)[3], 200) << name;
        EXPECT_EQ(Texel(image, w / 4, h / 5)[3], 0) << name;
        EXPECT_GT(Texel(image, w * 3 / 4, h / 5)[3], 200) << name;
    }
    const platform::gfx::Image litArrow = Decode("scroll1.tga");
    ASSERT_FALSE(litArrow.surfaces.empty());
    const uint8_t* lit = Texel(litArrow, 16, 16);
    EXPECT_GT(lit[0], 180);
    EXPECT_GT(lit[1], 140);
    EXPECT_LT(lit[2], 80);
}

TEST(InterfaceTexturesTest, StepKeysArePlatesWithOpposedArrows)
{
    const platform::gfx::Image up = Decode("scroll_up.bmp");
    const platform::gfx::Image down = Decode("scroll_down.bmp");
    ASSERT_FALSE(up.surfaces.empty());
    ASSERT_FALSE(down.surfaces.empty());
    // Off the middle, the up key's arrow is wide near its bottom and the down key's near its top.
    EXPECT_GT(Texel(up, 9, 11)[0], 150);
    EXPECT_LT(Texel(up, 9, 21)[0], 60);
    EXPECT_LT(Texel(down, 9, 11)[0], 60);
    EXPECT_GT(Texel(down, 9, 21)[0], 150);
    EXPECT_LT(Texel(up, 16, 10)[0], 60) << "the up key's point";
    EXPECT_EQ(Texel(up, 0, 0)[3], 255) << "no alpha: an opaque key";
}

}  // namespace
