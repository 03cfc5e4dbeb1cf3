/*
 * Tests ConfigFile from both sides: text written to a temporary directory is loaded and read back
 * by type, and values that were set are saved and then compared byte for byte or reloaded through
 * a second object. The fixture owns the directory and one ConfigFile, which keeps its state
 * between loads within a test. Many checks go through an integer helper that returns INT_MIN for a
 * name that could not be read. The remaining tests cover refused input, interrupted saves, path
 * lookup, log output and the amount of work a load takes.
 */
#include "app/ConfigFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "support/FileSizeLimit.h"
#include "support/GfxTestWindow.h"

namespace fs = std::filesystem;

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
    }

    // Only joins the strings and creates nothing, so a name may point into folders that do not
    // exist.
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Writes the text byte for byte and loads it.
    bool LoadText(const std::string& text)
    {
        const std::string path = PathOf("config.txt");
        // The temporary stream is closed at the end of this statement, so Load sees the whole
        // text. Each call truncates the same file and reuses m_config, so a second call in one
        // test also checks that the earlier contents are gone.
        std::ofstream(path, std::ios::binary) << text;
        return m_config.Load(path);
    }

    // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::string ReadBack(const std::string& name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The result of Get is ignored on purpose: a refused read leaves v alone, so the fallback
    // comes back. With the default, INT_MIN means "not there", so a test that really stores
    // INT_MIN has to call Get itself.
    int GetInt(const char* name, int fallback = INT_MIN) const
    {
        std::int32_t v = fallback;
        m_config.Get(name, v);
        return v;
    }

    // Reads through a fresh ConfigFile, so the answer comes from the disk and not from values
    // still held in m_config. A failed load and a missing key both give INT_MIN.
    int GetIntAfterLoad(const std::string& name, const char* key) const
    {
        ConfigFile again;
        std::int32_t v = INT_MIN;
        if (again.Load(PathOf(name))) again.Get(key, v);
        return v;
    }

    testsupport::TempDir m_temp;
    // Initialised from m_temp, so it must stay declared after it.
    fs::path m_dir = m_temp.Path();
    ConfigFile m_config;
};

TEST_F(ConfigFileTest, TypedReadsAndLookups)
{
    ASSERT_TRUE(LoadText("bool fullscreen = true;\n"
                         "char letter = 65;\n"
                         "int width = 800;\n"
                         "float gamma = 1.5f;\n"
                         "double scale = 1.5;\n"));
    bool b = false;
    std::int8_t c = 0;
    std::int32_t i = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(m_config.Get("fullscreen", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(m_config.Get("letter", c));
    EXPECT_EQ(c, 65);
    EXPECT_TRUE(m_config.Get("width", i));
    EXPECT_EQ(i, 800);
    EXPECT_TRUE(m_config.Get("gamma", f));
    // Exact comparison is fine here because 1.5 has an exact binary form.
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(m_config.Get("scale", d));
    EXPECT_EQ(d, 1.5);

    // The wrong type, another case of the name, or a missing name keep the caller's default.
    std::int32_t kept = 7;
    EXPECT_FALSE(m_config.Get("fullscreen", kept));
    EXPECT_FALSE(m_config.Get("Width", kept));
    EXPECT_FALSE(m_config.Get("height", kept));
    EXPECT_EQ(kept, 7);

    // A destination smaller than the type is refused and left alone.
    unsigned char small[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // The sizes 3 and 7 are each one byte short of a 4-byte int and an 8-byte double.
    EXPECT_FALSE(m_config.Get(ConfigValueType::Int, "width", small, 3));
    EXPECT_FALSE(m_config.Get(ConfigValueType::Double, "scale", small, 7));
    EXPECT_EQ(small[0], 0xAA);
    EXPECT_TRUE(m_config.Get(ConfigValueType::Bool, "fullscreen", small, 1));
    // True is stored as the byte 1, and the untouched 0xAA after it shows that no more than the
    // one byte was written.
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 0xAA);
}

TEST_F(ConfigFileTest, MissingFileLeavesEverythingEmpty)
{
    ASSERT_TRUE(LoadText("int width = 800;"));
    // The good load before this put 800 in width. The failed load must drop it, so the lookup
    // below falls back to 640 and does not return the stale value.
    EXPECT_FALSE(m_config.Load(PathOf("missing.txt")));
    EXPECT_EQ(GetInt("width", 640), 640);
}

TEST_F(ConfigFileTest, SaveWritesTheExactForm)
{
    const bool off = false;
    const std::int32_t width = 640, height = 480;
    // Width is set before height, yet the file lists height first: names are sorted within their
    // type's section. The section headings are written even when a section has no values, as for
    // characters and floats here.
    ASSERT_TRUE(m_config.Set(ConfigValueType::Int, "width", &width));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Int, "height", &height));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Bool, "fullscreen", &off));
    ASSERT_TRUE(m_config.Save(PathOf("gfx.txt")));
    EXPECT_EQ(ReadBack("gfx.txt"),
              "//Automatically generated file\n\n"
              "//Boolean values\n"
              "bool fullscreen = false;\n"
              "\n"
              "//Character values\n"
              "\n"
              "//Integer values\n"
              "int height = 480;\n"
              "int width = 640;\n"
              "\n"
              "//Floating Point values\n"
              "\n"
              "//Double floating point values\n"
              "\n"
              "//End Auto Generated File\n");
}

