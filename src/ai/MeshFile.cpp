/*
 * Puts a four-byte length in front of a mesh's byte stream, and takes it off again from disk or
 * memory. Frame builds the bytes that Write stores; Read and Unframe test the stored length
 * against what is there before they hand out a stream.
 */
#include "ai/MeshFile.h"

#include <algorithm>
#include <cstdio>

#include "app/Log.h"
#include "math/ByteStreamWriter.h"
#include "platform/Files.h"

namespace meshfile {

namespace {

// The byte count is in the order of the machine the editor ran on: little-endian.
void PutLittleEndian32(std::uint8_t* out, std::uint32_t value)
{
    // The lowest byte goes first: 300 is 0x12C and is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian32(const std::uint8_t* in)
{
    // Widened to unsigned first, so a top byte of 0x80 or more is not shifted into an int's sign
    // bit.
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
           std::uint32_t{in[3]} << 24;
}

}  // namespace

std::vector<std::uint8_t> Frame(const ByteStreamWriter& stream)
{
    std::vector<std::uint8_t> bytes(4 + stream.Size());
    PutLittleEndian32(bytes.data(), static_cast<std::uint32_t>(stream.Size()));
    std::copy(stream.Data(), stream.Data() + stream.Size(), bytes.begin() + 4);
    return bytes;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Set once the callback runs, to tell a file that did not open from a failed write.
    bool opened = false;
    const bool written = platform::WriteFileWhole(path, [&](std::FILE* file) {
        opened = true;
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
    if (!written) {
        qlog::Write(opened ? "failed to write out navmesh\n" : "failed to open file\n");
        return false;
    }
    return true;
}

bool Read(const std::string& path, std::vector<std::uint8_t>& stream)
{
    std::FILE* file = platform::IsRegularFile(path) ? platform::OpenFile(path, "rb") : nullptr;
    if (!file) {
        qlog::Write("failed to open file" + path + "\n");
        return false;
    }
    std::uint8_t head[4];
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
    bool ok = fileSize >= 4 && std::fseek(file, 0, SEEK_SET) == 0 && std::fread(head, 1, 4, file) == 4;
    if (ok) {
        const std::uint32_t size = GetLittleEndian32(head);
        // Four bytes are known to be there, so the subtraction stays at or above zero: a file of
        // 100 bytes may claim up to 96.
        ok = size <= static_cast<unsigned long>(fileSize - 4);
        if (ok) {
            stream.resize(size);
            ok = std::fread(stream.data(), 1, size, file) == size;
        }
    }
    std::fclose(file);
    if (!ok) qlog::Write("failed reading in navmesh\n");
    return ok;
}

bool Unframe(const std::uint8_t* data, std::size_t size, const std::uint8_t*& stream, std::uint32_t& streamSize)
{
    // The size test comes before the subtraction, which would wrap round below four bytes.
    if (!data || size < 4 || GetLittleEndian32(data) > size - 4) {
        qlog::Write("failed reading in navmesh\n");
        return false;
    }
    stream = data + 4;
    streamSize = GetLittleEndian32(data);
    return true;
}

}  // namespace meshfile
