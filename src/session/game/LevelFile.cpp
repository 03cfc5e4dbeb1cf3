/*
 * Reads a race's text file and its record into members, then applies them to a RaceSetup in a
 * separate step. Reading never touches the race, so ApplyTo can refuse an unusable file before
 * anything is changed. ReadLine picks a key by the start of a line, and keys whose data lies on
 * further lines take those from the same RaceTextLines, so each must consume exactly its own lines
 * for the next key to be found. Optional members keep a missing key apart from one that was given.
 */
#include "session/game/LevelFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <strings.h>

#include "app/Log.h"
#include "app/TextHelpers.h"
#include "platform/Files.h"
#include "session/game/RaceSetup.h"
#include "session/game/RaceTextLines.h"

namespace {

// Only the beginning is compared, so a key that starts with another key has to be tested first. A
// line shorter than the key simply does not match.
bool StartsWith(const std::string& line, const char* key) { return line.compare(0, std::strlen(key), key) == 0; }

// Opens a file the loader may read: a regular file only (a pipe or a device would hold the
// loader waiting). Null when there is none.
std::FILE* OpenTextFile(const std::string& path)
{
    if (!platform::IsRegularFile(path)) return nullptr;
    return platform::OpenFile(path, "r");
}

}  // namespace

LevelFile::LevelFile(std::string_view levelName)
{
    const std::string name(levelName);
    m_raceFilePath = "data/levels/" + name + ".lvl";
    m_recordFilePath = "data/levels/" + name + ".stat";
    if (!platform::StaysInsideFolder(name)) {
        qlog::Printf("ERROR: {LevelFile} The level name \"%s\" leaves the levels folder; no race file is read.\n",
                     name.c_str());
        // Cleared paths and an unset m_read leave an object that ApplyTo refuses; its message then
        // says "race file" in place of a path.
        m_raceFilePath.clear();
        m_recordFilePath.clear();
        return;
    }
    std::FILE* race = OpenTextFile(m_raceFilePath);
    // The path is kept, so ApplyTo can name the file it lacked. The record is not looked for in
    // this case.
    if (!race) {
        std::cout << "File Not Found" << std::endl << "LevelFile Wasn't good" << std::endl;
        return;
    }
    ReadLvl(race);
    std::fclose(race);
    if (std::FILE* record = OpenTextFile(m_recordFilePath)) {
        ReadStat(record);
        std::fclose(record);
    }
}

bool LevelFile::ReadLvl(std::FILE* file)
{
    RaceTextLines lines(file, m_raceFilePath.empty() ? std::string_view("race file") : m_raceFilePath);
    // Set before any line is read: an empty file counts as read and is refused later for having no
    // checkpoints.
    m_read = true;
    std::string line;
    while (lines.Next(line)) ReadLine(lines, line);
    return true;
}

void LevelFile::ReadDescription(RaceTextLines& lines)
{
    // The description may span several lines, so it is cut from the unread text as a whole rather
    // than line by line.
    const std::string_view rest = lines.Rest();
    const std::size_t open = rest.find('"');
    if (open == std::string_view::npos) {
        qlog::Printf("WARNING %s: DESC without its opening quote takes the rest of the file\n", lines.Name().c_str());
        lines.Advance(rest.size());
        return;
    }
    // The character after the opening quote is the line end of a lone quote: not text.
    std::size_t from = open + 1;
    if (from < rest.size() && rest[from] == '\r' && from + 1 < rest.size() && rest[from + 1] == '\n')
        from += 2;
    else if (from < rest.size())
        from += 1;
    // When the quote is the last character, from equals rest.size(): find then reports no closing
    // quote and substr gives an empty text, with no exception.
    const std::size_t close = rest.find('"', from);
    const std::string_view text = rest.substr(from, close == std::string_view::npos ? std::string_view::npos : close - from);
    m_description.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Windows line ends become plain ones: "Win.\r\nFast." is stored as "Win.\nFast.". A lone
        // carriage return is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        m_description += text[i];
    }
    // Reading resumes just behind the closing quote. With no closing quote the rest of the file is
    // the description, and no later key is read.
    lines.Advance(close == std::string_view::npos ? rest.size() : close + 1);
}

