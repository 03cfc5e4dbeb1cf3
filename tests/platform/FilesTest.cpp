#include "platform/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// A temporary tree: <root>/Data/Levels/Test.lvl and <root>/Data/Config/.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        m_root = (fs::temp_directory_path() / ("qor-files-" + std::to_string(rd()) + std::to_string(rd())))
                     .string();
        fs::create_directories(m_root + "/Data/Levels");
        fs::create_directories(m_root + "/Data/Config");
        std::ofstream(m_root + "/Data/Levels/Test.lvl") << "level";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    static Names EntriesOf(const std::string& folder)
    {
        Names names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_root;
};

TEST_F(FilesTest, ReadingMatchesEachFolderWithoutRegardToCase)
{
    const std::string real = m_root + "/Data/Levels/Test.lvl";
    EXPECT_EQ(platform::ResolvePath(real), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "/data/LEVELS/test.LVL"), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "\\data\\levels\\test.lvl"), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "//data/levels//test.lvl"), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "/data/levels/"), m_root + "/Data/Levels/");
    EXPECT_EQ(platform::NormalizeSlashes("a\\b\\c"), "a/b/c");

    // Nothing matches: the caller gets its own path back, slashes normalised.
    EXPECT_EQ(platform::ResolvePath(m_root + "\\data\\levels\\none.lvl"), m_root + "/data/levels/none.lvl");
    // A file is no folder: nothing may be found "inside" it.
    EXPECT_EQ(platform::ResolvePath(m_root + "/data/levels/test.lvl/x"), m_root + "/data/levels/test.lvl/x");

    EXPECT_TRUE(platform::FileExists(m_root + "/DATA/levels/TEST.lvl"));
    EXPECT_FALSE(platform::FileExists(m_root + "/data/levels"));
    EXPECT_TRUE(platform::DirectoryExists(m_root + "/data/levels"));
    EXPECT_FALSE(platform::DirectoryExists(m_root + "/data/levels/test.lvl"));
    EXPECT_FALSE(platform::FileExists(m_root + "/data/none"));
}

TEST_F(FilesTest, WritingReusesFoldersAndNamesOfAnotherCase)
{
    std::FILE* f = platform::OpenFile(m_root + "\\data\\config\\gfxconfig.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("written", f);
    std::fclose(f);
    EXPECT_EQ(EntriesOf(m_root), (Names{"Data"}));
    EXPECT_EQ(EntriesOf(m_root + "/Data"), (Names{"Config", "Levels"}));
    EXPECT_EQ(EntriesOf(m_root + "/Data/Config"), (Names{"gfxconfig.txt"}));

    // An existing file of another case is overwritten, not doubled.
    std::ofstream out;
    ASSERT_TRUE(platform::OpenOutput(out, m_root + "/data/levels/TEST.LVL"));
    out << "new";
    out.close();
    EXPECT_EQ(EntriesOf(m_root + "/Data/Levels"), (Names{"Test.lvl"}));
    std::ifstream in;
    ASSERT_TRUE(platform::OpenInput(in, m_root + "/DATA/LEVELS/test.lvl"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");

    // Folders that do not exist yet keep their spelling.
    EXPECT_EQ(platform::ResolvePathForWrite(m_root + "/data/New/x.txt"), m_root + "/Data/New/x.txt");
    ASSERT_TRUE(platform::CreateDirectories(m_root + "/data/new/deeper"));
    EXPECT_EQ(EntriesOf(m_root + "/Data"), (Names{"Config", "Levels", "new"}));
    EXPECT_TRUE(fs::is_directory(m_root + "/Data/new/deeper"));
}

TEST_F(FilesTest, ReadingModesDoNotCreate)
{
    EXPECT_EQ(platform::OpenFile(m_root + "/data/config/none.txt", "r"), nullptr);
    std::FILE* f = platform::OpenFile(m_root + "/data/levels/test.lvl", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::ifstream in;
    EXPECT_FALSE(platform::OpenInput(in, m_root + "/data/config/none.txt"));
    EXPECT_EQ(EntriesOf(m_root + "/Data/Config"), Names{});
}

TEST_F(FilesTest, ListDirectory)
{
    std::ofstream(m_root + "/Data/Levels/b.lvl") << "b";
    std::ofstream(m_root + "/Data/Levels/A.lvl") << "a";
    fs::create_directory(m_root + "/Data/Levels/sub");
    Names names{"stale"};
    ASSERT_TRUE(platform::ListDirectory(m_root + "\\data\\levels\\", names));
    EXPECT_EQ(names, (Names{"A.lvl", "Test.lvl", "b.lvl", "sub"}));
    EXPECT_FALSE(platform::ListDirectory(m_root + "/data/none", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(platform::ListDirectory(m_root + "/data/levels/test.lvl", names));
}

TEST(FileNames, ANameStaysInsideItsFolderOnlyWhenNoPartClimbsOut)
{
    for (const char* name :
         {"", "a.wav", "misc/tone.wav", "misc\\tone.wav", "a..b", "...", "x/./y", "(RACE1)dome.mp3"})
        EXPECT_TRUE(platform::StaysInsideFolder(name)) << name;
    for (const char* name :
         {"..", "../x", "..\\x", "a/../../x", "a\\..", "/etc/passwd", "\\x", "C:x", "a\tb", "a\x7f"})
        EXPECT_FALSE(platform::StaysInsideFolder(name)) << name;
}

TEST_F(FilesTest, OnlyPlainFilesAreRegularFiles)
{
    fs::create_symlink(m_root + "/Data/Levels/Test.lvl", m_root + "/Data/Levels/link.lvl");
    fs::create_symlink("/dev/zero", m_root + "/Data/Levels/zero.lvl");
    EXPECT_TRUE(platform::IsRegularFile(m_root + "/data/levels/test.lvl"));
    EXPECT_TRUE(platform::IsRegularFile(m_root + "/Data/Levels/link.lvl"));
    EXPECT_FALSE(platform::IsRegularFile(m_root + "/Data/Levels/zero.lvl"));
    EXPECT_FALSE(platform::IsRegularFile(m_root + "/Data/Levels"));
    EXPECT_FALSE(platform::IsRegularFile(m_root + "/Data/Levels/none.lvl"));
}

TEST_F(FilesTest, RelativePathsStartAtTheWorkingDirectory)
{
    const fs::path before = fs::current_path();
    ASSERT_EQ(::chdir(m_root.c_str()), 0);
    const std::string read = platform::ResolvePath("data\\LEVELS\\test.lvl");
    const std::string write = platform::ResolvePathForWrite("./DATA/config/x.txt");
    fs::current_path(before);
    EXPECT_EQ(read, "Data/Levels/Test.lvl");
    EXPECT_EQ(write, "./Data/Config/x.txt");
}

}  // namespace
