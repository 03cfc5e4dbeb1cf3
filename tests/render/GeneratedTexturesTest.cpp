// The generated textures: every texture the models name and the particle and sky textures the
// renderers ask for exist, in the format their name says, and decode.
#include "render/ModelFile.h"

#include "platform/gfx/TextureLoader.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kTextures = fs::path(QOR_RUN_DIR) / "data" / "Textures";

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The file's signature agrees with its extension, and it decodes to power-of-two sides (the
// textures get mip chains).
void ExpectImage(const std::string& name)
{
    SCOPED_TRACE(name);
    const fs::path path = kTextures / name;
    ASSERT_TRUE(fs::is_regular_file(path));
    const auto bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 18u);
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
    else if (ext == ".bmp")
        EXPECT_EQ(std::memcmp(bytes.data(), "BM", 2), 0);
    else if (ext == ".jpg")
        EXPECT_EQ(std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3), 0);
    else if (ext == ".tga")
        EXPECT_EQ(bytes[2], 2) << "an uncompressed true-colour image";
    else
        ADD_FAILURE() << "unexpected format";
    int w = 0, h = 0, comp = 0;
    ASSERT_TRUE(stbi_info(path.string().c_str(), &w, &h, &comp));
    EXPECT_TRUE(IsPowerOfTwo(w) && IsPowerOfTwo(h)) << w << " x " << h;
    // The game's own decoder reads what the generator wrote, at the size an independent reader sees.
    platform::gfx::Image image;
    std::string error;
    ASSERT_TRUE(platform::gfx::DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_EQ(image.Width(), w);
    EXPECT_EQ(image.Height(), h);
}

TEST(GeneratedTexturesTest, EveryTextureAModelNamesExists)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QOR_RUN_DIR) / "data" / "Models")) {
        if (entry.path().extension() != ".mdl")
            continue;
        ModelFile file;
        ASSERT_TRUE(file.Load(entry.path().string())) << entry.path();
        for (const MaterialRecord& m : file.Materials())
            names.insert(m.TextureName());
    }
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        ExpectImage(name);
}

TEST(GeneratedTexturesTest, ParticleTexturesInTheFormatsTheirNamesSay)
{
    for (const char* name : {"Smoke.tga", "FireParticle.bmp", "Spark.bmp", "OLDMETAL.JPG"})
        ExpectImage(name);
    // Smoke fades out by its alpha channel.
    const auto smoke = ReadAll(kTextures / "Smoke.tga");
    EXPECT_EQ(smoke[16], 32) << "bits per pixel";
}

TEST(GeneratedTexturesTest, SkyBoxIsAnUncompressedCubeWithSkyAboveAndGroundBelow)
{
    const auto b = ReadAll(kTextures / "SkyBoxCube.dds");
    ASSERT_GE(b.size(), 128u);
    EXPECT_EQ(std::memcmp(b.data(), "DDS ", 4), 0);
    EXPECT_EQ(U32(b, 4), 124u);
    const std::uint32_t height = U32(b, 12), width = U32(b, 16);
    EXPECT_EQ(width, height);
    EXPECT_TRUE(IsPowerOfTwo(static_cast<int>(width)));
    // Pixel format: RGB with alpha, 32 bits, A8R8G8B8 masks.
    EXPECT_EQ(U32(b, 80) & 0x41u, 0x41u);
    EXPECT_EQ(U32(b, 88), 32u);
    EXPECT_EQ(U32(b, 92), 0x00FF0000u);
    EXPECT_EQ(U32(b, 104), 0xFF000000u);
    // A cube with all six faces, one level each.
    EXPECT_EQ(U32(b, 112) & 0xFE00u, 0xFE00u);
    ASSERT_EQ(b.size(), 128u + 6u * width * height * 4u);

    // Faces +x, -x, +y, -y, +z, -z: the middle of the top face is blue sky, the bottom's is not.
    auto centre = [&](int face) {
        const std::size_t at = 128 + static_cast<std::size_t>(face) * width * height * 4 +
                               (static_cast<std::size_t>(height / 2) * width + width / 2) * 4;
        return std::vector<int>{b[at + 2], b[at + 1], b[at]};  // stored blue, green, red
    };
    const auto up = centre(2), down = centre(3);
    EXPECT_GT(up[2], up[0] + 40) << "the zenith is blue";
    EXPECT_LT(down[2], down[0] + 30) << "below the horizon is no sky";
}

}  // namespace
