// A sound list over arbitrary text, without a sound device: every line is read and its sample
// asked for; none loads, as there is no mixer and the scratch folder holds no sounds.
#include "fuzz/support/FuzzSupport.h"
#include "sound/SoundManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static SoundManager sound;

    std::FILE* file = fuzz::OpenBytes(data, size);
    sound.ReadSoundList(file, "data\\Sounds\\Fuzz.txt");
    std::fclose(file);
    FUZZ_CHECK(sound.GetSamples().empty());
    return 0;
}
