// The race files shipped with the game, checked against the generated levels they race on: the
// checkpoints ride just above the road and follow it, the grid stands just above the ground and the fall
// threshold lies below all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session/game/LevelFile.h"
#include "support/LevelData.h"
#include "world/BinaryLevelFile.h"

namespace {

class LevelSurface {
public:
    explicit LevelSurface(const std::string& levelName)
    {
        BinaryLevelFile file;
        const std::string path = (testsupport::kGeneratedData / "levels" / (levelName + ".qor")).string();
        m_loaded = file.Load(path);
        if (!m_loaded) return;
        for (std::size_t g = 0; g < file.Groups().size(); ++g) {
            const bool road = g < file.Materials().size() && file.Materials()[g].TextureName() == "LevelRoad.png";
            for (const FileTriangle& t : file.Groups()[g].triangles)
                m_triangles.push_back({file.Vertices()[t.index[0]].position, file.Vertices()[t.index[1]].position,
                                       file.Vertices()[t.index[2]].position, road});
        }
        for (const FileVertex& v : file.Vertices()) m_lowest = std::min(m_lowest, v.position.y);
    }

    bool Loaded() const { return m_loaded; }
    float Lowest() const { return m_lowest; }

    struct Hit {
        float height;
        bool road;
    };
    // The highest surface straight below the point.
    std::optional<Hit> Below(const Vector3& p) const
    {
        std::optional<Hit> best;
        for (const Triangle& t : m_triangles) {
            const float d = (t.b.z - t.c.z) * (t.a.x - t.c.x) + (t.c.x - t.b.x) * (t.a.z - t.c.z);
            if (std::fabs(d) < 1e-9f) continue;
            const float l1 = ((t.b.z - t.c.z) * (p.x - t.c.x) + (t.c.x - t.b.x) * (p.z - t.c.z)) / d;
            const float l2 = ((t.c.z - t.a.z) * (p.x - t.c.x) + (t.a.x - t.c.x) * (p.z - t.c.z)) / d;
            const float l3 = 1.0f - l1 - l2;
            if (l1 < -1e-5f || l2 < -1e-5f || l3 < -1e-5f) continue;
            const float h = l1 * t.a.y + l2 * t.b.y + l3 * t.c.y;
            if (h > p.y) continue;
            if (!best || h > best->height) best = Hit{h, t.road};
        }
        return best;
    }

private:
    struct Triangle {
        Vector3 a, b, c;
        bool road;
    };
    std::vector<Triangle> m_triangles;
    float m_lowest = 1e30f;
    bool m_loaded = false;
};

LevelFile ReadShipped(const std::string& name)
{
    LevelFile race;
    const std::string path = std::string(QOR_SOURCE_DIR) + "/data/levels/" + name + ".lvl";
    std::FILE* file = std::fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr) << path;
    if (file) {
        race.ReadLvl(file);
        std::fclose(file);
    }
    return race;
}

// Where the start grid puts the cars: abreast at +1, -2, +2, -3, +3 steps of 10 across the facing.
std::vector<Vector3> GridPositions(const Vector3& start, const Vector3& face, int cars)
{
    Vector3 step{face.z, 0.0f, -face.x};
    step = step * (10.0f / std::hypot(step.x, step.z));
    std::vector<Vector3> out;
    Vector3 offset = step;
    for (int i = 0; i < cars; ++i) {
        if (i % 2 == 0) {
            out.push_back(start + offset);
            offset += step;
        } else {
            out.push_back(start - offset);
        }
    }
    return out;
}

