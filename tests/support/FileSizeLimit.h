#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// While it lives, no file of this process can grow beyond the given size: a write past it fails
// (EFBIG) as on a full disk, so a save is cut short part way. The limit of the process is put
// back when the object goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// The names in a folder that a write left behind besides the given ones (a temporary, say).
std::vector<std::string> OtherEntries(const std::string& folder, const std::vector<std::string>& expected);

}  // namespace testsupport