void LevelFile::ReadLine(RaceTextLines& lines, const std::string& raw)
{
    const std::string line = SkipSpaces(raw.c_str());
    if (line.empty() || line[0] == '#') return;
    // Points into line's own buffer, so it is valid only while this copy lives.
    const char* value = KeyValue(line.c_str());

    if (StartsWith(line, "DESC")) {
        ReadDescription(lines);
    } else if (StartsWith(line, "MAP")) {
        // Checked first so that SkipPastChar has a quote to find; a MAP line without one is passed
        // over silently.
        if (std::strchr(line.c_str(), '"') == nullptr) return;
        const char* open = SkipPastChar(line.c_str(), '"');
        const char* close = std::strchr(open, '"');
        if (!close) {
            qlog::Printf("ERROR: %s: the MAP line has no closing quote; it names no level\n", lines.Name().c_str());
            return;
        }
        m_map.append(open, close);
    } else if (StartsWith(line, "CHECK")) {
        const int count = ReadTextInt(value);
        std::string entry;
        bool tooLong = false;
        // An overlong entry uses up its turn but is not stored, so the lines after the list are
        // still read as keys. CHECK 3 with a bad second entry gives two checkpoints, which become
        // 0 and 1. The loop also ends early at the end of the file, and a count of 0 or less reads
        // nothing.
        for (int i = 0; i < count && lines.NextCounted(entry, tooLong); ++i) {
            if (!tooLong) m_checkpoints.push_back(ReadTextVector(entry.c_str()));
        }
    } else if (StartsWith(line, "LAPS")) {
        m_laps = ReadTextInt(value);
    } else if (StartsWith(line, "GOAL")) {
        // The value is matched without regard to case, unlike the keys; an unknown goal leaves
        // m_goal as it was.
        if (strncasecmp(value, "SURVIVE", 7) == 0)
            m_goal = kGoalSurvive;
        else if (strncasecmp(value, "1STPLACE", 8) == 0)
            m_goal = kGoalFirstPlace;
    } else if (StartsWith(line, "START") || StartsWith(line, "FACE")) {
        // The first letter is enough to tell START from FACE here. The vector stands on the
        // following line, and an overlong one is consumed without changing the field.
        std::optional<Vector3>& field = line[0] == 'S' ? m_start : m_face;
        std::string next;
        bool tooLong = false;
        if (lines.NextCounted(next, tooLong) && !tooLong) field = ReadTextVector(next.c_str());
    } else if (StartsWith(line, "COLORSPEED")) {
        // Tested before COLORS, which COLORSPEED also starts with; in the other order the speed
        // would be taken as a number of colour keys.
        m_colorSpeed = ReadTextFloat(value);
    } else if (StartsWith(line, "COLORS")) {
        ReadColorKeys(lines, ReadTextInt(value), m_colorKeys);
    } else if (StartsWith(line, "FALLINGTHRESHOLD")) {
        m_fallingThreshold = ReadTextFloat(value);
    }
}

bool LevelFile::ReadStat(std::FILE* file)
{
    RaceTextLines lines(file, m_recordFilePath.empty() ? std::string_view("record file") : m_recordFilePath);
    std::string raw;
    while (lines.Next(raw)) {
        const char* text = SkipSpaces(raw.c_str());
        if (std::strncmp(text, "LASTTIME", 8) == 0) {
            // Only the first LASTTIME is used. Without one, m_record keeps its initial values.
            ReadRaceRecord(lines, m_record);
            break;
        }
    }
    return true;
}

