#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct Quaternion;
struct Vector3;

// A growable buffer that values are appended to in the wire's big-endian byte order. Writing never
// fails; the owner sends or stores Data() and Size() once a message or file is complete.
class ByteStreamWriter {
public:
    ByteStreamWriter() = default;
    virtual ~ByteStreamWriter() = default;

    ByteStreamWriter(const ByteStreamWriter&) = default;
    ByteStreamWriter& operator=(const ByteStreamWriter&) = default;
    ByteStreamWriter(ByteStreamWriter&&) = default;
    ByteStreamWriter& operator=(ByteStreamWriter&&) = default;

    // Appends length bytes from source. A null source is only accepted with a length of 0.
    bool Write(const void* source, std::size_t length);

    void WriteUInt8(std::uint8_t value);
    void WriteInt8(std::int8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteInt16(std::int16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt32(std::int32_t value);
    // The IEEE 754 bit pattern as a 32-bit value, so the reader recovers it bit for bit.
    void WriteFloat(float value);
    // One byte, 1 or 0.
    void WriteBool(bool value);

    const std::uint8_t* Data() const { return m_buffer.data(); }
    std::size_t Size() const { return m_buffer.size(); }
    const std::vector<std::uint8_t>& Buffer() const { return m_buffer; }

    void Clear() { m_buffer.clear(); }

private:
    std::vector<std::uint8_t> m_buffer;
};

// x, y, z as 32-bit floats (12 bytes).
void WriteVector3(ByteStreamWriter& writer, const Vector3& v);
// x, y, z, then w (16 bytes): not the order the quaternion keeps in memory.
void WriteQuaternion(ByteStreamWriter& writer, const Quaternion& q);
// The byte length in 7-bit groups, least significant first, the last group marked by bit 7 (so
// "" is the single byte 0x80), then the bytes themselves with no terminator.
void WriteString(ByteStreamWriter& writer, std::string_view text);
