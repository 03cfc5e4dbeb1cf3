// The career files: their exact text, the reading of keys in any order with comments and Windows
// line ends, the update rules kept apart for time, lap and place, the points per place, the
// career table with its untried levels last, and names or writes that must not touch the disk.
#include "session/game/CareerRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/NavMeshTestSupport.h"
#include "app/Log.h"
#include "support/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace {

class CareerFileTest : public ::testing::Test {
protected:
    void SetUp() override { qlog::SetLogStream(&m_log); }
    void TearDown() override { qlog::SetLogStream(nullptr); }

    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static CareerRecord ReadText(const std::string& text)
    {
        WriteText("data/levels/read.car", text);
        CareerRecord record;
        std::FILE* file = std::fopen("data/levels/read.car", "r");
        EXPECT_TRUE(ReadCareerRecord(file, record));
        std::fclose(file);
        return record;
    }

    navtest::WorkDir m_dir;
    std::ostringstream m_log;
};

TEST_F(CareerFileTest, TheFileIsFourLinesAndReadsBackTheSame)
{
    ASSERT_TRUE(WriteCareerRecord({"test", 2, 83456, 27001}));
    EXPECT_EQ(testsupport::ReadWholeFile("data/levels/test.car"), "LEVEL\t\"test\"\nPLACE\t2\nTIME\t1:23:456\nLAP\t0:27:001\n");
    const CareerRecord back = ReadText(testsupport::ReadWholeFile("data/levels/test.car"));
    EXPECT_EQ(back.levelName, "test");
    EXPECT_EQ(back.place, 2);
    EXPECT_EQ(back.time, 83456);
    EXPECT_EQ(back.lap, 27001);
    // An untried level quit in second place.
    ASSERT_TRUE(WriteCareerRecord({"sprint", 2, 0, 0}));
    EXPECT_EQ(testsupport::ReadWholeFile("data/levels/sprint.car"), "LEVEL\t\"sprint\"\nPLACE\t2\nTIME\t0:00:000\nLAP\t0:00:000\n");
}

TEST_F(CareerFileTest, KeysCommentsLineEndsAndMissingValues)
{
    struct Case {
        const char* text;
        CareerRecord expected;
    };
    const Case cases[] = {
        {"# a comment\n\n  PLACE 3\nLAP\t0:30:000\r\nTIME 2:00:500\r\nLEVEL \"reverse\"\r\n", {"reverse", 3, 120500, 30000}},
        {"PLACE 3\nPLACE 1\nUNKNOWN 7\n", {"", 1, 0, 0}},
        {"LEVEL \"open\nPLACE\n", {"", 0, 0, 0}},
        {"LEVELS \"x\"\nTIMES 0:01:000\n", {"x", 0, 1000, 0}},  // keys go by their leading letters
        {"", {"", 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const CareerRecord r = ReadText(c.text);
        EXPECT_EQ(r.levelName, c.expected.levelName) << c.text;
        EXPECT_EQ(r.place, c.expected.place) << c.text;
        EXPECT_EQ(r.time, c.expected.time) << c.text;
        EXPECT_EQ(r.lap, c.expected.lap) << c.text;
    }
}

TEST_F(CareerFileTest, TimeLapAndPlaceImproveEachOnItsOwn)
{
    CareerRecord r{"test", 0, 0, 0};
    ApplyCareerResult(r, 0, 0, 0);  // left during the countdown: no standings, nothing stored
    EXPECT_EQ(r.place, 0);
    ApplyCareerResult(r, 0, 31000, 2);  // quit in second place after a lap
    EXPECT_EQ(r.place, 2);
    EXPECT_EQ(r.time, 0);
    EXPECT_EQ(r.lap, 31000);
    ApplyCareerResult(r, 100000, 33000, 3);  // a finish, a slower lap, a worse place
    EXPECT_EQ(r.time, 100000);
    EXPECT_EQ(r.lap, 31000);
    EXPECT_EQ(r.place, 2);
    ApplyCareerResult(r, 95000, 30000, 0);  // quit early in a later race: the best place stays
    EXPECT_EQ(r.time, 95000);
    EXPECT_EQ(r.lap, 30000);
    EXPECT_EQ(r.place, 2);
    ApplyCareerResult(r, 99000, 0, 1);
    EXPECT_EQ(r.time, 95000);
    EXPECT_EQ(r.place, 1);

    const int points[] = {0, 10, 7, 4, 1, 0, 0};
    for (int place = 0; place <= 6; ++place) EXPECT_EQ(CareerPoints(place), points[place]) << place;
    EXPECT_EQ(CareerPoints(-1), 0);
}

TEST_F(CareerFileTest, TheTableListsTriedLevelsFirstAndUntriedOnesAfter)
{
    for (const char* level : {"alpha", "beta", "gamma", "delta"}) WriteText(std::string("data/levels/") + level + ".lvl", "LAPS 1\n");
    WriteText("data/levels/gamma.car", "LEVEL \"gamma\"\nPLACE 1\nTIME 1:00:000\nLAP 0:20:000\n");
    // A career file whose LEVEL names another level lists under that name.
    WriteText("data/levels/beta.car", "LEVEL \"renamed\"\nPLACE 4\n");
    WriteText("data/levels/orphan.car", "LEVEL \"orphan\"\nPLACE 1\n");
    const CareerTable table = BuildCareerTable();
    ASSERT_EQ(table.records.size(), 4u);
    EXPECT_EQ(table.levels.size(), 4u);
    EXPECT_EQ(table.careers.size(), 3u);
    std::vector<std::string> tried;
    for (std::size_t i = 0; i < 2; ++i) tried.push_back(table.records[i].levelName);
    std::sort(tried.begin(), tried.end());
    EXPECT_EQ(tried, (std::vector<std::string>{"gamma", "renamed"}));
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(table.records[i].place, 0);
        EXPECT_TRUE(table.records[i].levelName == "alpha" || table.records[i].levelName == "delta");
    }
    const CareerRecord* gamma = FindCareerRecord("gamma", table.records);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->time, 60000);
    EXPECT_EQ(FindCareerRecord("orphan", table.records), nullptr);
    EXPECT_TRUE(BuildCareerTable("data/none/").records.empty());
}

TEST_F(CareerFileTest, ANameThatLeavesTheFolderOrACutShortWriteLeavesTheDiskAsItWas)
{
    for (const char* name : {"../escape", "/tmp/escape", "", "a\"b"})
        EXPECT_FALSE(WriteCareerRecord({name, 1, 1000, 1000})) << name;
    EXPECT_FALSE(fs::exists("escape.car"));
    EXPECT_NE(m_log.str().find("nothing is written"), std::string::npos);

    ASSERT_TRUE(WriteCareerRecord({"test", 3, 90000, 30000}));
    const std::string before = testsupport::ReadWholeFile("data/levels/test.car");
    {
        testsupport::FileSizeLimit limit(10);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(WriteCareerRecord({"test", 1, 80000, 20000}));
    }
    EXPECT_EQ(testsupport::ReadWholeFile("data/levels/test.car"), before);
    EXPECT_TRUE(testsupport::OtherEntries("data/levels", {"test.car"}).empty());
}

}  // namespace
