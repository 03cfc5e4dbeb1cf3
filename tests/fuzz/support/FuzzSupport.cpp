#include "fuzz/support/FuzzSupport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzz {

namespace {

// Removes the scratch folder at exit: constructed before any target's statics, it is destroyed
// after them, so a singleton that writes in its destructor still finds its folder.
struct ScratchFolder {
    std::filesystem::path path;
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(ignored), ignored);
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void EnterScratchFolder()
{
    static ScratchFolder folder = [] {
        ScratchFolder made;
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "qorfuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("qor fuzz: no scratch folder");
            std::abort();
        }
        made.path = pattern;
        std::filesystem::current_path(made.path);
        return made;
    }();
    (void)folder;
}

MemoryFile::MemoryFile()
{
    m_fd = memfd_create("qorfuzz", 0);
    if (m_fd < 0) {
        std::perror("qor fuzz: memfd_create");
        std::abort();
    }
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile()
{
    if (m_fd >= 0) close(m_fd);
}

void MemoryFile::Assign(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(m_fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
}

std::FILE* OpenBytes(const std::uint8_t* data, std::size_t size)
{
    // fmemopen refuses an empty buffer; an empty stream stands in for it.
    static const char empty = 0;
    std::FILE* file = size == 0 ? fmemopen(const_cast<char*>(&empty), 1, "r")
                                : fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!file) std::abort();
    if (size == 0) std::fgetc(file);
    return file;
}

}  // namespace fuzz
