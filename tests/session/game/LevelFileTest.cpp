/*
 * Checks how a race's text file is parsed into optional settings and then applied to a race. Tests
 * write small files into a temporary working directory, construct a LevelFile by bare name, and
 * compare what it holds with the text. The apply tests hand that object to a recording race, which
 * keeps both the values and the order of the calls. Messages are checked too, through a log stream
 * that the fixture redirects into memory.
 */
#include "session/game/LevelFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "session/game/RaceSetup.h"
#include "support/GfxTestWindow.h"

namespace fs = std::filesystem;

namespace {

// A race that writes down what a race file sets up in it, in order.
class RecordingRace : public RaceSetup {
public:
    // Centres, indices and the call name go into separate lists, so a test can check the order
    // among checkpoints as well as their place before the other calls.
    void AddCheckpoint(const Vector3& centre, int index) override
    {
        checkpoints.push_back(centre);
        indices.push_back(index);
        calls.push_back("checkpoint");
    }
    void SetLaps(int value) override { laps = value; calls.push_back("laps"); }
    void SetGoal(int value) override { goal = value; calls.push_back("goal"); }
    void SetStartPosition(const Vector3& value) override { start = value; calls.push_back("start"); }
    void SetStartDirection(const Vector3& value) override { face = value; calls.push_back("face"); }
    void SetFallingThreshold(float value) override { falling = value; calls.push_back("falling"); }
    // The call is recorded before the result is returned, so a refused level still shows up as the
    // last entry in calls.
    bool LoadLevel(const std::string& name) override
    {
        map = name;
        calls.push_back("level");
        return levelLoads;
    }
    void LoadNavigationMesh() override { calls.push_back("navmesh"); }
    // Handing out the colours leaves no entry in calls. Tests have to look at the colour object
    // itself to tell whether it was changed.
    ColorCycle& Colors() override { return colors; }