TEST_F(ConfigFileTest, SavedValuesReadBackIncludingNegatives)
{
    const bool on = true;
    const std::int8_t c = -5;
    // The magnitude of INT_MIN, 2147483648, does not fit an int, so a reader that converts the
    // digits first and negates afterwards in 32 bits would lose this value.
    const std::int32_t lowest = INT_MIN, minus = -5;
    // This value and the double below are exact in binary and need few decimals, so they survive
    // the text form and can be compared exactly.
    const float f = -1.5f;
    const double d = -2.25;
    ASSERT_TRUE(m_config.Set(ConfigValueType::Bool, "on", &on));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Char, "c", &c));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Int, "lowest", &lowest));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Int, "minus", &minus));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Float, "f", &f));
    ASSERT_TRUE(m_config.Set(ConfigValueType::Double, "d", &d));
    ASSERT_TRUE(m_config.Save(PathOf("round.txt")));
    EXPECT_NE(ReadBack("round.txt").find("float f = -1.500000f;\n"), std::string::npos);

    // A second object, so nothing can be answered from the values set above.
    ConfigFile again;
    ASSERT_TRUE(again.Load(PathOf("round.txt")));
    bool on2 = false;
    std::int8_t c2 = 0;
    std::int32_t lowest2 = 0, minus2 = 0;
    float f2 = 0;
    double d2 = 0;
    EXPECT_TRUE(again.Get("on", on2) && on2);
    EXPECT_TRUE(again.Get("c", c2));
    EXPECT_EQ(c2, -5);
    EXPECT_TRUE(again.Get("lowest", lowest2));
    EXPECT_EQ(lowest2, INT_MIN);
    EXPECT_TRUE(again.Get("minus", minus2));
    EXPECT_EQ(minus2, -5);
    EXPECT_TRUE(again.Get("f", f2));
    EXPECT_EQ(f2, -1.5f);
    EXPECT_TRUE(again.Get("d", d2));
    EXPECT_EQ(d2, -2.25);
}

TEST_F(ConfigFileTest, ValueSetAfterLoadWinsAndSurvivesSaving)
{
    ASSERT_TRUE(LoadText("int width = 640;"));
    const std::int32_t width = 1024;
    ASSERT_TRUE(m_config.Set(ConfigValueType::Int, "width", &width));
    EXPECT_EQ(GetInt("width"), 1024);
    ASSERT_TRUE(m_config.Save(PathOf("gfx.txt")));
    // Loading replaces the value in memory, so the 1024 below comes from the saved file.
    ASSERT_TRUE(m_config.Load(PathOf("gfx.txt")));
    EXPECT_EQ(GetInt("width"), 1024);
}

TEST_F(ConfigFileTest, SetRefusesWhatCouldNotBeReadBack)
{
    const std::int32_t one = 1;
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Names must not be empty, start with a digit or contain a space; an underscore may lead, as
    // "_ok9" shows further down.
    EXPECT_FALSE(m_config.Set(ConfigValueType::Int, "", &one));
    EXPECT_FALSE(m_config.Set(ConfigValueType::Int, "9lives", &one));
    EXPECT_FALSE(m_config.Set(ConfigValueType::Int, "two words", &one));
    EXPECT_FALSE(m_config.Set(ConfigValueType::Float, "f", &inf));
    EXPECT_FALSE(m_config.Set(ConfigValueType::Double, "d", &nan));
    EXPECT_TRUE(m_config.Set(ConfigValueType::Int, "_ok9", &one));
    ASSERT_TRUE(m_config.Save(PathOf("s.txt")));
    ConfigFile again;
    // One bad statement makes a load fail, so success here also shows that none of the refused
    // values reached the file.
    EXPECT_TRUE(again.Load(PathOf("s.txt")));
}

