/*
 * Serializes values by appending them to one byte vector, in the layout that ByteStreamReader
 * decodes. Signed values and floats are reinterpreted as unsigned ones of the same width, split by
 * shifts into big-endian bytes and passed to Write. Nothing is aligned or tagged, so the reading
 * side must ask for the same types in the same order.
 */
#include "math/ByteStreamWriter.h"

#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstring>

bool ByteStreamWriter::Write(const void* source, std::size_t length)
{
    // Tested before the null check, so an empty string_view whose data pointer is null still
    // succeeds.
    if (length == 0)
        return true;
    if (source == nullptr)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    return true;
}

void ByteStreamWriter::WriteUInt8(std::uint8_t value)
{
    m_buffer.push_back(value);
}

void ByteStreamWriter::WriteInt8(std::int8_t value)
{
    // The cast keeps the bit pattern: -1 goes out as 0xFF.
    WriteUInt8(static_cast<std::uint8_t>(value));
}

void ByteStreamWriter::WriteUInt16(std::uint16_t value)
{
    // Shifts fix the order whatever the host uses: 0x1234 is stored as 0x12, 0x34.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)};
    Write(bytes, sizeof bytes);
}

void ByteStreamWriter::WriteInt16(std::int16_t value)
{
    WriteUInt16(static_cast<std::uint16_t>(value));
}

void ByteStreamWriter::WriteUInt32(std::uint32_t value)
{
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Write(bytes, sizeof bytes);
}

void ByteStreamWriter::WriteInt32(std::int32_t value)
{
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void ByteStreamWriter::WriteFloat(float value)
{
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUInt32(bits);
}

void ByteStreamWriter::WriteBool(bool value)
{
    WriteUInt8(value ? 1 : 0);
}

void WriteVector3(ByteStreamWriter& writer, const Vector3& v)
{
    writer.WriteFloat(v.x);
    writer.WriteFloat(v.y);
    writer.WriteFloat(v.z);
}

void WriteQuaternion(ByteStreamWriter& writer, const Quaternion& q)
{
    WriteVector3(writer, Vector3(q.x, q.y, q.z));
    writer.WriteFloat(q.w);
}

void WriteString(ByteStreamWriter& writer, std::string_view text)
{
    std::size_t n = text.size();
    for (;;) {
        std::uint8_t byte = static_cast<std::uint8_t>(n & 0x7f);
        // Below 128 the rest fits this group, so it gets the end mark. A length of 200 is sent as
        // 0x48 (72), then 0x81 (1 with the mark): 72 + 1 * 128 = 200.
        if (n < 128)
            byte |= 0x80;
        writer.WriteUInt8(byte);
        if (n < 128)
            break;
        n >>= 7;
    }
    writer.Write(text.data(), text.size());
}
