#pragma once

// The generated levels of the build, copied with the textures they name (and the sky's cube) into
// a test's own data folder, where the game's paths ("data\Levels\<name>.qor") find them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "world/BinaryLevelFile.h"

namespace testsupport {

inline const std::filesystem::path kGeneratedData = std::filesystem::path(QOR_RUN_DIR) / "data";

inline void CopyGeneratedLevel(const std::string& name, const std::filesystem::path& dataDir)
{
    namespace fs = std::filesystem;
    const auto options = fs::copy_options::overwrite_existing;
    const fs::path from = kGeneratedData / "levels" / (name + ".qor");
    fs::create_directories(dataDir / "levels");
    fs::create_directories(dataDir / "Textures");
    fs::copy_file(from, dataDir / "levels" / (name + ".qor"), options);
    BinaryLevelFile file;
    ASSERT_TRUE(file.Load(from.string())) << from;
    for (const MaterialRecord& m : file.Materials()) {
        if (m.TextureName().empty()) continue;
        fs::copy_file(kGeneratedData / "Textures" / m.TextureName(), dataDir / "Textures" / m.TextureName(), options);
    }
    fs::copy_file(kGeneratedData / "Textures" / "SkyBoxCube.dds", dataDir / "Textures" / "SkyBoxCube.dds", options);
}

}  // namespace testsupport