TEST_F(ConfigFileTest, ASaveCutShortLeavesTheOldFile)
{
    const std::string old = "int width = 800;\n";
    std::ofstream(PathOf("gfx.txt"), std::ios::binary) << old;
    // Two hundred statements come to far more than the 64 bytes allowed below, so the write must
    // break off partway.
    for (std::int32_t i = 0; i < 200; ++i) m_config.Set(ConfigValueType::Int, "value" + std::to_string(i), &i);
    {
        // Scoped to this block so that the limit is gone before the later Save, which has to
        // succeed.
        testsupport::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(m_config.Save(PathOf("gfx.txt")));
    }
    EXPECT_EQ(ReadBack("gfx.txt"), old);
    // The failed save must not leave a partly written helper file beside the old one either.
    EXPECT_EQ(testsupport::OtherEntries(m_dir.string(), {"gfx.txt"}), std::vector<std::string>{});
    ASSERT_TRUE(m_config.Save(PathOf("gfx.txt")));
    EXPECT_EQ(GetIntAfterLoad("gfx.txt", "value199"), 199);
}

TEST_F(ConfigFileTest, SaveIntoAMissingFolderFails)
{
    // Save does not create missing folders; it reports failure.
    EXPECT_FALSE(m_config.Save(PathOf("no/such/folder/gfx.txt")));
}

TEST_F(ConfigFileTest, PathsGoThroughTheResolver)
{
    fs::create_directories(m_dir / "Data" / "Config");
    std::ofstream((m_dir / "Data" / "Config" / "GfxConfig.txt").string()) << "int width = 800;";
    // The path uses backslashes and lower case while the file on disk is
    // Data/Config/GfxConfig.txt, so both the separators and the letter case have to be matched up.
    ASSERT_TRUE(m_config.Load(m_dir.string() + "\\data\\config\\gfxconfig.txt"));
    EXPECT_EQ(GetInt("width"), 800);
}

// One statement, read into its declared type: the type words, the value forms and conversions.
struct ValueCase {
    const char* text;
    ConfigValueType type;
    // Stands for two results at once: Load succeeds, and x can then be read as the declared type.
    // When it is false, expected is not looked at.
    bool readable;
    double expected;  // as the declared type, widened
};

// Reads x through the overload for the given type and widens it to double. That is exact for each
// of these types, so the table can compare with equality. A type outside the enumeration reports
// not found.
double ReadAs(const ConfigFile& config, ConfigValueType type, bool& found)
{
    switch (type) {
    case ConfigValueType::Bool: { bool v = false; found = config.Get("x", v); return v; }
    case ConfigValueType::Char: { std::int8_t v = 0; found = config.Get("x", v); return v; }
    case ConfigValueType::Int: { std::int32_t v = 0; found = config.Get("x", v); return v; }
    case ConfigValueType::Float: { float v = 0; found = config.Get("x", v); return v; }
    case ConfigValueType::Double: { double v = 0; found = config.Get("x", v); return v; }
    }
    found = false;
    return 0;
}

