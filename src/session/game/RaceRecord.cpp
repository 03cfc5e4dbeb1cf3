/*
 * Turns a race record into tab-separated text and back. Reading takes lines from RaceTextLines,
 * chooses the field by the word a line begins with and hands the value to the number or time
 * reader; writing prints one line per field inside a platform::WriteFileWhole callback.
 * FormatRaceTime and ParseRaceTime are the two halves of one time format, so a change to one needs
 * the matching change in the other.
 */
#include "session/game/RaceRecord.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/Log.h"
#include "app/TextHelpers.h"
#include "platform/Files.h"
#include "session/game/RaceTextLines.h"

std::string FormatRaceTime(int ms)
{
    char buffer[48];
    // 125007 ms gives 2 minutes, 125 % 60 = 5 seconds and a rest of 7 ms, written "2:05:007".
    std::snprintf(buffer, sizeof buffer, "%d:%.2d:%.3d", ms / 60000, (ms / 1000) % 60, ms % 1000);
    return buffer;
}

int ParseRaceTime(const char* text)
{
    const char* p = SkipSpaces(text);
    const long long minutes = ReadTextInt(p);
    p = SkipPastChar(p, ':');
    const long long seconds = ReadTextInt(p);
    p = SkipPastChar(p, ':');
    const long long milliseconds = ReadTextInt(p);
    // Summed in 64 bits: 40000 minutes alone are 2400000000 ms, past the range of int, and the
    // clamp needs the true total.
    const long long total = minutes * 60000 + seconds * 1000 + milliseconds;
    return static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

namespace {

bool StartsWith(const std::string& line, const char* key) { return line.compare(0, std::strlen(key), key) == 0; }

}  // namespace

bool ReadRaceRecord(RaceTextLines& lines, RaceRecord& record)
{
    std::string raw;
    while (lines.Next(raw)) {
        const std::string line = SkipSpaces(raw.c_str());
        if (line.empty() || line[0] == '#') continue;
        if (StartsWith(line, "PLAYER")) {
            const char* open = SkipPastChar(line.c_str(), '"');
            // A line from RaceTextLines has at most kMaxLineLength characters, so the quoted text
            // fits with room for the terminator.
            char name[RaceTextLines::kMaxLineLength + 1];
            if (*open == '\0' || !CopyQuotedText(open, name, RaceTextLines::kMaxLineLength)) {
                qlog::Printf("ERROR: %s: the PLAYER line has no closing quote; the rest of the record is not read\n",
                             lines.Name().c_str());
                break;
            }
            record.playerName = name;
        } else if (StartsWith(line, "POSITION")) {
            const char* value = KeyValue(line.c_str());
            record.position = ReadTextInt(value);
        } else if (StartsWith(line, "LAP")) {
            record.lap = ParseRaceTime(KeyValue(line.c_str()));
        } else if (StartsWith(line, "TIME")) {
            record.time = ParseRaceTime(KeyValue(line.c_str()));
        }
    }
    // True on every path: after an early stop the fields already read stay, and those not read
    // keep what the caller passed in.
    return true;
}

bool ReadRaceRecord(std::FILE* file, RaceRecord& record)
{
    RaceTextLines lines(file, "record file");
    return ReadRaceRecord(lines, record);
}

bool WriteRaceRecord(std::string_view path, const RaceRecord& record)
{
    std::string reason;
    const bool written = platform::WriteFileWhole(
        path,
        [&](std::FILE* file) {
            // fprintf returns a negative number on failure, so the chain stops at the first line
            // that fails and the callback returns false.
            return std::fprintf(file, "PLAYER\t\"%s\"\n", "blah") > 0 &&
                   std::fprintf(file, "POSITION\t%d\n", record.position) > 0 &&
                   std::fprintf(file, "TIME\t%s\n", FormatRaceTime(record.time).c_str()) > 0 &&
                   std::fprintf(file, "LAP\t%s\n", FormatRaceTime(record.lap).c_str()) > 0;
        },
        &reason);
    if (!written)
        qlog::Printf("ERROR: the record file %.*s was not written: %s\n", static_cast<int>(path.size()), path.data(),
                     reason.c_str());
    return written;
}
