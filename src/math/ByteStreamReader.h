#pragma once

#include <cstdint>
#include <string>

struct Quaternion;
struct Vector3;

// Reads big-endian values from a buffer it does not own. Running out of data clears ok and throws
// std::underflow_error; a null buffer clears ok and throws std::invalid_argument (both with empty
// messages); after a failure every read returns false and leaves its target alone. The network
// code catches the exceptions and drops the message.
class ByteStreamReader {
public:
    // No data yet: ok is false until SetData.
    ByteStreamReader() = default;
    ByteStreamReader(const void* data, std::uint32_t size);
    virtual ~ByteStreamReader() = default;

    ByteStreamReader(const ByteStreamReader&) = default;
    ByteStreamReader& operator=(const ByteStreamReader&) = default;

    // Starts over on new data: position 0, ok true.
    void SetData(const void* data, std::uint32_t size);

    // Copies length bytes to destination and moves past them; false without copying when a read
    // has already failed.
    bool Read(void* destination, std::uint32_t length);

    bool ReadUInt8(std::uint8_t& value);
    bool ReadInt8(std::int8_t& value);
    bool ReadUInt16(std::uint16_t& value);
    bool ReadInt16(std::int16_t& value);
    bool ReadUInt32(std::uint32_t& value);
    bool ReadInt32(std::int32_t& value);
    bool ReadFloat(float& value);
    // True only for the byte 1; any other byte reads as false.
    bool ReadBool(bool& value);

    const std::uint8_t* Data() const { return m_data; }
    std::uint32_t Size() const { return m_size; }
    std::uint32_t Position() const { return m_position; }
    std::uint32_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    bool Ok() const { return m_ok; }

    // For a caller that found the content itself malformed: later reads return false.
    void SetFailed() { m_ok = false; }

private:
    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_position = 0;
    bool m_ok = false;
};

bool ReadVector3(ByteStreamReader& reader, Vector3& v);
// x, y, z, then w, as WriteQuaternion sends them.
bool ReadQuaternion(ByteStreamReader& reader, Quaternion& q);
// The length as WriteString encodes it, then that many bytes. A declared length beyond the bytes
// left (or beyond 32 bits) clears ok without throwing and leaves text as it was; a reader that has
// already failed yields an empty text.
bool ReadString(ByteStreamReader& reader, std::string& text);
