#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Writes bytes to path (through the path resolver), creating its folder; prints what went wrong.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace assetgen
