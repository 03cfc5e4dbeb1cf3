/*
 * Decodes big-endian integers, floats, vectors and length-prefixed strings from a borrowed buffer.
 * The typed reads all funnel into Read, which checks the bounds and advances the shared position;
 * wider types are assembled from the bytes it returns. The ok flag ties the calls together: once
 * it is cleared, a chain of reads stops at the first false. The buffer has to outlive the reader,
 * since just its pointer is kept.
 */
#include "math/ByteStreamReader.h"

#include "app/Log.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstring>
#include <stdexcept>
#include <utility>

ByteStreamReader::ByteStreamReader(const void* data, std::uint32_t size)
{
    SetData(data, size);
}

void ByteStreamReader::SetData(const void* data, std::uint32_t size)
{
    if (data == nullptr) {
        m_ok = false;
        throw std::invalid_argument("");
    }
    m_data = static_cast<const std::uint8_t*>(data);
    m_size = size;
    m_position = 0;
    m_ok = true;
}

bool ByteStreamReader::Read(void* destination, std::uint32_t length)
{
    if (!m_ok)
        return false;
    // The subtraction form avoids 32-bit wraparound. With size 10, position 8 and length
    // 0xFFFFFFFF, position + length would wrap to 7 and pass, while 10 - 8 = 2 is correctly less
    // than length. The first test keeps the subtraction itself from wrapping.
    if (m_position > m_size || m_size - m_position < length) {
        m_ok = false;
        throw std::underflow_error("");
    }
    if (length > 0)
        std::memcpy(destination, m_data + m_position, length);
    m_position += length;
    return true;
}

bool ByteStreamReader::ReadUInt8(std::uint8_t& value)
{
    return Read(&value, 1);
}

bool ByteStreamReader::ReadInt8(std::int8_t& value)
{
    std::uint8_t byte;
    if (!ReadUInt8(byte))
        return false;
    value = static_cast<std::int8_t>(byte);
    return true;
}

bool ByteStreamReader::ReadUInt16(std::uint16_t& value)
{
    std::uint8_t bytes[2];
    if (!Read(bytes, sizeof bytes))
        return false;
    // Shifting gives the same result on any host byte order: 0x12 then 0x34 becomes 0x1234.
    value = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ByteStreamReader::ReadInt16(std::int16_t& value)
{
    std::uint16_t bits;
    if (!ReadUInt16(bits))
        return false;
    value = static_cast<std::int16_t>(bits);
    return true;
}

bool ByteStreamReader::ReadUInt32(std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!Read(bytes, sizeof bytes))
        return false;
    // Each byte is widened before its shift; otherwise it would be promoted to signed int, and a
    // first byte of 0x80 or more would be shifted into the sign bit.
    value = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
            (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
    return true;
}

bool ByteStreamReader::ReadInt32(std::int32_t& value)
{
    std::uint32_t bits;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool ByteStreamReader::ReadFloat(float& value)
{
    std::uint32_t bits;
    if (!ReadUInt32(bits))
        return false;
    // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0, not
    // 1065353216.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool ByteStreamReader::ReadBool(bool& value)
{
    std::uint8_t byte;
    if (!ReadUInt8(byte))
        return false;
    value = byte == 1;
    return true;
}

bool ReadVector3(ByteStreamReader& reader, Vector3& v)
{
    // Read into a local so that running out after x or y leaves v untouched.
    Vector3 read;
    if (!reader.ReadFloat(read.x) || !reader.ReadFloat(read.y) || !reader.ReadFloat(read.z))
        return false;
    v = read;
    return true;
}

bool ReadQuaternion(ByteStreamReader& reader, Quaternion& q)
{
    Vector3 axis;
    float w;
    if (!ReadVector3(reader, axis) || !reader.ReadFloat(w))
        return false;
    // The constructor takes w first although the stream carries it last.
    q = Quaternion(w, axis.x, axis.y, axis.z);
    return true;
}

bool ReadString(ByteStreamReader& reader, std::string& text)
{
    // Up to five 7-bit groups, least significant first; the group with bit 7 set is the last.
    // Everything is unsigned 32-bit, and a fifth group may only supply the top four bits.
    std::uint32_t length = 0;
    bool tooLong = false;
    for (int group = 0; group < 5; ++group) {
        std::uint8_t byte;
        if (!reader.ReadUInt8(byte)) {
            text.clear();
            return false;
        }
        const std::uint32_t bits = byte & 0x7fu;
        // The fifth group is shifted by 28, which leaves room for four bits.
        if (group == 4 && bits > 0x0fu)
            tooLong = true;
        // For example, 0x2C then 0x82 gives 44 + (2 << 7) = 300, and bit 7 of the second byte ends
        // the loop.
        length |= bits << (7 * group);
        if (byte & 0x80u)
            break;
    }

    if (tooLong) {
        qlog::Line("String length in the stream does not fit 32 bits.");
        reader.SetFailed();
        return false;
    }
    // Tested before the string is allocated, so a huge length in a short stream costs no memory
    // and the Read below has enough bytes.
    if (length > reader.Remaining()) {
        qlog::Printf("String length %u exceeds the %u bytes left in the stream.\n",
                     static_cast<unsigned>(length), static_cast<unsigned>(reader.Remaining()));
        reader.SetFailed();
        return false;
    }

    std::string read(length, '\0');
    if (length > 0)
        reader.Read(read.data(), length);
    text = std::move(read);
    return true;
}
