#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/Vector3.h"
#include "session/game/ColorCycle.h"
#include "session/game/RaceRecord.h"

class RaceSetup;
class RaceTextLines;

// A race as its text file "data/levels/<level>.lvl" describes it: the binary level to load, the
// checkpoints in race order, the laps, the goal, where the grid stands and faces, the clear
// colours and the height below which a car is fetched back; beside it the level's record from
// "data/levels/<level>.stat" when there is one. Read when a race loads and applied to it.
class LevelFile {
public:
    static constexpr int kGoalFirstPlace = 1;
    static constexpr int kGoalSurvive = 2;

    // Reads both files of the level. A name that would leave the levels folder reads nothing.
    explicit LevelFile(std::string_view levelName);
    // Nothing read yet: for reading a stream with ReadLvl and ReadStat.
    LevelFile() = default;

    bool ReadLvl(std::FILE* file);
    bool ReadStat(std::FILE* file);

    // Sets the race up from what was read. False, with the reason logged, when the race cannot
    // be run: no race file was read, it gives no checkpoints, or the level does not load.
    bool ApplyTo(RaceSetup& race) const;

    // True once a race file was read.
    bool WasRead() const { return m_read; }
    const std::string& RaceFilePath() const { return m_raceFilePath; }
    const std::string& RecordFilePath() const { return m_recordFilePath; }

    // Keys the file did not give are empty: the race keeps its own value for them.
    std::optional<int> Laps() const { return m_laps; }
    std::optional<int> Goal() const { return m_goal; }
    std::optional<Vector3> StartPosition() const { return m_start; }
    std::optional<Vector3> StartDirection() const { return m_face; }
    std::optional<float> FallingThreshold() const { return m_fallingThreshold; }
    float ColorSpeed() const { return m_colorSpeed; }
    const std::string& Description() const { return m_description; }
    const std::string& Map() const { return m_map; }
    const std::vector<Vector3>& Checkpoints() const { return m_checkpoints; }
    const std::vector<ColorKey>& ColorKeys() const { return m_colorKeys; }
    const RaceRecord& Record() const { return m_record; }

    // The direction the grid faces: the file's FACE when it points somewhere across the ground,
    // else from the start towards the first checkpoint, else along +z. A facing straight up or
    // down (or none) has no heading for a car.
    Vector3 GridFacing() const;

private:
    void ReadDescription(RaceTextLines& lines);
    void ReadLine(RaceTextLines& lines, const std::string& line);

    std::string m_raceFilePath;
    std::string m_recordFilePath;
    std::optional<int> m_laps;
    std::optional<int> m_goal;
    float m_colorSpeed = 0.0f;
    std::string m_description;
    std::string m_map;
    std::vector<Vector3> m_checkpoints;
    std::vector<ColorKey> m_colorKeys;
    RaceRecord m_record;
    std::optional<Vector3> m_start;
    std::optional<Vector3> m_face;
    std::optional<float> m_fallingThreshold;
    bool m_read = false;
};