namespace {

// A heading a car can take: some part of it across the ground.
bool HasHeading(const Vector3& v) { return std::fabs(v.x) > 1e-6f || std::fabs(v.z) > 1e-6f; }

}  // namespace

Vector3 LevelFile::GridFacing() const
{
    if (m_face && HasHeading(*m_face)) {
        // Given as it is, unless its length does not fit a float: the grid normalises it.
        if (std::isfinite(m_face->LengthSquared())) return *m_face;
        // Dividing by the largest component keeps the direction but brings the length into range:
        // the squares of (3e20, 0, 4e20) overflow a float, while (0.75, 0, 1) does not.
        const float largest = std::max(std::fabs(m_face->x), std::max(std::fabs(m_face->y), std::fabs(m_face->z)));
        return *m_face / largest;
    }
    if (!m_checkpoints.empty()) {
        // A missing start counts as the origin. From (0, 5, 0) to a checkpoint at (30, 2, 40) the
        // facing is (30, 0, 40), left unnormalised. A checkpoint straight above or below the start
        // gives no heading, and +z is used.
        const Vector3 toFirst = m_checkpoints.front() - m_start.value_or(Vector3{});
        const Vector3 flat{toFirst.x, 0.0f, toFirst.z};
        if (HasHeading(flat)) return flat;
    }
    return {0.0f, 0.0f, 1.0f};
}

bool LevelFile::ApplyTo(RaceSetup& race) const
{
    const char* name = m_raceFilePath.empty() ? "race file" : m_raceFilePath.c_str();
    // This check and the next run before the race is touched, so a refusal here leaves it
    // unchanged. A level that fails to load further down leaves the values already set.
    if (!m_read) {
        qlog::Printf("ERROR: {LevelFile::ApplyTo} No race file %s was read; the race cannot start.\n", name);
        return false;
    }
    // Every reader of the race counts on a next checkpoint: the camera's arrow, the drivers and
    // the standings.
    if (m_checkpoints.empty()) {
        qlog::Printf("ERROR: {LevelFile::ApplyTo} The race file %s gives no checkpoints; the race cannot start.\n",
                     name);
        return false;
    }

    for (std::size_t i = 0; i < m_checkpoints.size(); ++i) race.AddCheckpoint(m_checkpoints[i], static_cast<int>(i));
    if (m_laps) race.SetLaps(*m_laps);
    if (m_goal) race.SetGoal(*m_goal);
    if (m_start) race.SetStartPosition(*m_start);
    const Vector3 facing = GridFacing();
    // The same test that GridFacing makes, so the warning appears exactly when the file's own FACE
    // was not used.
    if (!m_face || !HasHeading(*m_face))
        qlog::Printf("WARNING %s: FACE %s; the grid faces (%g, %g, %g)\n", name,
                     m_face ? "points nowhere across the ground" : "is missing", facing.x, facing.y, facing.z);
    // Set in every case, unlike the optional values around it, because GridFacing has an answer
    // even without FACE.
    race.SetStartDirection(facing);
    if (m_fallingThreshold) race.SetFallingThreshold(*m_fallingThreshold);

    // A failure returns before the navigation mesh and the colours are dealt with.
    if (!race.LoadLevel(m_map)) {
        qlog::Printf("ERROR: {LevelFile::ApplyTo} The level \"%s\" of %s does not load.\n", m_map.c_str(), name);
        return false;
    }
    race.LoadNavigationMesh();

    if (!m_colorKeys.empty()) {
        ColorCycle& colors = race.Colors();
        // The file's keys replace those the race had instead of joining them; a file without keys
        // leaves the existing cycle alone.
        colors.Clear();
        for (const ColorKey& key : m_colorKeys) colors.AddKey(key);
    }
    // 0 stands for a missing key here, so a file that gives a speed of 0 also leaves the race's
    // own speed in place.
    if (m_colorSpeed != 0.0f) race.Colors().SetSpeed(m_colorSpeed);
    return true;
}