// The rows show that type words ignore case and may be shortened, as in "b" or "bo", but not
// lengthened, as in "boolean". Bool words follow the same pattern: "t" and "FaLs" pass, "truth"
// does not. Blanks before the semicolon are accepted after a number but not after a bool word.
TEST_F(ConfigFileTest, StatementTable)
{
    using T = ConfigValueType;
    // Fractions are cut off before the range check, so 127.9 fits a char as 127 and -128.5 as
    // -128, while 128 and -129 are refused. A leading 0 means octal: 010 is 8, and 09 fails
    // because 9 is not an octal digit. Out-of-range numbers are refused, not wrapped: 0xFFFFFFFF
    // does not become -1. For a bool the whole number counts, so 4294967296 is true although its
    // low 32 bits are zero. The f suffix rounds to float first, even for a double.
    const ValueCase cases[] = {
        {"b x = 1;", T::Bool, true, 1},
        {"Bool x = TRUE;", T::Bool, true, 1},
        {"BOOL x = t;", T::Bool, true, 1},
        {"bo x = FaLs;", T::Bool, true, 0},
        {"bool x = 0.5;", T::Bool, true, 0},
        {"bool x = 2;", T::Bool, true, 1},
        {"boolean x = true;", T::Bool, false, 0},
        {"bool x = truth;", T::Bool, false, 0},
        {"bool x = true ;", T::Bool, false, 0},
        {"c x = 65;", T::Char, true, 65},
        {"char x = -128;", T::Char, true, -128},
        {"char x = 127;", T::Char, true, 127},
        {"char x = 127.9;", T::Char, true, 127},
        {"char x = -128.5;", T::Char, true, -128},
        {"char x = 128;", T::Char, false, 0},
        {"char x = 300;", T::Char, false, 0},
        {"char x = -129;", T::Char, false, 0},
        {"char x = 0x100;", T::Char, false, 0},
        {"i x = 0x10;", T::Int, true, 16},
        {"int x = 0XfF;", T::Int, true, 255},
        {"int x = 010;", T::Int, true, 8},
        {"int x = 0;", T::Int, true, 0},
        {"int x = 640.9;", T::Int, true, 640},
        {"int x = -640.9;", T::Int, true, -640},
        {"int x = -5;", T::Int, true, -5},
        {"int x = +5;", T::Int, true, 5},
        {"int x = -0x10;", T::Int, true, -16},
        {"int x = 2147483647;", T::Int, true, 2147483647},
        {"int x = -2147483648;", T::Int, true, -2147483648.0},
        {"int x = 2147483647.9;", T::Int, true, 2147483647},
        {"int x = 0x7FFFFFFF;", T::Int, true, 2147483647},
        {"int x = 2147483648;", T::Int, false, 0},
        {"int x = -2147483649;", T::Int, false, 0},
        {"int x = 4294967297;", T::Int, false, 0},
        {"int x = 0xFFFFFFFF;", T::Int, false, 0},
        {"int x = 5000000000.0;", T::Int, false, 0},
        {"int x = -1.0e300;", T::Int, false, 0},
        {"bool x = 4294967296;", T::Bool, true, 1},
        {"int x = 5 ;", T::Int, true, 5},
        {"int x = 09;", T::Int, false, 0},
        {"int x = 5x;", T::Int, false, 0},
        {"int x = - 5;", T::Int, false, 0},
        {"int x = 0x;", T::Int, false, 0},
        {"int x = ;", T::Int, false, 0},
        {"int x = 99999999999999999999;", T::Int, false, 0},
        {"f x = 1.5f;", T::Float, true, 1.5},
        {"float x = -1.5f;", T::Float, true, -1.5},
        {"float x = 2;", T::Float, true, 2},
        {"float x = .25;", T::Float, true, 0.25},
        {"float x = 1.0e40;", T::Float, false, 0},
        {"float x = .;", T::Float, false, 0},
        {"d x = 1.5;", T::Double, true, 1.5},
        {"double x = 1.1f;", T::Double, true, static_cast<double>(1.1f)},
        {"double x = 1.1;", T::Double, true, 1.1},
        {"double x = 2.5e3;", T::Double, true, 2500},
        {"double x = 1.5.5;", T::Double, false, 0},
        {"int 5x = 1;", T::Int, false, 0},
        {"int x 5;", T::Int, false, 0},
        {"intx = 5;", T::Int, false, 0},
        {"x = 5;", T::Int, false, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoadText(c.text), c.readable);
        bool found = false;
        const double value = ReadAs(m_config, c.type, found);
        // m_config is shared by all rows, so a refused statement must also not leave the x of the
        // row before it readable.
        EXPECT_EQ(found, c.readable);
        if (c.readable && found) {
            EXPECT_EQ(value, c.expected);
        }
    }
}

TEST_F(ConfigFileTest, StatementLayout)
{
    // Two statements on one line, empty statements, a comment that cuts a second statement,
    // and a statement over several lines whose type word is followed by a comment.
    ASSERT_TRUE(LoadText(";\n"
                         "int a = 1; int b = 2;\n"
                         " ; ;; int c = 3;\n"
                         "int d = 4; // int e = 5;\n"
                         "int// the width\n"
                         "f\n"
                         "=\n"
                         "6\n"
                         ";\n"));
    // A statement ends at its semicolon and not at the line end, so a and b share a line while f
    // below is spread over five.
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("b"), 2);
    EXPECT_EQ(GetInt("c"), 3);
    EXPECT_EQ(GetInt("d"), 4);
    EXPECT_EQ(GetInt("e"), INT_MIN);
    EXPECT_EQ(GetInt("f"), 6);
}

