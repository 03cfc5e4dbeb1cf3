/*
 * Builds a small temporary folder of mixed-case names, runs FileLister over it with several
 * patterns and compares the collected names exactly, so their order counts as well as their
 * content. The fixture makes the tree anew for each test. The last test needs no disk and calls
 * the static matcher on pairs of pattern and name.
 */
#include "app/FileLister.h"
#include "support/GfxTestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

class FileListerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder, not a file: the tests expect it in the results, so subfolders are listed
        // alongside files.
        fs::create_directories(m_dir / "cars" / "sub.mdl");
        for (const char* name : {"b.mdl", "A.MDL", "c.Mdl", "two.part.mdl", "readme.txt", "mdl"})
            std::ofstream((m_dir / "cars" / name).string()) << "x";
    }

    std::string Folder() const { return (m_dir / "cars").string() + "/"; }

    testsupport::TempDir m_temp;
    // Must stay declared after m_temp, because members are initialised in declaration order and
    // this one reads it.
    fs::path m_dir = m_temp.Path();
};

TEST_F(FileListerTest, ListsMatchesSortedWithoutRegardToCase)
{
    // An entry already in the list stays in front. Sorting the whole list would move it between
    // c.Mdl and sub.mdl.
    Names names{"kept"};
    ASSERT_TRUE(FileLister(Folder(), "*.mdl", false).List(names));
    EXPECT_EQ(names, (Names{"kept", "A.MDL", "b.mdl", "c.Mdl", "sub.mdl", "two.part.mdl"}));
}

TEST_F(FileListerTest, StripsAtTheFirstDot)
{
    Names names;
    ASSERT_TRUE(FileLister(Folder(), "*.MDL", true).List(names));
    EXPECT_EQ(names, (Names{"A", "b", "c", "sub", "two"}));

    names.clear();
    // The pattern must cover the whole name: b.mdl contains a match but is left out.
    ASSERT_TRUE(FileLister(Folder(), "m?l", true).List(names));
    EXPECT_EQ(names, (Names{"mdl"}));
}

TEST_F(FileListerTest, FolderGoesThroughTheResolver)
{
    Names names;
    // Neither the backslash nor the upper case matches the folder as created, and the path has no
    // closing separator.
    ASSERT_TRUE(FileLister(m_dir.string() + "\\CARS", "?.mdl", true).List(names));
    EXPECT_EQ(names, (Names{"A", "b", "c"}));
}

TEST_F(FileListerTest, MissingFolderOrNoMatchAddsNothing)
{
    Names names{"kept"};
    EXPECT_FALSE(FileLister((m_dir / "nowhere").string() + "/", "*.mdl", true).List(names));
    EXPECT_FALSE(FileLister(Folder(), "*.lvl", true).List(names));
    EXPECT_EQ(names, (Names{"kept"}));
}

TEST(FileListerMatch, Wildcards)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may stand for nothing. "*.*" also takes a name without a dot, which matching
    // character by character would refuse.
    const Case cases[] = {
        {"*.lvl", "test.lvl", true},     {"*.lvl", "TEST.LVL", true},
        {"*.lvl", "test.lvl.bak", false}, {"*.lvl", "lvl", false},
        {"*.*", "noext", true},          {"*", "", true},
        {"a*b*c", "aXXbYYc", true},      {"a*b*c", "aXXbYY", false},
        {"?.car", "x.car", true},        {"?.car", "xy.car", false},
        {"*x*", "abc", false},           {"**.mdl", "a.mdl", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileLister::Matches(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
    }
}

}  // namespace
