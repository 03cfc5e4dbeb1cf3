/*
 * Finds files by names whose case or slashes may differ from those on disk, and opens, lists,
 * creates and replaces them. Paths first have backslashes turned into slashes; if the result does
 * not exist as spelled, it is split into components and each is matched against the real folder
 * entries. Reading needs every component to match, while writing keeps the unmatched rest as given
 * so that new files and folders can be made. The public functions resolve their path this way
 * before touching the disk, except StaysInsideFolder, which judges the text alone. WriteFileWhole
 * builds the new content in a temporary file and renames it over the target, so a failed write
 * leaves the old file in place.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Folds ASCII letters only, whatever the locale; the bytes of a multi-byte UTF-8 character pass
// through unchanged, so accented letters must match exactly.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// The components of a slash-normalised path; empty components (doubled or trailing slashes)
// are dropped, the leading slash of an absolute path is kept in `absolute`.
struct SplitPath {
    bool absolute = false;
    bool trailingSlash = false;
    std::vector<std::string> parts;
};

// "/a//b/" gives absolute and trailingSlash true with parts a and b. A lone "/" is absolute
// without a trailing slash and has no parts.
SplitPath Split(std::string_view path)
{
    SplitPath out;
    out.absolute = !path.empty() && path.front() == '/';
    out.trailingSlash = path.size() > 1 && path.back() == '/';
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string Join(const std::string& base, std::string_view name)
{
    // An empty base means the current folder; adding a slash here would turn a relative name into
    // an absolute one.
    if (base.empty()) return std::string(name);
    std::string out = base;
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    // An empty path stands for the current folder, which is how a relative walk begins.
    return fs::is_directory(path.empty() ? "." : path, ec);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// The entry of `folder` named `name`: the exact spelling when it exists (and is a folder when
// one is wanted), else the first entry in byte order that matches without regard to case.
// Empty when there is none.
std::string MatchEntry(const std::string& folder, const std::string& name, bool wantFolder)
{
    const std::string exact = Join(folder, name);
    if (wantFolder ? IsFolder(exact) : Exists(exact)) return name;
    // A directory iterator does not list these two, so a scan could not find them.
    if (name == "." || name == "..") return {};

    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) return {};
    std::string best;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (!EqualsIgnoringCase(entry, name)) continue;
        if (wantFolder) {
            std::error_code typeEc;
            if (!it->is_directory(typeEc)) continue;
        }
        // Iteration order is unspecified, so the smallest name is kept to make the choice
        // repeatable: for "data" with both "Data" and "DATA" present, "DATA" wins.
        if (best.empty() || entry < best) best = std::move(entry);
    }
    return best;
}

// Walks the folders (and, with matchLast, the final name) of a path, matching each without
// regard to case. `resolved` holds the matched start; `next` is the index of the first
// component that did not match (parts.size() when all did).
struct Walk {
    std::string resolved;
    size_t next = 0;
};

// Each match is appended to `resolved` before the next component is looked up, so the search
// always runs in a folder with its real spelling. It stops at the first miss, leaving `next`
// there.
Walk WalkPath(const SplitPath& split, bool matchLast)
{
    Walk walk;
    if (split.absolute) walk.resolved.push_back('/');
    const size_t count = split.parts.size();
    // Without matchLast the final name is left to the caller: "a/b/c.txt" has 3 parts, of which 2
    // are matched here.
    const size_t toMatch = (matchLast || count == 0) ? count : count - 1;
    for (; walk.next < toMatch; ++walk.next) {
        const std::string& part = split.parts[walk.next];
        const bool last = walk.next + 1 == count;
        // A component followed by another, or by a trailing slash, has to be a folder; a file of
        // the same name is passed over.
        const bool wantFolder = !last || split.trailingSlash;
        std::string match = MatchEntry(walk.resolved, part, wantFolder);
        if (match.empty()) break;
        walk.resolved = Join(walk.resolved, match);
    }
    return walk;
}

// Appends the components the walk did not match, as the caller spelled them, and restores the
// trailing slash that splitting removed.
std::string Finish(const SplitPath& split, Walk walk)
{
    for (size_t i = walk.next; i < split.parts.size(); ++i)
        walk.resolved = Join(walk.resolved, split.parts[i]);
    if (split.trailingSlash && !walk.resolved.empty() && walk.resolved.back() != '/')
        walk.resolved += '/';
    return walk.resolved;
}

}  // namespace

std::string NormalizeSlashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Falls back to the slash-normalised path when a component has no match, so a later open fails
// under the name that was asked for. An exact hit skips the folder scans.
std::string ResolvePath(std::string_view path)
{
    std::string normal = NormalizeSlashes(path);
    if (normal.empty() || Exists(normal)) return normal;
    const SplitPath split = Split(normal);
    Walk walk = WalkPath(split, true);
    if (walk.next < split.parts.size()) return normal;
    return Finish(split, std::move(walk));
}

// Existing folders take their real spelling and the rest stays as given: with only "Data" on disk,
// "data/new/x.txt" becomes "Data/new/x.txt". Nothing is created here.
std::string ResolvePathForWrite(std::string_view path)
{
    std::string normal = NormalizeSlashes(path);
    if (normal.empty() || Exists(normal)) return normal;
    const SplitPath split = Split(normal);
    Walk walk = WalkPath(split, false);
    // All folders exist: the final name may still exist in another case.
    if (!split.parts.empty() && walk.next + 1 == split.parts.size()) {
        std::string match = MatchEntry(walk.resolved, split.parts.back(), split.trailingSlash);
        if (!match.empty()) {
            walk.resolved = Join(walk.resolved, match);
            ++walk.next;
        }
    }
    return Finish(split, std::move(walk));
}

bool FileExists(std::string_view path)
{
    const std::string resolved = ResolvePath(path);
    if (resolved.empty()) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(resolved, ec);
    // Anything that exists and is not a folder counts, including devices and pipes; IsRegularFile
    // is the stricter test.
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool IsRegularFile(std::string_view path)
{
    const std::string resolved = ResolvePath(path);
    if (resolved.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::status(resolved, ec));
}

bool StaysInsideFolder(std::string_view name)
{
    if (name.empty()) return true;
    if (name.front() == '/' || name.front() == '\\') return false;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is tested too. In "maps/../x" the
    // slash at index 7 closes the piece starting at 5, which is ".." and is refused; "a..b"
    // passes, as only a whole component counts.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            // A colon would make a drive path ("C:\...") on the system the data came from.
            if (c < 0x20 || c == 0x7F || c == ':') return false;
            if (c != '/' && c != '\\') continue;
        }
        if (name.substr(start, i - start) == "..") return false;
        start = i + 1;
    }
    return true;
}

bool DirectoryExists(std::string_view path)
{
    const std::string resolved = ResolvePath(path);
    return !resolved.empty() && IsFolder(resolved);
}

bool ListDirectory(std::string_view folder, std::vector<std::string>& names)
{
    names.clear();
    const std::string resolved = ResolvePath(folder);
    std::error_code ec;
    fs::directory_iterator it(resolved.empty() ? fs::path(".") : fs::path(resolved), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            names.clear();
            return false;
        }
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool CreateDirectories(std::string_view folder)
{
    const std::string resolved = ResolvePathForWrite(folder);
    if (resolved.empty()) return false;
    std::error_code ec;
    fs::create_directories(resolved, ec);
    // Asks the disk for the outcome, because create_directories also returns false when the folder
    // was already there.
    return IsFolder(resolved);
}

std::FILE* OpenFile(std::string_view path, const char* mode)
{
    if (!mode) return nullptr;
    // Modes "w" and "a" may create the file, so its name need not exist yet. "r+" writes too but
    // needs an existing file, so it resolves as a read.
    const bool writes = std::strchr(mode, 'w') || std::strchr(mode, 'a');
    const std::string resolved = writes ? ResolvePathForWrite(path) : ResolvePath(path);
    return std::fopen(resolved.c_str(), mode);
}

// The steps must keep their order: create the temporary, let the callback fill it, flush, sync,
// close, then rename. The callback must not close the stream, which is closed here. On failure the
// temporary is removed and `reason`, if given, receives the cause.
bool WriteFileWhole(std::string_view path, const std::function<bool(std::FILE*)>& write, std::string* reason)
{
    auto fail = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (!write) return fail("nothing to write");
    std::string target = ResolvePathForWrite(path);
    // A link is followed, so the file it names is replaced and the link stays.
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        const fs::path real = fs::canonical(target, ec);
        if (!ec) target = real.string();
    }
    const fs::path targetPath(target);
    const std::string name = targetPath.filename().string();
    if (name.empty() || name == "." || name == "..") return fail("\"" + target + "\" names no file");
    const fs::path folder = targetPath.parent_path();

    // A name of its own per writer, so two saves never share a temporary.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Placed in the target's own folder because rename cannot cross file systems.
        temporary = (folder / ("." + name + "." + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)) + ".tmp"))
                        .string();
        // O_EXCL refuses a name that already exists, such as a leftover temporary; only that case
        // tries the next number, up to 100 times.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail("cannot create a file in the folder of \"" + target + "\": " + std::strerror(errno));
    struct stat old {};
    // Carries the permission bits of the replaced file over, since the rename puts a new file in
    // its place.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    // From here the stream owns fd, so fclose closes it; only when fdopen fails must fd be closed
    // directly.
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::string("cannot write: ") + std::strerror(error));
    }
    std::string why;
    bool ok = write(file);
    if (!ok) why = std::ferror(file) ? std::string("writing failed: ") + std::strerror(errno) : "nothing was written";
    if (ok && (std::fflush(file) != 0 || std::ferror(file))) {
        ok = false;
        why = std::string("writing failed: ") + std::strerror(errno);
    }
    // fflush only hands the data to the system. Syncing before the rename keeps a crash from
    // leaving the new name on incomplete content.
    if (ok && ::fsync(::fileno(file)) != 0) {
        ok = false;
        why = std::string("writing failed: ") + std::strerror(errno);
    }
    // Closes even after an earlier failure, but keeps the first reason. A close error counts, as
    // it can report a late write failure.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        why = std::string("writing failed: ") + std::strerror(errno);
    }
    // Replaces the target in one step: another process opening the name gets either the old file
    // or the complete new one.
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = "cannot replace \"" + target + "\": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(why);
    }
    // The new name itself lives in the folder: flush it too (where the system allows it).
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the file is already in place, so a failure here does not change the result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool OpenInput(std::ifstream& stream, std::string_view path, std::ios::openmode mode)
{
    stream.open(ResolvePath(path), mode | std::ios::in);
    return stream.is_open();
}

bool OpenOutput(std::ofstream& stream, std::string_view path, std::ios::openmode mode)
{
    stream.open(ResolvePathForWrite(path), mode | std::ios::out);
    return stream.is_open();
}

}  // namespace platform