    std::vector<Vector3> checkpoints;
    std::vector<int> indices;
    std::vector<std::string> calls;
    int laps = 0;
    int goal = 0;
    Vector3 start;
    Vector3 face;
    float falling = -500.0f;
    std::string map;
    // Set to false before ApplyTo to play a level that fails to load.
    bool levelLoads = true;
    ColorCycle colors;
};

// GoogleTest builds a new fixture for each test, so files and log text never carry over from one
// test to the next.
class LevelFileTest : public ::testing::Test {
protected:
    // The old working directory is remembered before the switch. The switch is what makes relative
    // paths such as data/levels/race.lvl land in the temporary folder.
    void SetUp() override
    {
        fs::create_directories(m_dir / "data" / "levels");
        m_oldDir = fs::current_path();
        fs::current_path(m_dir);
        qlog::SetLogStream(&m_log);
    }
    // Runs before the members are destroyed: the logger lets go of m_log while it still exists,
    // and the process has left the temporary folder by the time m_temp goes.
    void TearDown() override
    {
        qlog::SetLogStream(nullptr);
        fs::current_path(m_oldDir);
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        // Binary mode keeps line endings exactly as given, which the carriage return test relies
        // on. The unnamed stream closes at the end of this statement, so the text is on disk
        // before a LevelFile opens it.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Every call overwrites the same race.lvl, so a test that needs two files at once must write
    // them itself.
    LevelFile Read(const std::string& text)
    {
        WriteFile("data/levels/race.lvl", text);
        return LevelFile("race");
    }

    // Holds everything logged since SetUp, so a check that something is absent must come before
    // the step that logs it.
    std::string Log() const { return m_log.str(); }

    // Must stay declared above m_dir, whose initialiser calls Path() on it; members are
    // initialised in declaration order.
    testsupport::TempDir m_temp;
    fs::path m_dir = m_temp.Path();
    fs::path m_oldDir;
    std::ostringstream m_log;
};

// Besides giving the keys, the text sets small traps: a LAPS line inside the description, spaces
// before CHECK, and a coordinate in exponent form, where 1e1 must read as 10.
constexpr const char* kFullRace =
    "# a full race\n"
    "DESC\n"
    "\"\n"
    "Round the hills.\n"
    "LAPS 9 is not read in here\n"
    "\"\n"
    "MAP \"Test_Big\"\n"
    "  CHECK 3\n"
    "10 0.5 -20\n"
    "30 1e1 -40.25\n"
    "-5 2 7\n"
    "LAPS 3\n"
    "GOAL SURVIVE\n"
    "START\n"
    "1 2 3\n"
    "FACE\n"
    "0 0 -1\n"
    "COLORSPEED 2.5\n"
    "COLORS 2\n"
    "255 0 0 1000\n"
    "0 255 0 2000\n"
    "FALLINGTHRESHOLD -80.5\n";

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, which
// here keeps the indexing below it from running past a short list.
void ExpectFullRace(const LevelFile& f)
{
    EXPECT_TRUE(f.WasRead());
    EXPECT_EQ(f.Description(), "Round the hills.\nLAPS 9 is not read in here\n");
    EXPECT_EQ(f.Map(), "Test_Big");
    ASSERT_EQ(f.Checkpoints().size(), 3u);
    EXPECT_EQ(f.Checkpoints()[0], (Vector3{10.0f, 0.5f, -20.0f}));
    EXPECT_EQ(f.Checkpoints()[1], (Vector3{30.0f, 10.0f, -40.25f}));
    EXPECT_EQ(f.Checkpoints()[2], (Vector3{-5.0f, 2.0f, 7.0f}));
    EXPECT_EQ(f.Laps(), 3);
    EXPECT_EQ(f.Goal(), LevelFile::kGoalSurvive);
    EXPECT_EQ(f.StartPosition(), (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(f.StartDirection(), (Vector3{0.0f, 0.0f, -1.0f}));
    EXPECT_FLOAT_EQ(f.ColorSpeed(), 2.5f);
    ASSERT_EQ(f.ColorKeys().size(), 2u);
    // File colours run from 0 to 255 and are held as fractions, so 255 becomes 1.0, while the
    // duration keeps its file value.
    EXPECT_FLOAT_EQ(f.ColorKeys()[0].r, 1.0f);
    EXPECT_FLOAT_EQ(f.ColorKeys()[1].g, 1.0f);
    EXPECT_FLOAT_EQ(f.ColorKeys()[1].duration, 2000.0f);
    EXPECT_EQ(f.FallingThreshold(), -80.5f);
}

TEST_F(LevelFileTest, EveryKeyOfARaceFile)
{
    ExpectFullRace(Read(kFullRace));
}

// The description is expected with plain newlines, so the carriage returns must be dropped inside
// the quoted text as well as after keys and numbers.
TEST_F(LevelFileTest, AFileSavedOnWindowsReadsTheSame)
{
    std::string crlf;
    for (const char* c = kFullRace; *c; ++c) {
        if (*c == '\n') crlf += '\r';
        crlf += *c;
    }
    ExpectFullRace(Read(crlf));
}

// Empty is distinct from zero for these settings, which lets ApplyTo leave a race's own value
// alone. Colour speed has no empty state here and reads as 0.
TEST_F(LevelFileTest, KeysThatAreNotGivenStayEmpty)
{
    const LevelFile f = Read("MAP \"Arena\"\nCHECK 1\n0 0 0\n");
    EXPECT_FALSE(f.Laps());
    EXPECT_FALSE(f.Goal());
    EXPECT_FALSE(f.StartPosition());
    EXPECT_FALSE(f.StartDirection());
    EXPECT_FALSE(f.FallingThreshold());
    EXPECT_FLOAT_EQ(f.ColorSpeed(), 0.0f);
    EXPECT_TRUE(f.ColorKeys().empty());
    EXPECT_EQ(f.Description(), "");
}

TEST_F(LevelFileTest, KeysByTheirLeadingLettersCaseSensitiveValuesWithoutCase)
{
    struct Case {
        const char* text;
        std::optional<int> laps;
        std::optional<int> goal;
    };
    // Two rules differ here: an unreadable lap count still sets 0, and a count too large for an
    // int stops at its maximum, whereas an unknown goal word sets nothing and leaves an earlier
    // goal standing.
    const Case cases[] = {
        {"LAPSX 3\n", 3, std::nullopt},
        {"LAPS\n", 0, std::nullopt},             // a missing value reads as 0
        {"LAPS many\n", 0, std::nullopt},
        {"LAPS 99999999999\n", 2147483647, std::nullopt},
        {"laps 4\n", std::nullopt, std::nullopt},
        {"goal 1stplace\n", std::nullopt, std::nullopt},
        {"GOAL 1stplace\n", std::nullopt, 1},
        {"GOAL survived\n", std::nullopt, 2},  // compared over 7 letters
        {"GOAL SURVIVE\nGOAL third\n", std::nullopt, 2},
        {"GOAL\n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const LevelFile f = Read(c.text);
        EXPECT_EQ(f.Laps(), c.laps) << c.text;
        EXPECT_EQ(f.Goal(), c.goal) << c.text;
    }
}

// COLORS is also the first six letters of COLORSPEED, so matching by leading letters alone would
// take a speed line for a colour list.
TEST_F(LevelFileTest, ColorSpeedIsNotColorsAndColourListsCountTheirSkippedLines)
{
    const LevelFile speed = Read("COLORSPEED 2.5\n");
    EXPECT_FLOAT_EQ(speed.ColorSpeed(), 2.5f);
    EXPECT_TRUE(speed.ColorKeys().empty());

    // The comment line uses up one of the three places, leaving two keys, and LAPS is read as a
    // key again. Channels wrap to a byte: 266 becomes 10 and -1 becomes 255, hence 10/255 and 1.0.
    const LevelFile keys = Read("COLORS 3\n# dusk\n10 20 30 500\n266 -1 0 700\nLAPS 2\n");
    ASSERT_EQ(keys.ColorKeys().size(), 2u);
    EXPECT_FLOAT_EQ(keys.ColorKeys()[1].r, 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(keys.ColorKeys()[1].g, 1.0f);
    EXPECT_EQ(keys.Laps(), 2);
}

TEST_F(LevelFileTest, CheckpointLinesAreReadAsPointsWhateverTheyHold)
{
    const LevelFile f = Read("CHECK 2\n# first\n4 5 6\n");
    ASSERT_EQ(f.Checkpoints().size(), 2u);
    EXPECT_EQ(f.Checkpoints()[0], Vector3{});
    EXPECT_EQ(f.Checkpoints()[1], (Vector3{4, 5, 6}));

    // Short lists end with the file; numbers that are not decimal read as 0.
    const LevelFile odd = Read("CHECK 5\n1 x 3\nnan inf 0x10\n1e999 -2 .5\n");
    // In "1 x 3" the bad word ends the reading, so the 3 is not taken and z stays 0. The
    // overflowing 1e999 gives 0 but does not stop the -2 and .5 after it.
    ASSERT_EQ(odd.Checkpoints().size(), 3u);
    EXPECT_EQ(odd.Checkpoints()[0], (Vector3{1, 0, 0}));
    EXPECT_EQ(odd.Checkpoints()[1], (Vector3{0, 0, 0}));
    EXPECT_EQ(odd.Checkpoints()[2], (Vector3{0, -2, 0.5f}));

    EXPECT_TRUE(Read("CHECK -4\n1 2 3\n").Checkpoints().empty());
    EXPECT_TRUE(Read("CHECK 0\n1 2 3\n").Checkpoints().empty());
}

// FACE is the last text, without even a newline. The direction must stay empty rather than become
// a zero vector.
TEST_F(LevelFileTest, StartAndFaceAtTheEndOfTheFileLeaveTheirFields)
{
    const LevelFile f = Read("START\n5 6 7\nFACE");
    EXPECT_EQ(f.StartPosition(), (Vector3{5, 6, 7}));
    EXPECT_FALSE(f.StartDirection());
}

TEST_F(LevelFileTest, MapNamesTheTextBetweenItsQuotes)
{
    EXPECT_EQ(Read("MAP \"Test_Big\" the big one\n").Map(), "Test_Big");
    EXPECT_EQ(Read("MAP Test_Big\n").Map(), "");
    // A name without any quotes is empty but not an error. This has to be checked before the
    // broken line below adds to the same log.
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);

    // Without its closing quote it is a broken line, not a name.
    EXPECT_EQ(Read("MAP \"Test_Big\n").Map(), "");
    EXPECT_NE(Log().find("no closing quote"), std::string::npos);
}

TEST_F(LevelFileTest, DescriptionRunsToTheClosingQuoteAndLoadingGoesOnAfterIt)
{
    // The text ends at the quote before x. The next line begins with a quote, so it matches no key
    // and its LAPS 5 is not read.
    const LevelFile f = Read("DESC\n\"\nFirst line\nMAP \"x\n\" LAPS 5\nLAPS 2\n");
    EXPECT_EQ(f.Description(), "First line\nMAP ");
    // The quote after MAP closed the text; the rest of that line and the next are lines again.
    EXPECT_EQ(f.Map(), "");
    EXPECT_EQ(f.Laps(), 2);

    // With no closing quote the description takes in the rest of the file, later keys included.
    EXPECT_EQ(Read("DESC\n\"\nNo end\nLAPS 3\n").Description(), "No end\nLAPS 3\n");
}

TEST_F(LevelFileTest, ATooLongLineIsLoggedAndSkippedNotSplit)
{
    // Split at 255 characters, the tail would read as a LAPS line.
    const std::string longLine = "#" + std::string(254, '-') + "LAPS 9";
    const LevelFile f = Read(longLine + "\nGOAL SURVIVE\n");
    EXPECT_FALSE(f.Laps());
    EXPECT_EQ(f.Goal(), 2);
    EXPECT_NE(Log().find("is skipped"), std::string::npos);

    // In a list it takes its place and gives no entry; a line of exactly 255 is a line.
    const std::string point255 = "1 2 3" + std::string(250, ' ');
    // The 300-character line takes the first of three places, so both points are read and LAPS 1
    // lies just past the list.
    const LevelFile list = Read("CHECK 3\n" + std::string(300, '7') + "\n" + point255 + "\n4 5 6\nLAPS 1\n");
    ASSERT_EQ(list.Checkpoints().size(), 2u);
    EXPECT_EQ(list.Checkpoints()[0], (Vector3{1, 2, 3}));
    EXPECT_EQ(list.Laps(), 1);
}

TEST_F(LevelFileTest, TheRecordBlockFollowsLastTime)
{
    WriteFile("data/levels/race.lvl", "MAP \"Test_Big\"\n");
    WriteFile("data/levels/race.stat",
              "RECORDS 3\nPLAYER \"Old\"\nTIME\t9:00:000\nLASTTIME\nPLAYER\t\"Tansy\"\nPOSITION\t1\nTIME\t1:02:003\nLAP\t0:20:500\n");
    const LevelFile f("race");
    EXPECT_EQ(f.Record().playerName, "Tansy");
    EXPECT_EQ(f.Record().position, 1);
    // Minutes, seconds and milliseconds add up: 1:02:003 is 60000 + 2000 + 3. The 9:00:000 above
    // LASTTIME must not be picked up.
    EXPECT_EQ(f.Record().time, 62003);
    EXPECT_EQ(f.Record().lap, 20500);

    WriteFile("data/levels/race.stat", "PLAYER\t\"Old\"\nTIME\t9:00:000\n");
    // Without a LASTTIME line the earlier entries do not count, and the time stays 0.
    EXPECT_EQ(LevelFile("race").Record().time, 0);
}

TEST_F(LevelFileTest, AMissingFileOrAWanderingNameReadsNothing)
{
    testing::internal::CaptureStdout();
    const LevelFile missing("nowhere");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(missing.WasRead());
    EXPECT_NE(out.find("File Not Found\nLevelFile Wasn't good\n"), std::string::npos);

    // A folder (or a pipe) by the race file's name is never opened.
    fs::create_directories("data/levels/folder.lvl");
    EXPECT_FALSE(LevelFile("folder").WasRead());

    // This file exists and is well formed, two folders above data/levels, so a failed read shows
    // that the name was refused rather than not found.
    WriteFile("secret.lvl", "MAP \"Test_Big\"\nCHECK 1\n0 0 0\n");
    const LevelFile wandering("../../secret");
    EXPECT_FALSE(wandering.WasRead());
    EXPECT_NE(Log().find("leaves the levels folder"), std::string::npos);
}

TEST_F(LevelFileTest, ApplySetsTheRaceUpInOrder)
{
    const LevelFile f = Read(kFullRace);
    RecordingRace race;
    ASSERT_TRUE(f.ApplyTo(race));
    EXPECT_EQ(race.calls, (std::vector<std::string>{"checkpoint", "checkpoint", "checkpoint", "laps", "goal", "start",
                                                    "face", "falling", "level", "navmesh"}));
    EXPECT_EQ(race.indices, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(race.checkpoints, f.Checkpoints());
    EXPECT_EQ(race.laps, 3);
    EXPECT_EQ(race.goal, 2);
    EXPECT_EQ(race.start, (Vector3{1, 2, 3}));
    EXPECT_EQ(race.face, (Vector3{0, 0, -1}));
    EXPECT_FLOAT_EQ(race.falling, -80.5f);
    EXPECT_EQ(race.map, "Test_Big");
    ASSERT_EQ(race.colors.GetKeys().size(), 2u);
    // The total is the sum of the key durations, 1000 + 2000.
    EXPECT_FLOAT_EQ(race.colors.GetTotal(), 3000.0f);
    EXPECT_FLOAT_EQ(race.colors.GetSpeed(), 2.5f);
}

TEST_F(LevelFileTest, ApplyLeavesTheRacesOwnValuesForKeysNotGiven)
{
    const LevelFile f = Read("MAP \"Test_Big\"\nCHECK 1\n0 0 0\nFACE\n1 0 0\n");
    RecordingRace race;
    ASSERT_TRUE(f.ApplyTo(race));
    EXPECT_EQ(race.calls, (std::vector<std::string>{"checkpoint", "face", "level", "navmesh"}));
    EXPECT_EQ(race.colors.GetKeys().size(), 8u);  // the built-in day and night
    // The file's absent speed reads as 0, yet the race keeps 1.0, so ApplyTo must not pass that 0
    // on.
    EXPECT_FLOAT_EQ(race.colors.GetSpeed(), 1.0f);
}

TEST_F(LevelFileTest, ARaceWithoutFileOrCheckpointsDoesNotStart)
{
    testing::internal::CaptureStdout();
    const LevelFile missing("nowhere");
    // The captured text is not needed, but the capture has to be ended so that standard output
    // works again.
    testing::internal::GetCapturedStdout();
    RecordingRace race;
    EXPECT_FALSE(missing.ApplyTo(race));
    EXPECT_TRUE(race.calls.empty());
    EXPECT_NE(Log().find("No race file data/levels/nowhere.lvl was read"), std::string::npos);

    EXPECT_FALSE(Read("MAP \"Test_Big\"\nLAPS 2\n").ApplyTo(race));
    // The same race is used for both failures, so this also shows that the second attempt stops
    // before the laps are set.
    EXPECT_TRUE(race.calls.empty());
    EXPECT_NE(Log().find("gives no checkpoints"), std::string::npos);
}

TEST_F(LevelFileTest, ALevelThatDoesNotLoadStopsTheSetUp)
{
    const LevelFile f = Read("MAP \"Gone\"\nCHECK 1\n0 0 0\nCOLORS 1\n1 2 3 4\n");
    RecordingRace race;
    race.levelLoads = false;
    EXPECT_FALSE(f.ApplyTo(race));
    EXPECT_EQ(race.calls.back(), "level");
    // The file gives one colour key, yet the eight built-in ones remain: colours are applied only
    // after the level has loaded.
    EXPECT_EQ(race.colors.GetKeys().size(), 8u);
    EXPECT_NE(Log().find("The level \"Gone\""), std::string::npos);
}

TEST_F(LevelFileTest, TheGridAlwaysGetsAHeading)
{
    struct Case {
        const char* text;
        Vector3 facing;
    };
    // Without a usable FACE the heading is checkpoint minus start with the height dropped:
    // (10,5,0) less (0,0,2) gives (10,0,-2), left unnormalised. In the last row squaring 3e38
    // would overflow a float, so the expected heading is scaled down to (1,0,1).
    const Case cases[] = {
        {"CHECK 1\n10 0 0\nFACE\n0 0 -3\n", {0, 0, -3}},           // the file's, as given
        {"CHECK 1\n10 5 0\nSTART\n0 0 2\n", {10, 0, -2}},          // none: towards the first checkpoint
        {"CHECK 1\n10 5 0\nFACE\n0 1 0\n", {10, 0, 0}},            // straight up has no heading
        {"CHECK 1\n0 9 0\n", {0, 0, 1}},                           // the checkpoint overhead: along +z
        {"CHECK 1\n0 0 0\nFACE\n3e38 0 3e38\n", {1, 0, 1}},         // too long to normalise in a float
    };
    for (const Case& c : cases) {
        RecordingRace race;
        ASSERT_TRUE(Read(c.text).ApplyTo(race)) << c.text;
        EXPECT_EQ(race.face, c.facing) << c.text;
    }
}

}  // namespace
