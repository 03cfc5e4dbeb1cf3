// The career file reader over arbitrary text: whatever record it reads, written out again it
// reads back the same.
#include <cstdio>
#include <filesystem>

#include "fuzz/support/FuzzSupport.h"
#include "session/game/CareerRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static const bool folder = std::filesystem::create_directories("data/levels") || true;
    (void)folder;
    CareerRecord record;
    std::FILE* file = fuzz::OpenBytes(data, size);
    FUZZ_CHECK(ReadCareerRecord(file, record));
    std::fclose(file);
    FUZZ_CHECK(record.levelName.size() <= 255);

    record.levelName = "fuzz";
    if (!WriteCareerRecord(record)) return 0;
    CareerRecord back;
    file = std::fopen("data/levels/fuzz.car", "r");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(ReadCareerRecord(file, back));
    std::fclose(file);
    FUZZ_CHECK(back.levelName == "fuzz" && back.place == record.place && back.time == record.time && back.lap == record.lap);
    return 0;
}
