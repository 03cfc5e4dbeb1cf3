#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/NavMesh.h"
#include "ai/NavTriMeshGeom.h"
#include "app/Event.h"
#include "app/Singleton.h"
#include "math/Serializable.h"
#include "math/Vector3.h"
#include "session/game/ColorCycle.h"
#include "session/game/HudStateManager.h"
#include "world/LevelTriMeshGeom.h"

class BinaryLevelFile;
class Vehicle;

// A deathmatch as its text file "data/levels/<name>.dth" describes it: the level to load, the
// spawn points, and the clear colours. Keys are found by their leading letters in any case.
struct DeathmatchFile {
    std::string map;
    bool hasMap = false;
    std::vector<Vector3> spawnPoints;
    float colorSpeed = 0.0f;
    // Set when the file gives COLORS, even with a count of 0 (which leaves no keys).
    bool hasColors = false;
    std::vector<ColorKey> colorKeys;

    // Reads the file's lines; name is what the log calls it.
    void Read(std::FILE* file, std::string_view name);
};

struct ScoreEntry {
    Vehicle* vehicle = nullptr;
    std::int32_t frags = 0;
};

// The running deathmatch, on the host and on every client: its rules, its clock, the spawn
// points, the scores and the two end-of-match flags that travel in every world snapshot. Only
// the host runs the rules; a client takes the flags from the snapshots.
class DeathmatchSession : public Singleton<DeathmatchSession>, public Serializable, public MatchStatus {
public:
    // A car below this height has fallen off the world.
    static constexpr float FallHeight = -1000.0f;
    // The longest deathmatch name a message may carry.
    static constexpr std::size_t MaxNameLength = 64;
    // A point stands on the ground when the level's surface lies this far below it at most (and
    // not above it by more than GroundTolerance).
    static constexpr float MaxHeightAboveGround = 30.0f;
    static constexpr float GroundTolerance = 3.0f;
    // How high above the ground a car's chassis stands with every wheel clear of it (the game's
    // cars hang their wheels up to about 3.4 below the chassis' centre).
    static constexpr float StandingHeight = 4.0f;

    DeathmatchSession();
    ~DeathmatchSession() override;

    // A name that may become a file name: letters, digits, '_' and '-', at most MaxNameLength.
    static bool IsPlainName(std::string_view name);
    // The ten spawn points every deathmatch may add to its file's.
    static const std::array<Vector3, 10>& BuiltInSpawnPoints();
    // The height of the highest surface of the level straight below the point (none: nothing
    // below it).
    static std::optional<float> GroundBelow(const BinaryLevelFile& level, const Vector3& point);
    // A built-in point as the level takes it: none when it does not stand on the level's ground,
    // else the point, raised to StandingHeight above the ground where it lies lower (the points
    // were set for smaller cars: a car put lower would start with its wheels in the ground and
    // could not drive off).
    static std::optional<Vector3> StandingSpawnPoint(const BinaryLevelFile& level, const Vector3& point);

    // Reads "data/levels/<name>.dth" and loads its level. False without a file (no message), for a
    // name that is not plain (logged) or when the file's level fails to load.
    bool Load(std::string_view name);
    // Takes what a file gave; false when its level fails to load.
    bool Apply(const DeathmatchFile& file);
    bool LoadLevel(const std::string& levelName);
    void UnloadLevel();

    // The host's rules: both limits, the built-in spawn points after the file's, both flags clear.
    void SetRules(int fragLimit, int timeLimitMs);
    // Appends the built-in points, but only those that stand on the loaded level's ground (all of
    // them while no level is loaded): they were made for one level and lie outside the others.
    void AddDefaultSpawnPoints();

    // A random spawn point, full health, alive. Nothing without a spawn point.
    void SpawnAtRandomPoint(Vehicle& vehicle);
    // Every 500 ms of game time: the host puts back dead and fallen cars and ends the match on
    // its time limit; every machine rebuilds the scores.
    void Tick();
    void UpdateScores();
    int GetPlace(const Vehicle* vehicle) const override;

    // The two end flags, one byte each.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    // MatchStatus.
    double TimeLimitMs() const override { return m_timeLimit; }
    double StartTimeMs() const override { return m_startTime; }
    int FragLimit() const override { return m_fragLimit; }
    bool IsRoundOver() const override { return m_roundOver; }
    bool IsFragLimitReached() const override { return m_fragLimitReached; }

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    void SetTimeLimit(int ms) { m_timeLimit = ms; }
    void SetFragLimit(int frags) { m_fragLimit = frags; }
    int GetTimeLimit() const { return m_timeLimit; }
    // Game-clock ms of the match start.
    void SetStartTime(double ms) { m_startTime = ms; }
    double GetStartTime() const { return m_startTime; }
    void SetRoundOver(bool over) { m_roundOver = over; }
    void SetFragLimitReached(bool reached) { m_fragLimitReached = reached; }

    const std::vector<Vector3>& GetSpawnPoints() const { return m_spawnPoints; }
    void AddSpawnPoint(const Vector3& point) { m_spawnPoints.push_back(point); }
    const std::vector<ScoreEntry>& GetScores() const { return m_scores; }
    ColorCycle& Colors() { return m_colors; }
    bool HasLevel() const { return m_levelLoaded; }
    // The drivers' map of the level: "navMesh.mesh", loaded with it.
    const NavMesh& GetNavMesh() const { return m_navMesh; }

private:
    std::string m_name;
    int m_timeLimit = 0;
    int m_fragLimit = 0;
    double m_startTime = 0.0;
    std::vector<Vector3> m_spawnPoints;
    std::vector<ScoreEntry> m_scores;
    bool m_roundOver = false;
    bool m_fragLimitReached = false;
    bool m_levelLoaded = false;
    LevelTriMeshGeom m_levelMesh;
    NavTriMeshGeom m_navGeom;
    NavMesh m_navMesh;
    ColorCycle m_colors;
};

// Run by the deathmatch state every 500 ms of game time (tag 4).
class DeathmatchTickEvent : public Event {
public:
    static constexpr double FirstDelayMs = 2000.0;
    static constexpr double IntervalMs = 500.0;
    DeathmatchTickEvent() : Event(4) {}
    void HandleEvent() override;
};

// Puts every player's car on a random spawn point, in registry order (players without a car are
// passed over).
class RespawnAllEvent : public Event {
public:
    RespawnAllEvent() : Event(-1) {}
    void HandleEvent() override;
};
