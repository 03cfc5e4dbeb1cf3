// The sound options file over arbitrary text: the volumes stay within 0 to 255.
#include "fuzz/support/FuzzSupport.h"
#include "sound/SoundManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static SoundManager sound;

    std::FILE* file = fuzz::OpenBytes(data, size);
    sound.ReadOptions(file);
    std::fclose(file);
    for (int volume : {sound.GetMusicVolume(), sound.GetVehicleVolume(), sound.GetEffectsVolume(), sound.GetAmbientVolume()})
        FUZZ_CHECK(volume >= 0 && volume <= 255);
    return 0;
}
