/*
 * Saves a block of bytes as a file, replacing earlier contents; a failure at any step is printed
 * and returned as false.
 */
#include "FileOutput.h"

#include "platform/Files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace assetgen {

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent folder, so there is nothing to create.
    if (!folder.empty() && !platform::CreateDirectories(folder)) {
        std::fprintf(stderr, "assetgen: cannot create %s\n", folder.c_str());
        return false;
    }
    std::ofstream file;
    if (!platform::OpenOutput(file, path, std::ios::out | std::ios::binary | std::ios::trunc)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check must come after it to catch a late failure.
    file.close();
    if (!file) {
        std::fprintf(stderr, "assetgen: writing %s failed\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace assetgen