TEST_F(ConfigFileTest, WindowsLineEnds)
{
    ASSERT_TRUE(LoadText("//Boolean values\r\nbool fullscreen = true;\r\n\r\n"
                         "int width = 800;\r\nint\r\nheight = 600\r\n;\r\n"));
    bool fullscreen = false;
    EXPECT_TRUE(m_config.Get("fullscreen", fullscreen) && fullscreen);
    EXPECT_EQ(GetInt("width"), 800);
    // Here carriage returns stand between type and name and between value and semicolon, so they
    // have to count as blanks inside a statement too.
    EXPECT_EQ(GetInt("height"), 600);
}

TEST_F(ConfigFileTest, LongLinesAreReadWhole)
{
    // A comment far longer than any line buffer must not spill statements out of its tail.
    std::string text = "int a = 1; //" + std::string(2000, '-') + " int b = 2;\n";
    // The counterpart to the long comment: after 3000 leading blanks the statement must still be
    // found.
    text += std::string(3000, ' ') + "int c = 3;\n";
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("b"), INT_MIN);
    EXPECT_EQ(GetInt("c"), 3);
}

TEST_F(ConfigFileTest, OutOfRangeValuesStopTheParseWithALogLine)
{
    std::ostringstream log;
    // Log output goes to a local stream for the length of one load. It is detached again before
    // any check runs, so the logger never keeps a pointer to a stream that has gone out of scope.
    qlog::SetLogStream(&log);
    // 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32 bits.
    const bool loaded = LoadText("int a = 1;\nint big = 4294967297;\nint c = 3;\n");
    qlog::SetLogStream(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("big"), INT_MIN);
    // c is valid by itself, but parsing stops at the bad statement, so only a is kept.
    EXPECT_EQ(GetInt("c"), INT_MIN);
    EXPECT_NE(log.str().find("line 2: value for \"big\" is out of range for an int"), std::string::npos)
        << log.str();
}

// The loader's work is held to a small multiple of the file's length, for the layouts that once
// made it grow with the square of it.
TEST_F(ConfigFileTest, LoadingWorkGrowsWithTheFileNotItsSquare)
{
    constexpr int kCount = 20000;
    // Statements in descending name order: each would go in front of all the others.
    std::string descending;
    for (int i = kCount - 1; i >= 0; --i) {
        char line[64];
        // Five padded digits make the text order of the names equal to their numeric order, so the
        // file really is in descending order.
        std::snprintf(line, sizeof line, "int k%05d = %d;\n", i, i);
        descending += line;
    }
    ASSERT_TRUE(LoadText(descending));
    // Counts steps instead of time, so a slow machine cannot fail the test. The text is 388,890
    // characters, which allows about 1.56 million steps; shifting all earlier entries for each
    // insert would take about 200 million.
    EXPECT_LE(m_config.LastLoadSteps(), 4 * descending.size());
    EXPECT_EQ(GetInt("k00000"), 0);
    EXPECT_EQ(GetInt("k19999"), 19999);

    // A long text that never reaches a ';': every line would search all the lines before it.
    std::string open = "int a = 1;\nint b =";
    for (int i = 0; i < kCount; ++i) open += " 2 and more words\n";
    ASSERT_TRUE(LoadText(open));
    // With about 360,000 characters the limit is near 1.44 million steps, while searching again
    // from the start of the statement on every line would take billions.
    EXPECT_LE(m_config.LastLoadSteps(), 4 * open.size());
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("b"), INT_MIN);
}

TEST_F(ConfigFileTest, BadStatementKeepsEarlierValues)
{
    // "boolean" is not a type word, so the load fails there and the valid statement after it is
    // not read.
    EXPECT_FALSE(LoadText("int a = 1;\nboolean b = true;\nint c = 3;\n"));
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("c"), INT_MIN);

    // An unfinished statement at the end is dropped without failing the file.
    EXPECT_TRUE(LoadText("int a = 1;\nint c = 3"));
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("c"), INT_MIN);
}

}  // namespace
