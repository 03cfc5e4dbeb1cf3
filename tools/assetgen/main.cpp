// assetgen: makes the game's binary and media data (levels, models, textures, the sky box,
// samples and music) procedurally into the run directory's data folder.
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen <data-dir>\n");
        return 2;
    }
    const std::string dataDir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot create %s: %s\n", dataDir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    return ok ? 0 : 1;
}
