#pragma once

// The generator's rule for the run directory's navigation mesh: its own mesh is replaced, one the
// editor saved is kept. The generator remembers what it last wrote in a copy of its own; the run
// directory's file is written when it is missing or still holds exactly that copy.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace navmeshgen {

using Bytes = std::vector<std::uint8_t>;

inline std::optional<Bytes> ReadWhole(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Install { Written, Unchanged, KeptEditors, Failed };

// write(path) writes the new mesh whole at path. The run directory's file goes first, so a failed
// write there is never remembered as ours.
template <typename Write>
Install InstallMesh(const Bytes& bytes, const std::string& runPath, const std::string& ownPath, Write write)
{
    const std::optional<Bytes> current = ReadWhole(runPath);
    const std::optional<Bytes> previous = ReadWhole(ownPath);
    Install result = Install::Written;
    if (current && *current == bytes) {
        result = Install::Unchanged;
    } else if (current && current != previous) {
        result = Install::KeptEditors;
    } else if (!write(runPath)) {
        return Install::Failed;
    }
    return write(ownPath) ? result : Install::Failed;
}

}  // namespace navmeshgen
