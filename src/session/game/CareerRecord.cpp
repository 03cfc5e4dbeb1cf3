/*
 * Keeps the best result of each career level in a small text file of keyed lines and moves it
 * between disk and memory. A career file is parsed line by line into a record the caller supplies,
 * and BuildCareerTable pairs the folder's level names with its career file names to get a record
 * per level. ApplyCareerResult merges a finished race into a record in memory only, so the result
 * lasts once WriteCareerRecord is called afterwards. A value of 0 stands for "no result yet" in
 * place, time and lap alike.
 */
#include "session/game/CareerRecord.h"

#include <cstring>

#include "app/FileLister.h"
#include "app/Log.h"
#include "app/TextHelpers.h"
#include "platform/Files.h"
#include "session/game/RaceRecord.h"
#include "session/game/RaceTextLines.h"

namespace {

// The match is case-sensitive and tests the leading letters alone. A line shorter than the key
// simply compares unequal.
bool StartsWith(const std::string& line, const char* key) { return line.compare(0, std::strlen(key), key) == 0; }

}  // namespace

std::string CareerFilePath(const std::string& levelName)
{
    return "data/levels/" + levelName + ".car";
}

bool ReadCareerRecord(RaceTextLines& lines, CareerRecord& record)
{
    std::string raw;
    while (lines.Next(raw)) {
        const std::string line = SkipSpaces(raw.c_str());
        if (line.empty() || line[0] == '#') continue;
        if (StartsWith(line, "LEVEL")) {
            const char* open = SkipPastChar(line.c_str(), '"');
            char name[RaceTextLines::kMaxLineLength + 1];
            if (*open == '\0' || !CopyQuotedText(open, name, RaceTextLines::kMaxLineLength)) {
                qlog::Printf("ERROR: %s: the LEVEL line has no closing quote; it is passed over\n", lines.Name().c_str());
                // The record keeps the level name it came in with, and the lines that follow are
                // still read.
                continue;
            }
            record.levelName = name;
        } else if (StartsWith(line, "TIME")) {
            record.time = ParseRaceTime(KeyValue(line.c_str()));
        } else if (StartsWith(line, "LAP")) {
            record.lap = ParseRaceTime(KeyValue(line.c_str()));
        } else if (StartsWith(line, "PLACE")) {
            const char* value = KeyValue(line.c_str());
            record.place = ReadTextInt(value);
        }
    }
    // True whatever the lines held: a key that is absent leaves its field as the caller passed it
    // in.
    return true;
}

// The file stays the caller's to close, as BuildCareerTable does.
bool ReadCareerRecord(std::FILE* file, CareerRecord& record)
{
    RaceTextLines lines(file, "career file");
    return ReadCareerRecord(lines, record);
}

bool WriteCareerRecord(const CareerRecord& record)
{
    // The name is checked before it becomes part of a path. A quote inside it would end the name
    // early when the LEVEL line is read back.
    if (record.levelName.empty() || !platform::StaysInsideFolder(record.levelName) ||
        record.levelName.find('"') != std::string::npos) {
        qlog::Printf("ERROR: {WriteCareerRecord} The level name \"%s\" is no name of the levels folder; nothing is written.\n",
                     record.levelName.c_str());
        return false;
    }
    std::string reason;
    const bool written = platform::WriteFileWhole(
        CareerFilePath(record.levelName),
        [&](std::FILE* file) {
            // The first line that fails to print stops the chain and makes the callback return
            // false.
            return std::fprintf(file, "%s\t\"%s\"\n", "LEVEL", record.levelName.c_str()) > 0 &&
                   std::fprintf(file, "%s\t%d\n", "PLACE", record.place) > 0 &&
                   std::fprintf(file, "%s\t%s\n", "TIME", FormatRaceTime(record.time).c_str()) > 0 &&
                   std::fprintf(file, "%s\t%s\n", "LAP", FormatRaceTime(record.lap).c_str()) > 0;
        },
        &reason);
    if (!written)
        qlog::Printf("ERROR: {WriteCareerRecord} \"%s\" was not written (%s); the earlier result stays.\n",
                     CareerFilePath(record.levelName).c_str(), reason.c_str());
    return written;
}

CareerTable BuildCareerTable(const std::string& folder)
{
    CareerTable table;
    FileLister(folder, "*.lvl", true).List(table.levels);
    FileLister(folder, "*.prix", true).List(table.prix);
    FileLister(folder, "*.car", true).List(table.careers);
    // Kept apart until the loop ends, so that untried levels land behind all the tried ones.
    std::vector<std::string> untried;
    for (const std::string& level : table.levels) {
        bool tried = false;
        for (const std::string& career : table.careers) {
            if (career != level) continue;
            CareerRecord record;
            const std::string path = folder + career + ".car";
            if (std::FILE* file = platform::IsRegularFile(path) ? std::fopen(path.c_str(), "r") : nullptr) {
                ReadCareerRecord(file, record);
                std::fclose(file);
                table.records.push_back(record);
                tried = true;
            } else {
                // Listed but unreadable: the level shows as untried.
                qlog::Printf("ERROR: {BuildCareerTable} \"%s\" cannot be read; the level shows as untried\n", path.c_str());
            }
            break;
        }
        if (!tried) untried.push_back(level);
    }
    // The zeros make ApplyCareerResult accept the first valid result for such a level.
    for (const std::string& level : untried) table.records.push_back(CareerRecord{level, 0, 0, 0});
    return table;
}

// The pointer leads into the caller's vector, so it must not be used after that vector grows or
// goes away.
const CareerRecord* FindCareerRecord(const std::string& levelName, const std::vector<CareerRecord>& records)
{
    for (const CareerRecord& record : records)
        if (record.levelName == levelName) return &record;
    return nullptr;
}

int CareerPoints(int place)
{
    switch (place) {
    case 1: return 10;
    case 2: return 7;
    case 3: return 4;
    case 4: return 1;
    default: return 0;
    }
}

// Example: a stored time of 90000, lap of 30000 and place 2, met by a race of 95000, 29000 and
// place 1, become 90000, 29000 and 1. The three bests may therefore come from different races.
void ApplyCareerResult(CareerRecord& record, int finishTime, int bestLap, int place)
{
    if (finishTime > 0 && (record.time == 0 || finishTime < record.time)) record.time = finishTime;
    if (bestLap > 0 && (record.lap == 0 || bestLap < record.lap)) record.lap = bestLap;
    if (place > 0 && (record.place == 0 || place < record.place)) record.place = place;
}
