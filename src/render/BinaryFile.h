#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

struct Vector3;

// One input file opened in binary mode: the base of the model and level file readers. Data files
// are little-endian and packed, so every value is read as bytes and decoded field by field; no
// record is copied into a struct whole. The file's size is taken at open, so a reader can check
// that a count of records fits in what is left before it allocates anything for them.
class BinaryFile {
public:
    BinaryFile() = default;
    virtual ~BinaryFile() = default;

    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens the file (through the path resolver) for binary reading. False, with the stream in
    // its fail state, when it cannot be opened. A file that is already open stays open and the
    // call returns false: a reader never reads one file while believing it reads another.
    bool Open(std::string_view path);

    // Closes the file; false (stream in its fail state) when closing fails or nothing was open.
    bool Close();

    bool IsOpen() const { return m_stream.is_open(); }
    // No open or read has failed since the last successful open.
    bool Good() const { return m_stream.is_open() && !m_stream.fail(); }
    // The path as given to Open, for messages.
    const std::string& Path() const { return m_path; }

    std::uint64_t Size() const { return m_size; }
    std::uint64_t Position() const { return m_position; }
    std::uint64_t BytesLeft() const { return m_position < m_size ? m_size - m_position : 0; }
    // True when count records of recordSize bytes fit in the bytes left (no overflow).
    bool Fits(std::uint64_t count, std::uint64_t recordSize) const;

    // Exact-length read: fewer bytes than asked (or a failed stream) puts the stream into its
    // fail state and returns false. A length beyond the bytes left fails without reading.
    bool Read(void* destination, std::size_t length);
    bool Skip(std::size_t length);

    bool ReadU8(std::uint8_t& value);
    bool ReadU16(std::uint16_t& value);
    bool ReadU32(std::uint32_t& value);
    bool ReadI32(std::int32_t& value);
    bool ReadF32(float& value);
    bool ReadVector3(Vector3& value);

    // Little-endian decoding of bytes already read.
    static std::uint16_t U16At(const std::uint8_t* p);
    static std::uint32_t U32At(const std::uint8_t* p);
    static std::int32_t I32At(const std::uint8_t* p);
    static float F32At(const std::uint8_t* p);
    static Vector3 Vector3At(const std::uint8_t* p);

protected:
    // Opens the file, reads it whole with ReadAll and closes it on every path (a stream left open
    // would refuse the next file). False when it cannot be opened, read or closed.
    bool ReadFile(std::string_view path);
    virtual bool ReadAll() { return true; }

    // Logs "<origin> path: reason" and returns false: how the readers refuse a malformed file.
    bool Reject(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Reads a record count and checks that that many records of recordSize bytes can still follow.
    bool ReadCount(std::uint32_t& count, std::uint64_t recordSize, const char* what);
    // The origin of the refusal messages, such as "<ModelFile::Load>".
    virtual const char* LoadOrigin() const { return "<BinaryFile::Load>"; }

    std::ifstream m_stream;

private:
    std::string m_path;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};
