// assetgen: makes the game's binary and media data (levels, models, textures, the sky box,
// samples and music) procedurally into the run directory's data folder. Deterministic: the same
// build always makes the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Generators.h"

namespace {

struct Generator {
    const char* what;
    bool (*run)(const std::string& dataDir);
};

// Each generator writes its own part of the data folder. Order matters only where one reads
// what another wrote (levels place models, so models come first).
const Generator kGenerators[] = {
    {"models", GenerateModels},
    {"sounds", GenerateSounds},
    {"textures", GenerateTextures},
    {"interface textures", GenerateInterfaceTextures},
    {"HUD textures", GenerateHudTextures},
    {"levels", GenerateLevels},
};

}  // namespace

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
    for (const Generator& g : kGenerators) {
        if (!g.run(dataDir)) {
            std::fprintf(stderr, "assetgen: generating %s failed\n", g.what);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
