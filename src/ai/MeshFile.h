#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteStreamWriter;

// The file both navigation meshes are kept in: a little-endian byte count, then the mesh's byte
// stream. Reading checks the count against the file before any buffer is made for it; writing is
// whole or not at all. Failures are logged with the messages the editor's users know.
namespace meshfile {

std::vector<std::uint8_t> Frame(const ByteStreamWriter& stream);
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The stream of the file at path.
bool Read(const std::string& path, std::vector<std::uint8_t>& stream);
// The stream inside a file's bytes held in memory (it points into data).
bool Unframe(const std::uint8_t* data, std::size_t size, const std::uint8_t*& stream, std::uint32_t& streamSize);

}  // namespace meshfile
