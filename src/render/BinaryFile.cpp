/*
 * Reads a binary file through an input stream while keeping its own count of the size and of the
 * bytes consumed. Read and Skip test each request against that count, and the typed readers go
 * through Read into a small byte array before decoding. A failure sticks in the stream's fail
 * state, so later reads fail too until a new Open clears it. Derived readers supply ReadAll, and
 * ReadFile wraps it between Open and Close.
 */
#include "render/BinaryFile.h"

#include "app/Log.h"
#include "math/Vector3.h"
#include "platform/Files.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <limits>

bool BinaryFile::Open(std::string_view path)
{
    if (m_stream.is_open())
        return false;
    // Closing a file does not reset the fail state, so one left by the previous file would
    // otherwise spoil this one.
    m_stream.clear();
    m_path = std::string(path);
    m_size = 0;
    m_position = 0;
    if (!platform::OpenInput(m_stream, path, std::ios::in | std::ios::binary)) {
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    // The size is the offset of the end; the stream then returns to the start so that it agrees
    // with m_position.
    m_stream.seekg(0, std::ios::end);
    const std::streamoff end = m_stream.tellg();
    m_stream.seekg(0, std::ios::beg);
    if (end < 0 || !m_stream) {
        // Not a seekable file (a folder, a pipe): nothing can be measured, so nothing is read.
        m_stream.close();
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    m_size = static_cast<std::uint64_t>(end);
    return true;
}

bool BinaryFile::Close()
{
    if (!m_stream.is_open()) {
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    // The file buffer's own result: an earlier short read leaves the stream failed, yet the file
    // still closes.
    if (m_stream.rdbuf()->close() == nullptr) {
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool BinaryFile::Fits(std::uint64_t count, std::uint64_t recordSize) const
{
    if (recordSize == 0)
        return true;
    // Dividing avoids the overflow that count * recordSize could cause. With 100 bytes left and
    // records of 12, the quotient is 8, so 8 records fit and 9 do not.
    return count <= BytesLeft() / recordSize;
}

bool BinaryFile::Read(void* destination, std::size_t length)
{
    if (!Good() || length > BytesLeft()) {
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    if (length == 0)
        return true;
    m_stream.read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
    // The position advances by what actually arrived, so it stays right even when the read falls
    // short.
    const auto got = static_cast<std::uint64_t>(m_stream.gcount());
    m_position += got;
    if (got != length) {
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool BinaryFile::Skip(std::size_t length)
{
    // Seeking past the end of a file can succeed, so the length has to be checked here rather than
    // left to seekg.
    if (!Good() || length > BytesLeft()) {
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    m_stream.seekg(static_cast<std::streamoff>(length), std::ios::cur);
    if (!m_stream)
        return false;
    m_position += length;
    return true;
}

bool BinaryFile::ReadU8(std::uint8_t& value)
{
    return Read(&value, 1);
}

bool BinaryFile::ReadU16(std::uint16_t& value)
{
    // The value is assigned only after both bytes have arrived, so a failed read leaves the
    // caller's variable untouched; the wider readers below do the same.
    std::uint8_t b[2];
    if (!Read(b, sizeof b))
        return false;
    value = U16At(b);
    return true;
}

bool BinaryFile::ReadU32(std::uint32_t& value)
{
    std::uint8_t b[4];
    if (!Read(b, sizeof b))
        return false;
    value = U32At(b);
    return true;
}

bool BinaryFile::ReadI32(std::int32_t& value)
{
    std::uint8_t b[4];
    if (!Read(b, sizeof b))
        return false;
    value = I32At(b);
    return true;
}

bool BinaryFile::ReadF32(float& value)
{
    std::uint8_t b[4];
    if (!Read(b, sizeof b))
        return false;
    value = F32At(b);
    return true;
}

bool BinaryFile::ReadVector3(Vector3& value)
{
    std::uint8_t b[12];
    if (!Read(b, sizeof b))
        return false;
    value = Vector3At(b);
    return true;
}

std::uint16_t BinaryFile::U16At(const std::uint8_t* p)
{
    // The low byte comes first: 0x34, 0x12 gives 0x1234. Building the value by shifts makes the
    // result independent of the host's byte order.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t BinaryFile::U32At(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted
    // by 24 would not fit in a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t BinaryFile::I32At(const std::uint8_t* p)
{
    return std::bit_cast<std::int32_t>(U32At(p));
}

float BinaryFile::F32At(const std::uint8_t* p)
{
    static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);
    return std::bit_cast<float>(U32At(p));
}

Vector3 BinaryFile::Vector3At(const std::uint8_t* p)
{
    return {F32At(p), F32At(p + 4), F32At(p + 8)};
}

bool BinaryFile::Reject(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char reason[512];
    // A longer message is cut to 511 characters and still ends in a null.
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    qlog::Printf("%s %s: %s\n", LoadOrigin(), Path().c_str(), reason);
    return false;
}

bool BinaryFile::ReadCount(std::uint32_t& count, std::uint64_t recordSize, const char* what)
{
    // Zeroed first so that a file ending here leaves a count of 0. A count that fails the fit test
    // is left in place, so callers must go by the return value.
    count = 0;
    if (!ReadU32(count))
        return Reject("the file ends before the count of %s", what);
    if (!Fits(count, recordSize)) {
        return Reject("%u %s cannot fit in the %llu bytes left", count, what,
                      static_cast<unsigned long long>(BytesLeft()));
    }
    return true;
}

bool BinaryFile::ReadFile(std::string_view path)
{
    if (!Open(path))
        return false;
    const bool read = ReadAll();
    // Close runs even when ReadAll failed, because Open refuses to work while a file is still
    // open.
    const bool closed = Close();
    if (read && !closed)
        return Reject("the file could not be closed");
    return read && closed;
}
