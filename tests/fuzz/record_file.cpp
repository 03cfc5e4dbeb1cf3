// The record file readers over arbitrary text: the time trial's (the whole file is a record) and
// the race loader's (the record after LASTTIME). Whatever a record holds, the time trial writes
// it and reads the same position and times back.
#include <cstring>

#include "fuzz/support/FuzzSupport.h"
#include "session/game/LevelFile.h"
#include "session/game/RaceRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();

    RaceRecord record;
    std::FILE* file = fuzz::OpenBytes(data, size);
    FUZZ_CHECK(ReadRaceRecord(file, record));
    std::fclose(file);
    FUZZ_CHECK(record.playerName.size() <= 255);
    FUZZ_CHECK(record.playerName.find('"') == std::string::npos);

    LevelFile level;
    file = fuzz::OpenBytes(data, size);
    FUZZ_CHECK(level.ReadStat(file));
    std::fclose(file);

    if (!WriteRaceRecord("fuzz.stat", record)) return 0;
    RaceRecord back;
    file = std::fopen("fuzz.stat", "r");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(ReadRaceRecord(file, back));
    std::fclose(file);
    FUZZ_CHECK(back.playerName == "blah");
    FUZZ_CHECK(back.position == record.position);
    FUZZ_CHECK(back.time == record.time);
    FUZZ_CHECK(back.lap == record.lap);

    // A time read from text turns into text that reads back to it.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const int ms = ParseRaceTime(text.c_str());
    FUZZ_CHECK(ParseRaceTime(FormatRaceTime(ms).c_str()) == ms);
    return 0;
}
