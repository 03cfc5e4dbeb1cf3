/*
 * Pins down the byte format shared by ByteStreamWriter and ByteStreamReader, and how a reader
 * fails. Most tests write values, compare the raw bytes with a literal list and read them back
 * through a reader laid over the writer's buffer, while the failure tests feed hand-made bytes
 * straight to a reader. Failure is sticky: after an overrun or an impossible string length Ok() is
 * false and later reads return false, until SetData supplies new data. The overrun itself throws,
 * but a string length that the remaining bytes cannot satisfy is reported by the return value
 * alone.
 */
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the written range into a vector, so a mismatch is compared and printed as a whole byte
// list.
Bytes BytesOf(const ByteStreamWriter& writer)
{
    return Bytes(writer.Data(), writer.Data() + writer.Size());
}

std::uint32_t BitsOf(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

TEST(ByteStream, ValuesAreBigEndianOnTheWireAndReadBack)
{
    ByteStreamWriter writer;
    writer.WriteUInt8(0xAB);
    writer.WriteInt8(-2);
    writer.WriteUInt16(0x1234);
    writer.WriteInt16(-2);
    writer.WriteUInt32(0x01020304u);
    writer.WriteInt32(-2);
    writer.WriteFloat(1.0f);
    writer.WriteBool(true);
    writer.WriteBool(false);

    // The value -2 appears at three widths in two's complement: FE, then FF FE, then FF FF FF FE.
    // 1.0f is the IEEE pattern 3F800000, and each bool takes one byte, giving 20 bytes with no
    // padding or type tags.
    const Bytes expected = {0xAB, 0xFE, 0x12, 0x34, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04,
                            0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00, 0x01, 0x00};
    ASSERT_EQ(BytesOf(writer), expected);

    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    std::uint8_t u8 = 0;
    std::int8_t i8 = 0;
    std::uint16_t u16 = 0;
    std::int16_t i16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    float f = 0;
    // Both start as the opposite of the value expected, so a read that reports success without
    // storing anything is noticed.
    bool yes = false, no = true;
    // The && chain fixes the reading order to match the writing order and stops at the first
    // failure; separate function arguments would not guarantee that order.
    EXPECT_TRUE(reader.ReadUInt8(u8) && reader.ReadInt8(i8) && reader.ReadUInt16(u16) &&
                reader.ReadInt16(i16) && reader.ReadUInt32(u32) && reader.ReadInt32(i32) &&
                reader.ReadFloat(f) && reader.ReadBool(yes) && reader.ReadBool(no));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    // Every byte must be used up, which catches a read that takes fewer bytes than its write
    // produced.
    EXPECT_EQ(reader.Position(), reader.Size());
    EXPECT_TRUE(reader.Ok());
}

TEST(ByteStream, FloatsRoundTripBitForBit)
{
    const float values[] = {0.0f, -0.0f, 1.5e-42f /* subnormal */, -123.456f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    ByteStreamWriter writer;
    for (float v : values)
        writer.WriteFloat(v);
    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    for (float v : values) {
        float back = 0.0f;
        ASSERT_TRUE(reader.ReadFloat(back));
        EXPECT_EQ(BitsOf(back), BitsOf(v));
    }
}

// The return value tells whether a byte was available, and the argument carries the decoded bool.
// Thus 2 and 0xFF are successful reads that yield false, not errors.
TEST(ByteStream, BoolIsTrueOnlyForTheByteOne)
{
    const std::uint8_t bytes[] = {2, 0xFF, 1};
    ByteStreamReader reader(bytes, sizeof bytes);
    bool b = true;
    ASSERT_TRUE(reader.ReadBool(b));
    EXPECT_FALSE(b);
    // Set back to true, since the previous read left false and an untouched target would otherwise
    // pass.
    b = true;
    ASSERT_TRUE(reader.ReadBool(b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(reader.ReadBool(b));
    EXPECT_TRUE(b);
}

TEST(ByteStream, QuaternionGoesXYZThenW)
{
    ByteStreamWriter writer;
    WriteVector3(writer, Vector3(1.0f, 2.0f, 3.0f));
    // The constructor takes w first but the stream carries it last, so the arguments 4, 1, 2, 3
    // are sent as 1, 2, 3, 4.
    WriteQuaternion(writer, Quaternion(4.0f, 1.0f, 2.0f, 3.0f));  // w = 4

    const Bytes one = {0x3F, 0x80, 0, 0}, two = {0x40, 0, 0, 0}, three = {0x40, 0x40, 0, 0},
                four = {0x40, 0x80, 0, 0};
    Bytes expected;
    for (const Bytes* part : {&one, &two, &three, &one, &two, &three, &four})
        expected.insert(expected.end(), part->begin(), part->end());
    ASSERT_EQ(BytesOf(writer), expected);

    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    Vector3 v;
    Quaternion q;
    ASSERT_TRUE(ReadVector3(reader, v));
    ASSERT_TRUE(ReadQuaternion(reader, q));
    EXPECT_EQ(v, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(q, Quaternion(4.0f, 1.0f, 2.0f, 3.0f));
}

// The length is split into groups of seven bits, lowest first, and the high bit is set on the last
// group. For 300 the low group is 300 % 128 = 44 (0x2C) and the rest is 2, marked as 0x82. The
// cases sit on both sides of the step from one group to two, at 127 and 128, and at the first
// three-group length, 16384.
TEST(ByteStream, StringLengthUsesSevenBitGroupsWithTheLastMarked)
{
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x80}},
        {5, {0x85}},
        {127, {0xFF}},
        {128, {0x00, 0x81}},
        {300, {0x2C, 0x82}},
        {16384, {0x00, 0x00, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'q');
        // Varying letters reveal text that is shifted or read from the wrong offset, which a run
        // of one character would hide.
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);

        ByteStreamWriter writer;
        WriteString(writer, text);
        const Bytes bytes = BytesOf(writer);
        // Must stop the test on a mismatch, because the iterator arithmetic below relies on at
        // least the prefix being there.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix);
        EXPECT_EQ(std::string(bytes.begin() + c.prefix.size(), bytes.end()), text);

        ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        std::string back = "old";
        EXPECT_TRUE(ReadString(reader, back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(reader.Position(), bytes.size());
    }
}

TEST(ByteStream, NullDataThrowsInvalidArgumentWithNoText)
{
    try {
        ByteStreamReader reader(nullptr, 4);
        FAIL() << "no throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "");
    }

    const std::uint8_t bytes[] = {7};
    ByteStreamReader reader(bytes, sizeof bytes);
    // The rejected call also marks the reader as failed, even though it held good data before.
    EXPECT_THROW(reader.SetData(nullptr, 1), std::invalid_argument);
    EXPECT_FALSE(reader.Ok());

    // New data revives a failed reader from the start.
    reader.SetData(bytes, sizeof bytes);
    std::uint8_t b = 0;
    EXPECT_TRUE(reader.Ok());
    EXPECT_TRUE(reader.ReadUInt8(b));
    EXPECT_EQ(b, 7);
}

TEST(ByteStream, ReadingPastTheEndThrowsOnceThenFailsQuietly)
{
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    ByteStreamReader reader(bytes, sizeof bytes);
    std::uint16_t first = 0;
    ASSERT_TRUE(reader.ReadUInt16(first));

    // A recognisable pattern shows that the failed read stores nothing, not even the three bytes
    // that were available.
    std::uint32_t value = 0xDEADBEEF;
    try {
        reader.ReadUInt32(value);  // 4 wanted, 3 left
        FAIL() << "no throw";
    } catch (const std::underflow_error& e) {
        EXPECT_STREQ(e.what(), "");
    }
    EXPECT_FALSE(reader.Ok());
    // The position stays after the first two bytes, so the failed read consumed none of the three
    // left.
    EXPECT_EQ(reader.Position(), 2u);
    EXPECT_EQ(value, 0xDEADBEEF);

    // Even a read that would fit now returns false, touching nothing and throwing nothing.
    std::uint8_t byte = 0x55;
    Vector3 v(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(reader.ReadUInt8(byte));
    EXPECT_FALSE(ReadVector3(reader, v));
    EXPECT_EQ(byte, 0x55);
    EXPECT_EQ(v, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(reader.Position(), 2u);
}

// Eight bytes hold x and y but no z. The target keeps all three old components, so callers never
// see a half-updated vector.
TEST(ByteStream, VectorCutShortLeavesTheTargetAlone)
{
    ByteStreamWriter writer;
    writer.WriteFloat(1.0f);
    writer.WriteFloat(2.0f);
    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    Vector3 v(7.0f, 7.0f, 7.0f);
    EXPECT_THROW(ReadVector3(reader, v), std::underflow_error);
    EXPECT_EQ(v, Vector3(7.0f, 7.0f, 7.0f));
}

// Length fields from the network that do not describe the bytes after them.
TEST(ByteStream, BadStringLengthClearsOkWithoutThrowingAndKeepsTheText)
{
    struct Case {
        const char* name;
        Bytes bytes;
        // Where the reader stands after the refusal: past the length groups it examined, with no
        // text byte consumed.
        std::uint32_t positionAfter;
    };
    // A group with its high bit set ends the length. 0x8A therefore means 10 and stops at position
    // 1, and the first 0xFF of "all ones" means 127 with five bytes left. In the overflowing case,
    // cutting the value to 32 bits would leave a length of 1, which the 'x' could satisfy, so the
    // excess bits have to be detected rather than dropped.
    const Case cases[] = {
        {"ten declared, two present", {0x8A, 'h', 'i'}, 1},
        {"300 declared, none present", {0x2C, 0x82}, 2},
        // Five groups: 0xF0000000, far beyond any buffer.
        {"largest 32-bit length", {0x00, 0x00, 0x00, 0x00, 0x8F, 'x'}, 5},
        // A fifth group with bits above the 32nd: the length does not exist.
        {"overflowing fifth group", {0x01, 0x00, 0x00, 0x00, 0xF0, 'x'}, 5},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, 1},
        {"unterminated five groups of ones", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 'x'}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteStreamReader reader(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        std::string text = "kept";
        bool result = true;
        EXPECT_NO_THROW(result = ReadString(reader, text));
        EXPECT_FALSE(result);
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(reader.Position(), c.positionAfter);

        // One byte remains unread in some cases, yet the failed state refuses it.
        std::uint8_t b = 0;
        EXPECT_FALSE(reader.ReadUInt8(b));
    }
}

TEST(ByteStream, StringLengthOfFiveGroupsStopsAtTheFifth)
{
    // A redundant but legal five-byte encoding of 2; the sixth byte is text, not length.
    const Bytes bytes = {0x02, 0x00, 0x00, 0x00, 0x00, 'h', 'i'};
    ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::string text;
    EXPECT_TRUE(ReadString(reader, text));
    EXPECT_EQ(text, "hi");
}

// Running out of bytes inside the length itself is an ordinary overrun and throws, unlike a
// complete length that promises too much text.
TEST(ByteStream, StringLengthCutShortThrows)
{
    const Bytes bytes = {0x2C};  // a continuation group with nothing after it
    ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::string text = "kept";
    EXPECT_THROW(ReadString(reader, text), std::underflow_error);
    EXPECT_EQ(text, "kept");

    // A reader that has failed yields an empty text.
    EXPECT_FALSE(ReadString(reader, text));
    // Differs from the call that caused the failure, which left "kept" alone: a call on an already
    // failed reader overwrites the target.
    EXPECT_EQ(text, "");
}

TEST(ByteStream, WriterAppendsRawBytes)
{
    ByteStreamWriter writer;
    const char raw[] = {'a', 'b', 'c'};
    EXPECT_TRUE(writer.Write(raw, sizeof raw));
    // A null pointer is accepted with a zero size, as there is nothing to copy. With a size of 3
    // it is refused by return value, and the final comparison shows that nothing was appended.
    EXPECT_TRUE(writer.Write(nullptr, 0));
    EXPECT_FALSE(writer.Write(nullptr, 3));
    EXPECT_EQ(BytesOf(writer), (Bytes{'a', 'b', 'c'}));
}

}  // namespace
