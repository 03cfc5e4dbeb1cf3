// The effect list over arbitrary text, without a graphics device: its lines are read and split,
// nothing is compiled.
#include "fuzz/support/FuzzSupport.h"
#include "render/ShadingManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    file.Assign(data, size);
    ShadingManager shading;
    FUZZ_CHECK(shading.Load(file.Path(), nullptr));
    FUZZ_CHECK(shading.Count() == 0);
    return 0;
}
