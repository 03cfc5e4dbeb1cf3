/*
 * Exercises the platform file functions on a real temporary directory tree. Paths may use either
 * slash and any letter case; existing parts are matched to their spelling on disk, and parts that
 * do not exist keep the caller's spelling. The tests look at the disk through std::filesystem as
 * well as at return values, because a stray second folder or a leftover temporary file would not
 * show in a return value. They rely on a file system that distinguishes case.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/GfxTestWindow.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// A temporary tree: <root>/Data/Levels/Test.lvl and <root>/Data/Config/.
class FilesTest : public ::testing::Test {
protected:
    // Each test gets a fresh tree. The stream is a temporary that closes at the end of its
    // statement, so the text is on disk before the test body runs.
    void SetUp() override
    {
        fs::create_directories(m_root + "/Data/Levels");
        fs::create_directories(m_root + "/Data/Config");
        std::ofstream(m_root + "/Data/Levels/Test.lvl") << "level";
    }

    // Directory iteration has no defined order, so the names are sorted to make lists comparable.
    // Subfolders are included, which exposes unwanted ones.
    static Names EntriesOf(const std::string& folder)
    {
        Names names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before m_root, whose initialiser reads its path; members are initialised
    // in declaration order.
    testsupport::TempDir m_temp;
    std::string m_root = m_temp.Path().string();
};

TEST_F(FilesTest, ReadingMatchesEachFolderWithoutRegardToCase)
{
    const std::string real = m_root + "/Data/Levels/Test.lvl";
    EXPECT_EQ(platform::ResolvePath(real), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "/data/LEVELS/test.LVL"), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "\\data\\levels\\test.lvl"), real);
    EXPECT_EQ(platform::ResolvePath(m_root + "//data/levels//test.lvl"), real);
    // A trailing slash survives resolution, and the folder names before it are still corrected.
    EXPECT_EQ(platform::ResolvePath(m_root + "/data/levels/"), m_root + "/Data/Levels/");
    EXPECT_EQ(platform::NormalizeSlashes("a\\b\\c"), "a/b/c");

    // Nothing matches: the caller gets its own path back, slashes normalised.
    EXPECT_EQ(platform::ResolvePath(m_root + "\\data\\levels\\none.lvl"), m_root + "/data/levels/none.lvl");
    // A file is no folder: nothing may be found "inside" it.
    EXPECT_EQ(platform::ResolvePath(m_root + "/data/levels/test.lvl/x"), m_root + "/data/levels/test.lvl/x");

    EXPECT_TRUE(platform::FileExists(m_root + "/DATA/levels/TEST.lvl"));
    // The path resolves, but to a folder: each of the two existence checks also tests the kind of
    // entry.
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
    // One entry here means that writing to "data" reused "Data" rather than making a sibling
    // folder.
    EXPECT_EQ(EntriesOf(m_root), (Names{"Data"}));
    EXPECT_EQ(EntriesOf(m_root + "/Data"), (Names{"Config", "Levels"}));
    EXPECT_EQ(EntriesOf(m_root + "/Data/Config"), (Names{"gfxconfig.txt"}));

    // An existing file of another case is overwritten, not doubled.
    std::ofstream out;
    ASSERT_TRUE(platform::OpenOutput(out, m_root + "/data/levels/TEST.LVL"));
    out << "new";
    // Closing flushes the text, so that the read below can see it.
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
    // Finding "new" and no "New" also shows that ResolvePathForWrite above just worked out a name
    // and created nothing.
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
    // An empty folder proves that neither failed open left a file behind.
    EXPECT_EQ(EntriesOf(m_root + "/Data/Config"), Names{});
}

TEST_F(FilesTest, ListDirectory)
{
    std::ofstream(m_root + "/Data/Levels/b.lvl") << "b";
    std::ofstream(m_root + "/Data/Levels/A.lvl") << "a";
    fs::create_directory(m_root + "/Data/Levels/sub");
    // The old entry must disappear, since the function replaces the list rather than adding to it.
    Names names{"stale"};
    ASSERT_TRUE(platform::ListDirectory(m_root + "\\data\\levels\\", names));
    // Order is by byte value, so capitals come before lower case: "Test.lvl" precedes "b.lvl".
    // Folders are listed along with files.
    EXPECT_EQ(names, (Names{"A.lvl", "Test.lvl", "b.lvl", "sub"}));
    // On failure the list is emptied too, so the four names from the previous call do not linger.
    EXPECT_FALSE(platform::ListDirectory(m_root + "/data/none", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(platform::ListDirectory(m_root + "/data/levels/test.lvl", names));
}

// A writer that puts its text into the file and says whether it succeeded.
std::function<bool(std::FILE*)> Writes(const std::string& text, bool succeeds = true)
{
    // The text is put into the file before succeeds is considered, so a writer made with false
    // fails after it has already produced output. Both values are captured by copy and outlive the
    // call to Writes.
    return [text, succeeds](std::FILE* f) { return std::fputs(text.c_str(), f) >= 0 && succeeds; };
}

TEST_F(FilesTest, WholeFileWritesReplaceTheOldFileAndLeaveNothingElse)
{
    const std::string config = m_root + "/Data/Config";
    std::ofstream(config + "/binds.txt") << "old";
    // Set explicitly so the later check does not depend on the umask, which decides the mode of a
    // newly created file.
    fs::permissions(config + "/binds.txt", fs::perms::owner_read | fs::perms::owner_write);
    std::string reason = "untouched";
    ASSERT_TRUE(platform::WriteFileWhole(m_root + "\\data\\CONFIG\\Binds.txt", Writes("new text\n"), &reason));
    // The reason is left alone on success, so callers should look at it only after a false result.
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(testsupport::ReadWholeFile(config + "/binds.txt"), "new text\n");
    EXPECT_EQ(EntriesOf(config), (Names{"binds.txt"}));
    // A replaced file keeps its permissions.
    EXPECT_EQ(fs::status(config + "/binds.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A new file is made; a link is followed and stays a link.
    ASSERT_TRUE(platform::WriteFileWhole(config + "/sound.txt", Writes("1 2 3 4")));
    EXPECT_EQ(testsupport::ReadWholeFile(config + "/sound.txt"), "1 2 3 4");
    // The link target is relative and is therefore looked up in the link's own folder.
    fs::create_symlink("binds.txt", config + "/link.txt");
    ASSERT_TRUE(platform::WriteFileWhole(config + "/link.txt", Writes("through the link")));
    EXPECT_TRUE(fs::is_symlink(config + "/link.txt"));
    EXPECT_EQ(testsupport::ReadWholeFile(config + "/binds.txt"), "through the link");
    // The exact list shows that no helper file remains and that the link did not turn into an
    // extra copy.
    EXPECT_EQ(EntriesOf(config), (Names{"binds.txt", "link.txt", "sound.txt"}));
}

TEST_F(FilesTest, AFailedWholeFileWriteLeavesTheOldFile)
{
    const std::string config = m_root + "/Data/Config";
    const std::string old = "old settings\n";
    std::ofstream(config + "/gfx.txt") << old;
    fs::create_directory(config + "/folder");
    // Far larger than the 4096-byte limit used below, so writing it cannot complete.
    const std::string big(100000, 'x');

    struct Case {
        const char* what;
        std::string path;
        // May be empty: the "no writer" case passes nullptr, which must be refused with a reason,
        // because calling an empty std::function would throw.
        std::function<bool(std::FILE*)> write;
        std::size_t sizeLimit;  // 0: none
    };
    const Case cases[] = {
        {"the writer gives up half way", config + "/gfx.txt", Writes("half", false), 0},
        {"the disk fills up", config + "/gfx.txt", Writes(big), 4096},
        {"no writer", config + "/gfx.txt", nullptr, 0},
        {"the folder does not exist", config + "/none/gfx.txt", Writes("x"), 0},
        {"the folder is a file", config + "/gfx.txt/inner.txt", Writes("x"), 0},
        {"the target is a folder", config + "/folder", Writes("x"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        bool written = true;
        if (c.sizeLimit) {
            // The limit object belongs to this branch and is destroyed before the checks below
            // run.
            testsupport::FileSizeLimit limit(c.sizeLimit);
            ASSERT_TRUE(limit.Ok());
            written = platform::WriteFileWhole(c.path, c.write, &reason);
        } else {
            written = platform::WriteFileWhole(c.path, c.write, &reason);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(testsupport::ReadWholeFile(config + "/gfx.txt"), old);
        // Neither a half-written file nor a new "none" folder may appear, so missing parent
        // folders are not created on the way.
        EXPECT_EQ(EntriesOf(config), (Names{"folder", "gfx.txt"}));
        EXPECT_TRUE(fs::is_empty(config + "/folder"));
    }
}

// The decision rests on the name's text, and the files need not exist, hence no fixture.
TEST(FileNames, ANameStaysInsideItsFolderOnlyWhenNoPartClimbsOut)
{
    // Dots are harmless unless a part is exactly "..": "a..b" and "..." are ordinary names. The
    // empty name is accepted too.
    for (const char* name :
         {"", "a.wav", "misc/tone.wav", "misc\\tone.wav", "a..b", "...", "x/./y", "(RACE1)dome.mp3"})
        EXPECT_TRUE(platform::StaysInsideFolder(name)) << name;
    // Both slashes count as separators. A name is refused for any ".." part, even in "a\.." which
    // ends up at the folder itself, and also for a leading slash, a drive-style colon or a control
    // character such as tab or 0x7F.
    for (const char* name :
         {"..", "../x", "..\\x", "a/../../x", "a\\..", "/etc/passwd", "\\x", "C:x", "a\tb", "a\x7f"})
        EXPECT_FALSE(platform::StaysInsideFolder(name)) << name;
}

TEST_F(FilesTest, OnlyPlainFilesAreRegularFiles)
{
    fs::create_symlink(m_root + "/Data/Levels/Test.lvl", m_root + "/Data/Levels/link.lvl");
    // A link is judged by what it points to. This one leads to a character device that supplies
    // bytes without end, so reading it as a whole file would never finish.
    fs::create_symlink("/dev/zero", m_root + "/Data/Levels/zero.lvl");
    EXPECT_TRUE(platform::IsRegularFile(m_root + "/data/levels/test.lvl"));
    EXPECT_TRUE(platform::IsRegularFile(m_root + "/Data/Levels/link.lvl"));
    EXPECT_FALSE(platform::IsRegularFile(m_root + "/Data/Levels/zero.lvl"));
    EXPECT_FALSE(platform::IsRegularFile(m_root + "/Data/Levels"));
    EXPECT_FALSE(platform::IsRegularFile(m_root + "/Data/Levels/none.lvl"));
}

TEST_F(FilesTest, RelativePathsStartAtTheWorkingDirectory)
{
    // The working directory belongs to the whole process, so it is restored before the results are
    // checked and later tests are not affected.
    const fs::path before = fs::current_path();
    ASSERT_EQ(::chdir(m_root.c_str()), 0);
    const std::string read = platform::ResolvePath("data\\LEVELS\\test.lvl");
    const std::string write = platform::ResolvePathForWrite("./DATA/config/x.txt");
    fs::current_path(before);
    // Relative input gives relative output: no absolute prefix is added, and the leading "./" of
    // the second path is kept.
    EXPECT_EQ(read, "Data/Levels/Test.lvl");
    EXPECT_EQ(write, "./Data/Config/x.txt");
}

}  // namespace
