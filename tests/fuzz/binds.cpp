// The key-bindings file over arbitrary text: every binding kept names a key and an action that
// exist, and what is kept is written and read back unchanged.
#include "fuzz/support/FuzzSupport.h"
#include "input/InputManager.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static InputManager input;

    std::FILE* file = fuzz::OpenBytes(data, size);
    input.ReadBinds(file);
    std::fclose(file);

    float x = 0.0f, y = 0.0f;
    input.GetMouseSensitivity(x, y);
    FUZZ_CHECK(std::isfinite(x) && std::isfinite(y));
    const auto binds = input.GetBinds();
    for (const auto& [key, action] : binds) FUZZ_CHECK(key < kKeyCodeCount && action < kActionCount);

    const int steering = input.GetMouseSteering();
    input.SaveBinds();
    input.LoadBinds();
    FUZZ_CHECK(input.GetBinds() == binds);
    FUZZ_CHECK(input.GetMouseSteering() == steering);
    return 0;
}
