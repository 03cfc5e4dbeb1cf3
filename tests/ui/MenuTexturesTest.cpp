// The pictures the shipped menu forms name: every one is made by the generator and decodes, and
// the plates keep their captions cut through, so the pointer's white highlight still reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "GeneratedTexture.h"

namespace fs = std::filesystem;

namespace {

platform::gfx::Image Decode(const std::string& name) { return uitest::DecodeGeneratedTexture(name); }

// The texture names of the forms: a button's "Image" and an image's "Text".
std::set<std::string> NamedTextures()
{
    std::set<std::string> names;
    const std::regex definition(R"(^\s*(\w+)\s+\w+\s*\{)");
    const std::regex property(R"re(^\s*(Image|Text)\s*=\s*"([^"]*)")re");
    for (const auto& entry : fs::directory_iterator(fs::path(QOR_SOURCE_DIR) / "data" / "forms")) {
        std::ifstream in(entry.path());
        std::string kind;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, definition)) kind = m[1];
            else if (std::regex_search(line, m, property) &&
                     ((kind == "Button" && m[1] == "Image") || (kind == "Image" && m[1] == "Text")))
                names.insert(m[2]);
        }
    }
    return names;
}

TEST(MenuTextures, EveryPictureTheFormsNameIsMadeAndDecodes)
{
    const std::set<std::string> names = NamedTextures();
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(fs::path(QOR_RUN_DIR) / "data" / "Textures" / name));
        EXPECT_FALSE(Decode(name).surfaces.empty());
    }
}

TEST(MenuTextures, PlatesAreSolidWithTheirCaptionCutThrough)
{
    for (const std::string& name : NamedTextures()) {
        if (name.rfind("mbtn_", 0) != 0) continue;
        SCOPED_TRACE(name);
        const platform::gfx::Image image = Decode(name);
        ASSERT_FALSE(image.surfaces.empty());
        const auto& level = image.surfaces[0][0];
        auto alpha = [&](int x, int y) { return level.rgba[(size_t(y) * size_t(level.width) + size_t(x)) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 255);
        EXPECT_EQ(alpha(level.width - 1, level.height - 1), 255);
        int cut = 0;
        for (int x = 0; x < level.width; ++x)
            if (alpha(x, level.height / 2) < 8) ++cut;
        EXPECT_GT(cut, 4) << "the caption shows through the middle row";
    }
}

}  // namespace
