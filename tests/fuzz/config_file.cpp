// The configuration file reader over arbitrary text: whatever it reads, it writes back in a form
// that reads again to the same values.
#include "app/ConfigFile.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstring>

namespace {

// The names the graphics settings look up, and a few a fuzzer finds easily.
constexpr const char* kNames[] = {"width", "height", "fullscreen", "waitvsync", "enableshadows", "texturequality", "gamma", "a", "b", "_"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    file.Assign(data, size);

    ConfigFile config;
    config.Load(file.Path());
    // Saved as the game saves: a real file, in the scratch folder.
    if (!config.Save("saved.txt")) return 0;
    ConfigFile again;
    FUZZ_CHECK(again.Load("saved.txt"));
    for (const char* name : kNames) {
        for (int type = 1; type <= 5; ++type) {
            unsigned char first[8] = {}, second[8] = {};
            const auto t = static_cast<ConfigValueType>(type);
            const bool had = config.Get(t, name, first, sizeof first);
            FUZZ_CHECK(had == again.Get(t, name, second, sizeof second));
            // Floating values are written with six decimals, so only the whole kinds compare exactly.
            if (had && (t == ConfigValueType::Bool || t == ConfigValueType::Char || t == ConfigValueType::Int))
                FUZZ_CHECK(std::memcmp(first, second, sizeof first) == 0);
        }
    }
    return 0;
}
