// The byte-stream reader under any sequence of reads over any bytes. The input's first byte
// gives the length of a program of reads (one byte each) that follows it; the rest is the stream.
// Checked: a read past the end throws and clears ok, leaving the position where it was; a reader
// that has failed reads nothing more; a string that is read writes back to the same bytes.
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstring>
#include <stdexcept>

namespace {

// One read of the kind the program byte names; true when it read.
bool ReadOne(ByteStreamReader& reader, std::uint8_t op)
{
    switch (op % 12) {
    case 0: { std::uint8_t v; return reader.ReadUInt8(v); }
    case 1: { std::int8_t v; return reader.ReadInt8(v); }
    case 2: { std::uint16_t v; return reader.ReadUInt16(v); }
    case 3: { std::int16_t v; return reader.ReadInt16(v); }
    case 4: { std::uint32_t v; return reader.ReadUInt32(v); }
    case 5: { std::int32_t v; return reader.ReadInt32(v); }
    case 6: { float v; return reader.ReadFloat(v); }
    case 7: { bool v; return reader.ReadBool(v); }
    case 8: { Vector3 v; return ReadVector3(reader, v); }
    case 9: { Quaternion q; return ReadQuaternion(reader, q); }
    case 10: {
        const std::uint32_t start = reader.Position();
        std::string text = "unchanged";
        const bool ok = ReadString(reader, text);
        if (ok && reader.Ok()) {
            // What was read is exactly what WriteString makes of the text (a length that took
            // more groups than it needed is the one encoding that may differ).
            ByteStreamWriter writer;
            WriteString(writer, text);
            const std::uint32_t used = reader.Position() - start;
            FUZZ_CHECK(used >= text.size());
            FUZZ_CHECK(std::memcmp(writer.Data() + writer.Size() - text.size(), reader.Data() + reader.Position() - text.size(),
                                   text.size()) == 0);
        } else if (!reader.Ok()) {
            FUZZ_CHECK(text == "unchanged" || text.empty());
        }
        return ok;
    }
    default: {
        std::uint8_t buffer[64];
        return reader.Read(buffer, op % 64);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        ByteStreamReader empty(data, 0);
        std::uint8_t v;
        try {
            empty.ReadUInt8(v);
            FUZZ_CHECK(false);
        } catch (const std::underflow_error&) {
        }
        FUZZ_CHECK(!empty.Ok());
        return 0;
    }
    const std::size_t programLength = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* program = data + 1;
    const std::uint8_t* stream = program + programLength;
    const auto streamSize = static_cast<std::uint32_t>(size - 1 - programLength);

    ByteStreamReader reader(stream, streamSize);
    FUZZ_CHECK(reader.Ok() && reader.Position() == 0 && reader.Remaining() == streamSize);
    for (std::size_t i = 0; i < programLength; ++i) {
        const bool wasOk = reader.Ok();
        const std::uint32_t before = reader.Position();
        bool read = false;
        bool threw = false;
        try {
            read = ReadOne(reader, program[i]);
        } catch (const std::underflow_error&) {
            threw = true;
        }
        FUZZ_CHECK(reader.Position() <= reader.Size());
        if (!wasOk) FUZZ_CHECK(!read && !threw && reader.Position() == before);
        if (threw) FUZZ_CHECK(!reader.Ok());
        // A single read that throws moves nothing (vectors, quaternions and strings are several).
        const int kind = program[i] % 12;
        if (threw && (kind < 8 || kind == 11)) FUZZ_CHECK(reader.Position() == before);
    }
    return 0;
}
