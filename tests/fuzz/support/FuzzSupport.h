#pragma once

// What the fuzz targets share: a scratch working folder, so a reader that writes beside itself
// (the bindings at exit) never touches the run or source folders, and files that live in memory,
// so a reader that takes a path reads the fuzzer's bytes without a disk write per input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// Moves the process into a fresh empty folder (once; later calls do nothing). The folder is
// removed again when the process ends.
void EnterScratchFolder();

// A file in memory with a path that every file API opens ("/proc/self/fd/N").
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content with the bytes.
    void Assign(const std::uint8_t* data, std::size_t size);
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// A read-only stdio stream over the bytes (closed by the caller with std::fclose). The bytes
// must outlive it.
std::FILE* OpenBytes(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz

// Abort with a message: a broken promise of the reader under test is a finding.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)
