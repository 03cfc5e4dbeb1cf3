#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class RaceTextLines;

// A level's record: who set it, the place, the race time and the best lap. All 0 and empty when
// there is none.
struct RaceRecord {
    std::string playerName;
    int position = 0;
    int time = 0;  // ms
    int lap = 0;   // ms
};

// Race times as the record and career files write them: minutes:seconds:milliseconds, minutes
// not wrapped (83456 ms is "1:23:456", an hour is "60:00:000").
std::string FormatRaceTime(int ms);
// The text back to ms: a missing field counts as 0; a result beyond 32 bits stops at the nearest
// end of the range.
int ParseRaceTime(const char* text);

// The record block: every line to the end fills the record from PLAYER, POSITION, TIME and LAP
// in any order, later lines winning. A PLAYER line without its closing quote ends the reading.
bool ReadRaceRecord(std::FILE* file, RaceRecord& record);
bool ReadRaceRecord(RaceTextLines& lines, RaceRecord& record);

// The time trial's record file, written whole or not at all: PLAYER, POSITION, TIME and LAP.
// The time trial does not know its driver's name and writes the name "blah".
bool WriteRaceRecord(std::string_view path, const RaceRecord& record);
