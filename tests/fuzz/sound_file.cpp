// The sound-file reader (WAV, Ogg, MP3 through libsndfile) over arbitrary bytes: the whole-file
// mono read that samples use, and the streamed stereo read with a rewind that music uses.
#include "fuzz/support/FuzzSupport.h"
#include "platform/audio/SoundFileReader.h"

#include <vector>

using namespace platform::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    file.Assign(data, size);

    std::vector<std::int16_t> samples;
    int rate = 0;
    std::string error;
    if (ReadMonoSamples(file.Path(), samples, rate, error)) {
        FUZZ_CHECK(!samples.empty() && static_cast<std::int64_t>(samples.size()) <= kMaxSampleFrames);
        FUZZ_CHECK(rate >= 1000 && rate <= 384000);
    } else {
        FUZZ_CHECK(samples.empty());
    }

    std::unique_ptr<SoundFileReader> reader = SoundFileReader::Open(file.Path(), error);
    if (!reader) return 0;
    std::vector<std::int16_t> stereo(2 * 1024);
    // Bounded: a stream that never ends is the music's business, not this reader's.
    for (int pass = 0; pass < 2; ++pass) {
        for (int block = 0; block < 64; ++block) {
            const std::size_t got = reader->ReadStereo(stereo.data(), 1024);
            FUZZ_CHECK(got <= 1024);
            if (got == 0) break;
        }
        reader->Rewind();
    }
    return 0;
}
