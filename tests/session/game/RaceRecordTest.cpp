/*
 * Checks how race times turn into text and back, and how a RaceRecord survives its four-line file.
 * The time tests run FormatRaceTime and ParseRaceTime over tables of cases, then chain the two.
 * The file tests share a fixture holding a temporary directory and a captured log: they write a
 * record or raw text there, read it through ReadRaceRecord, and compare the fields and, where
 * input or a write is bad, the logged message.
 */
#include "session/game/RaceRecord.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Log.h"
#include "support/FileSizeLimit.h"
#include "support/GfxTestWindow.h"

namespace fs = std::filesystem;

namespace {

TEST(RaceTimeTest, FormatsMinutesSecondsAndMilliseconds)
{
    // Minutes do not roll over into hours: 83456 is 1 * 60000 + 23 * 1000 + 456, and a full hour
    // reads 60:00:000.
    const std::pair<int, const char*> cases[] = {
        {0, "0:00:000"}, {83456, "1:23:456"}, {3599999, "59:59:999"}, {3600000, "60:00:000"}, {61005, "1:01:005"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatRaceTime(ms), text) << ms;
}

TEST(RaceTimeTest, ParsesTextBackToMilliseconds)
{
    // A missing or unreadable field counts as zero and the others still add up: "1:xx:7" gives
    // 60000 + 0 + 7.
    const std::pair<const char*, int> cases[] = {
        {"1:23:456", 83456},     {"  0:00:000", 0},     {"59:59:999", 3599999}, {"60:00:000", 3600000},
        {"", 0},                 {"abc", 0},            {"2", 120000},          {"1:5", 65000},
        {"1:xx:7", 60007},       {"1:23:456\r", 83456}, {"-1:00:000", -60000},
        {"99999999999:00:000", INT_MAX},  // beyond 32 bits: the end of the range, not a wrapped time
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(ParseRaceTime(text), ms) << '"' << text << '"';
}

TEST(RaceTimeTest, EveryTimeSurvivesTextAndBack)
{
    // INT_MIN has no positive int counterpart, so its sign cannot be dropped by a plain int
    // negation.
    for (int ms : {0, 1, 999, 1000, 59999, 83456, 3599999, 3600000, INT_MAX, -83456, INT_MIN})
        EXPECT_EQ(ParseRaceTime(FormatRaceTime(ms).c_str()), ms) << ms;
}

class RaceRecordFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
    }
    void TearDown() override
    {
        // The logger must let go of m_log before the fixture that owns the stream is destroyed.
        qlog::SetLogStream(nullptr);
    }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    RaceRecord ReadText(const std::string& text)
    {
        const std::string path = PathOf("read.stat");
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before fopen; binary mode keeps the line endings as given.
        std::ofstream(path, std::ios::binary) << text;
        RaceRecord record;
        std::FILE* file = std::fopen(path.c_str(), "r");
        EXPECT_TRUE(ReadRaceRecord(file, record));
        std::fclose(file);
        return record;
    }

    testsupport::TempDir m_temp;
    // Initialised from m_temp, so it must stay declared after it.
    fs::path m_dir = m_temp.Path();
    std::ostringstream m_log;
};

TEST_F(RaceRecordFileTest, TheTimeTrialsFileReadsBackTheSame)
{
    const RaceRecord record{"blah", 2, 83456, 27001};
    const std::string path = PathOf("test.stat");
    ASSERT_TRUE(WriteRaceRecord(path, record));
    EXPECT_EQ(testsupport::ReadWholeFile(path), "PLAYER\t\"blah\"\nPOSITION\t2\nTIME\t1:23:456\nLAP\t0:27:001\n");
    std::FILE* file = std::fopen(path.c_str(), "r");
    RaceRecord back;
    ASSERT_TRUE(ReadRaceRecord(file, back));
    std::fclose(file);
    EXPECT_EQ(back.playerName, "blah");
    EXPECT_EQ(back.position, 2);
    EXPECT_EQ(back.time, 83456);
    EXPECT_EQ(back.lap, 27001);
}

TEST_F(RaceRecordFileTest, ACutShortWriteLeavesTheOldRecord)
{
    const std::string path = PathOf("test.stat");
    ASSERT_TRUE(WriteRaceRecord(path, {"blah", 1, 60000, 20000}));
    const std::string before = testsupport::ReadWholeFile(path);
    {
        // The first line alone, PLAYER with "blah", takes 14 bytes, so a limit of 10 breaks the
        // write off inside it.
        testsupport::FileSizeLimit limit(10);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(WriteRaceRecord(path, {"blah", 1, 50000, 10000}));
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path), before);
    // No half-written helper file may stay beside the record.
    EXPECT_TRUE(testsupport::OtherEntries(m_dir.string(), {"test.stat"}).empty());
    EXPECT_NE(m_log.str().find("was not written"), std::string::npos);
}

TEST_F(RaceRecordFileTest, KeysInAnyOrderLaterLinesWinOthersIgnored)
{
    const RaceRecord r = ReadText(
        "# best run\r\n"
        "   LAP\t0:30:000\r\n"
        "TIME\t2:00:000\r\n"
        "\r\n"
        "RECORDS\t5\r\n"
        "POSITION\t3\r\n"
        "SPEED\t99\r\n"
        "PLAYER\t\"Rivet Sam\"\r\n"
        "TIME\t1:50:250\r\n");
    EXPECT_EQ(r.playerName, "Rivet Sam");
    EXPECT_EQ(r.position, 3);
    // The later TIME line counts: 60000 + 50 * 1000 + 250.
    EXPECT_EQ(r.time, 110250);
    EXPECT_EQ(r.lap, 30000);
}

TEST_F(RaceRecordFileTest, APlayerWithoutItsClosingQuoteEndsTheReading)
{
    // Lines before the broken one keep their effect, those after it are not read, yet
    // ReadRaceRecord still returns true.
    const RaceRecord r = ReadText("TIME\t1:00:000\nPLAYER\t\"Dusty\nLAP\t0:20:000\n");
    EXPECT_EQ(r.time, 60000);
    EXPECT_EQ(r.lap, 0);
    EXPECT_EQ(r.playerName, "");
    EXPECT_NE(m_log.str().find("no closing quote"), std::string::npos);
}

TEST_F(RaceRecordFileTest, ATooLongLineIsSkippedWholeNotSplit)
{
    // Split at 255 characters, the tail would read as a TIME line.
    const std::string longLine = "#" + std::string(254, 'x') + "TIME\t9:00:000";
    const RaceRecord r = ReadText(longLine + "\nLAP\t0:10:000\n");
    EXPECT_EQ(r.time, 0);
    EXPECT_EQ(r.lap, 10000);
    EXPECT_NE(m_log.str().find("is skipped"), std::string::npos);
}

}  // namespace