// Every race file shipped: the quick race's test circuit and the career's races.
std::vector<std::string> ShippedRaces()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/data/levels"))
        if (entry.path().extension() == ".lvl") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectRaceFitsItsLevel(const std::string& name)
{
    const LevelFile race = ReadShipped(name);
    ASSERT_EQ(race.Map(), "Test_Big");
    const LevelSurface level(race.Map());
    ASSERT_TRUE(level.Loaded());
    EXPECT_GE(race.Laps().value_or(0), 1);
    EXPECT_EQ(race.Goal(), LevelFile::kGoalFirstPlace);
    EXPECT_FALSE(race.ColorKeys().empty());

    const std::vector<Vector3>& checks = race.Checkpoints();
    ASSERT_GE(checks.size(), 3u);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const auto below = level.Below(checks[i]);
        ASSERT_TRUE(below) << "checkpoint " << i;
        EXPECT_TRUE(below->road) << "checkpoint " << i;
        // Low enough for the drivers' goal ray, which reaches 3 below a checkpoint, to meet the road.
        const float above = checks[i].y - below->height;
        EXPECT_GT(above, 1.0f) << "checkpoint " << i;
        EXPECT_LT(above, 2.5f) << "checkpoint " << i;

        // The way to the next one runs along the road, and the trigger spheres (radius 20) stay
        // apart so that no car touches two at once.
        const Vector3& next = checks[(i + 1) % checks.size()];
        const Vector3 mid = (checks[i] + next) * 0.5f + Vector3{0.0f, 30.0f, 0.0f};
        const auto midBelow = level.Below(mid);
        ASSERT_TRUE(midBelow) << "after checkpoint " << i;
        EXPECT_TRUE(midBelow->road) << "after checkpoint " << i;
        EXPECT_GT((next - checks[i]).Length(), 45.0f) << "after checkpoint " << i;
        EXPECT_LT((next - checks[i]).Length(), 320.0f) << "after checkpoint " << i;
    }

    ASSERT_TRUE(race.StartPosition());
    ASSERT_TRUE(race.StartDirection());
    const Vector3 start = *race.StartPosition();
    const Vector3 face = *race.StartDirection();
    // Facing down the road towards the line and the first checkpoint beyond it.
    const Vector3 toFirst = checks.front() - start;
    EXPECT_GT(face.x * toFirst.x + face.z * toFirst.z, 0.0f);
    // The career's five cars and the quick race's four all stand on the road.
    for (const Vector3& p : GridPositions(start, face, 5)) {
        const auto below = level.Below(p);
        ASSERT_TRUE(below) << p.x << ", " << p.z;
        EXPECT_TRUE(below->road) << p.x << ", " << p.z;
        // A car's wheels hang 2.6 below it: it must start with them clear of the road.
        EXPECT_GT(p.y - below->height, 3.5f);
        EXPECT_LT(p.y - below->height, 6.0f);
    }

    ASSERT_TRUE(race.FallingThreshold());
    EXPECT_LT(*race.FallingThreshold(), level.Lowest());
    EXPECT_GT(*race.FallingThreshold(), level.Lowest() - 100.0f);
}

TEST(RaceDataTest, EveryShippedRaceFitsTheHillCircuit)
{
    const std::vector<std::string> races = ShippedRaces();
    // The test circuit and the career's other races on it.
    for (const char* name : {"test", "reverse", "sprint"})
        EXPECT_NE(std::find(races.begin(), races.end(), name), races.end()) << name;
    for (const std::string& name : races) {
        SCOPED_TRACE(name);
        ExpectRaceFitsItsLevel(name);
    }
}

TEST(RaceDataTest, TheCareerRacesDifferFromTheTestRace)
{
    const LevelFile test = ReadShipped("test");
    const LevelFile reverse = ReadShipped("reverse");
    const LevelFile sprint = ReadShipped("sprint");
    EXPECT_NE(reverse.Laps(), test.Laps());
    EXPECT_NE(sprint.Laps(), test.Laps());
    EXPECT_NE(sprint.Laps(), reverse.Laps());
    // The same gates run the other way round, the line still last.
    const auto& forward = test.Checkpoints();
    const auto& backward = reverse.Checkpoints();
    ASSERT_EQ(forward.size(), backward.size());
    for (std::size_t i = 0; i + 1 < forward.size(); ++i)
        EXPECT_LT((backward[i] - forward[forward.size() - 2 - i]).Length(), 0.01f) << i;
    EXPECT_LT((backward.back() - forward.back()).Length(), 0.01f);
}

}  // namespace
