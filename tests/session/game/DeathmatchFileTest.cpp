// The deathmatch file: its keys in any case, its counted lists, its colours; and the shipped
// files checked against the generated levels they are played on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "session/game/DeathmatchSession.h"
#include "support/LevelData.h"
#include "world/BinaryLevelFile.h"

namespace {

// Goes through a temporary file because Read() takes a FILE; the system removes it on closing.
DeathmatchFile ReadText(const std::string& text)
{
    std::FILE* file = std::tmpfile();
    std::fputs(text.c_str(), file);
    // Writing left the position at the end, where Read() would find nothing.
    std::rewind(file);
    DeathmatchFile contents;
    contents.Read(file, "test.dth");
    std::fclose(file);
    return contents;
}

// A list's count is a count of lines, comments included, so a comment inside a list uses up one of
// its places.
TEST(DeathmatchFileTest, KeysInAnyCaseCountedListsAndComments)
{
    const DeathmatchFile f = ReadText(
        "# a match\n"
        "   map \"Arena\" rest\n"
        "\n"
        "SpawnPoints 3\n"
        "1 2 3\n"
        "# counted as a point\n"
        "  4.5 -6 7\n"
        "10 10 10\n"
        "colorspeed 2.5\n"
        "Colors 3\n"
        "255 0 0 1000\n"
        "# skipped, counted\n"
        "256 257 -1 500\n"
        "0 255 0 9\n");
    EXPECT_TRUE(f.hasMap);
    EXPECT_EQ(f.map, "Arena");
    ASSERT_EQ(f.spawnPoints.size(), 3u);
    EXPECT_EQ(f.spawnPoints[0], (Vector3{1, 2, 3}));
    // The comment took the second of the three places and left a zero point there. The third went
    // to 4.5 -6 7, so 10 10 10 falls outside the list.
    EXPECT_EQ(f.spawnPoints[1], (Vector3{0, 0, 0}));
    EXPECT_EQ(f.spawnPoints[2], (Vector3{4.5f, -6, 7}));
    EXPECT_FLOAT_EQ(f.colorSpeed, 2.5f);
    // The comment uses up a place here too but adds no key: three lines give two keys, and 0 255 0
    // 9 is not read as a colour.
    ASSERT_EQ(f.colorKeys.size(), 2u);
    // Only the low 8 bits of a colour count.
    EXPECT_FLOAT_EQ(f.colorKeys[1].r, 0.0f);
    // 256 keeps 0, 257 keeps 1 and -1 keeps 255, which is full blue.
    EXPECT_FLOAT_EQ(f.colorKeys[1].g, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(f.colorKeys[1].b, 1.0f);
}

TEST(DeathmatchFileTest, ColorsZeroLeavesBlackAndAnOpenQuoteNamesNoLevel)
{
    const DeathmatchFile f = ReadText("MAP \"Arena\nCOLORS 0\nSPAWNPOINTS 5\n1 1 1\n");
    EXPECT_FALSE(f.hasMap);
    // hasColors tells a file that asks for no colours from one that never mentions them; the list
    // is empty in both.
    EXPECT_TRUE(f.hasColors);
    EXPECT_TRUE(f.colorKeys.empty());
    // The end of the file ends the list.
    EXPECT_EQ(f.spawnPoints.size(), 1u);

    DeathmatchSession session;
    ASSERT_TRUE(session.Apply(f));
    session.Colors().Start(0.0f);
    session.Colors().Update(5000.0f);
    // Preset to 1, so the sum is 0 only if GetColor() really writes black.
    std::uint8_t r = 1, g = 1, b = 1;
    session.Colors().GetColor(r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(DeathmatchFileTest, PlainNamesOnly)
{
    for (const char* ok : {"Arena", "Test_Big", "a-b_9"}) EXPECT_TRUE(DeathmatchSession::IsPlainName(ok)) << ok;
    // Separators, dots, spaces, colons, bytes beyond ASCII and the empty name are all refused.
    for (const char* bad : {"", "../Arena", "a/b", "a\\b", "Arena.dth", "a b", "\xC3\xA9", "C:x"})
        EXPECT_FALSE(DeathmatchSession::IsPlainName(bad)) << bad;
    // One character past the longest name allowed.
    EXPECT_FALSE(DeathmatchSession::IsPlainName(std::string(DeathmatchSession::MaxNameLength + 1, 'a')));
    DeathmatchSession session;
    EXPECT_FALSE(session.Load("../../levels/Arena"));
    EXPECT_TRUE(session.GetSpawnPoints().empty());
}

// Uses EXPECT because an ASSERT cannot return from a function with a result. A file that does not
// open gives empty contents and a recorded failure, and the caller's check on the number of points
// then stops the test.
DeathmatchFile ReadShipped(const std::string& name)
{
    const std::string path = std::string(QOR_SOURCE_DIR) + "/data/levels/" + name + ".dth";
    std::FILE* file = std::fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr) << path;
    DeathmatchFile contents;
    if (file) {
        contents.Read(file, path);
        std::fclose(file);
    }
    return contents;
}

// Which of the built-in points the session takes on the level, as it decides it.
int BuiltInsStanding(const BinaryLevelFile& level)
{
    int n = 0;
    for (const Vector3& p : DeathmatchSession::BuiltInSpawnPoints()) {
        const auto h = DeathmatchSession::GroundBelow(level, p);
        // A point with no ground below it has no height to compare and is not counted; otherwise
        // its height above the ground must be within the limit.
        if (h && p.y - *h <= DeathmatchSession::MaxHeightAboveGround) ++n;
    }
    return n;
}

TEST(DeathmatchDataTest, ShippedSpawnPointsStandJustAboveTheGeneratedGround)
{
    for (const char* name : {"Arena", "Test_Big"}) {
        SCOPED_TRACE(name);
        const DeathmatchFile file = ReadShipped(name);
        // The level named inside the file must be the one the file itself is named after.
        EXPECT_EQ(file.map, name);
        BinaryLevelFile level;
        ASSERT_TRUE(level.Load((testsupport::kGeneratedData / "levels" / (std::string(name) + ".qor")).string()));
        // Without this, an empty list would pass every loop below unchecked.
        ASSERT_GE(file.spawnPoints.size(), 2u);
        for (const Vector3& p : file.spawnPoints) {
            const auto h = DeathmatchSession::GroundBelow(level, p);
            // Has to stop the test, as the next checks read the height out of h.
            ASSERT_TRUE(h.has_value()) << p.x << " " << p.z;
            // Low enough that a car does not fall far; that its wheels start clear of the ground
            // is checked with the real cars (DeathmatchHostTest).
            EXPECT_GE(p.y - *h, 0.5f) << p.x << " " << p.z;
            EXPECT_LE(p.y - *h, 6.0f) << p.x << " " << p.z;
        }
        // Spawned cars must land on neither one another nor the level's crates and props.
        for (std::size_t i = 0; i < file.spawnPoints.size(); ++i) {
            const Vector3& p = file.spawnPoints[i];
            // Starting at i + 1 compares each pair once and no point with itself.
            for (std::size_t j = i + 1; j < file.spawnPoints.size(); ++j)
                EXPECT_GT(Length(p - file.spawnPoints[j]), 10.0f);
            for (const SpawnPointRecord& crate : level.SpawnPoints())
                EXPECT_GT(Length(p - crate.position), 10.0f) << p.x << " " << p.z;
            for (const LevelEntityRecord& prop : level.LevelEntities())
                EXPECT_GT(Length(p - prop.position), 10.0f) << p.x << " " << p.z;
        }
    }
}

// The same built-in points give opposite answers on the two levels: ten stand on Test_Big, and
// none in the Arena is close enough above ground.
TEST(DeathmatchDataTest, TheBuiltInPointsStandOnTestBigAndNotInTheArena)
{
    BinaryLevelFile big, arena;
    ASSERT_TRUE(big.Load((testsupport::kGeneratedData / "levels" / "Test_Big.qor").string()));
    ASSERT_TRUE(arena.Load((testsupport::kGeneratedData / "levels" / "Arena.qor").string()));
    EXPECT_EQ(BuiltInsStanding(big), 10);
    EXPECT_EQ(BuiltInsStanding(arena), 0);
}

}  // namespace
