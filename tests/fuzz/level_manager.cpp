// The level manager's load over arbitrary bytes, without a graphics device: the level file, the
// materials, the hand-over of crates and props to a hosting server and the drawing tree.
#include "fuzz/support/FuzzSupport.h"
#include "render/FileRecords.h"
#include "world/LevelManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    static LevelManager levels;
    static const bool handOverSet = [] {
        LevelManager::ServerHandOver handOver;
        handOver.spawnCrate = [](int prototype, const Vector3& position, const Vector3& direction, const Vector3& up) {
            FUZZ_CHECK(prototype == 1 || prototype == 2);
            FUZZ_CHECK(IsSanePosition(position) && IsSaneDirection(direction) && IsSaneDirection(up));
        };
        handOver.spawnProp = [](const LevelManager::LevelProp& prop) {
            FUZZ_CHECK(IsSanePosition(prop.position) && IsSaneDirection(prop.direction) && IsSaneDirection(prop.up));
            FUZZ_CHECK(IsSaneMass(prop.mass));
        };
        levels.SetServerHandOver(std::move(handOver));
        return true;
    }();
    (void)handOverSet;

    file.Assign(data, size);
    if (levels.LoadFile("fuzz", file.Path())) FUZZ_CHECK(levels.IsLoaded());
    levels.Unload();
    return 0;
}
