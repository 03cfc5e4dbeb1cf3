/*
 * Checks how the hello and welcome records of the connection handshake are encoded and decoded,
 * without using a socket. One valid hello serves as the base: the refusal cases spoil a copy of it
 * and expect DecodeHello to reject the result. The byte offsets in those cases mirror the layout
 * of the record, so a change of layout has to be followed here.
 */
#include "platform/net/Handshake.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform::net;
using namespace platform::net::detail;

namespace {

using Bytes = std::vector<uint8_t>;

const ApplicationId kApp{{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6}};

// The record is 34 bytes: 5 up to and including the version, 16 for the id, the name length at 21,
// 7 name bytes, a two-byte data length at 29 and 3 data bytes. A name of another length would
// shift the offsets used below.
Bytes ValidHello() { return EncodeHello(kApp, "Client4", Bytes{1, 2, 3}); }

bool Decodes(const Bytes& bytes)
{
    ApplicationId app;
    std::string name;
    Bytes data;
    return DecodeHello(bytes, app, name, data);
}

TEST(HandshakeTest, HelloRoundTrips)
{
    ApplicationId app;
    std::string name;
    Bytes data;
    ASSERT_TRUE(DecodeHello(EncodeHello(kApp, "Client4\t", Bytes(kMaxPlayerDataSize, 0xAB)), app, name, data));
    EXPECT_EQ(app, kApp);
    EXPECT_EQ(name, "Client4");
    EXPECT_EQ(data, Bytes(kMaxPlayerDataSize, 0xAB));
}

// A hello from the network is one exact record or nothing.
struct BadHello {
    const char* name;
    std::function<void(Bytes&)> spoil;
};

class HandshakeRefusalTest : public ::testing::TestWithParam<BadHello> {};

TEST_P(HandshakeRefusalTest, MalformedHelloIsRefused)
{
    Bytes b = ValidHello();
    // Shows the record is good first, so the refusal can only come from the spoiling.
    ASSERT_TRUE(Decodes(b));
    GetParam().spoil(b);
    EXPECT_FALSE(Decodes(b));
}

INSTANTIATE_TEST_SUITE_P(
    Hellos, HandshakeRefusalTest,
    ::testing::Values(BadHello{"Empty", [](Bytes& b) { b.clear(); }},
                      BadHello{"WrongTag", [](Bytes& b) { b[0] = 'X'; }},
                      BadHello{"WrongVersion", [](Bytes& b) { b[4] = 2; }},
                      BadHello{"TrailingByte", [](Bytes& b) { b.push_back(0); }},
                      BadHello{"LastByteMissing", [](Bytes& b) { b.pop_back(); }},
                      BadHello{"NamePastTheEnd", [](Bytes& b) { b[21] = 200; }},
                      BadHello{"NameTooLong", [](Bytes& b) { b[21] = uint8_t(kMaxPlayerNameLength + 1); }},
                      BadHello{"DataLongerThanSent", [](Bytes& b) { b[21 + 1 + 7 + 1]++; }},
                      BadHello{"DataAboveTheLimit", [](Bytes& b) {
                          // Both length bytes become 1, which makes 0x0101 = 257, and the record
                          // grows to hold 257 data bytes, so the lengths agree and only the limit
                          // can refuse it.
                          b[21 + 1 + 7] = 0x01;
                          b[21 + 1 + 7 + 1] = 0x01;
                          b.resize(21 + 1 + 7 + 2 + 257);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandshakeTest, EveryTruncationOfAHelloIsRefused)
{
    const Bytes b = ValidHello();
    for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(Decodes(Bytes(b.begin(), b.begin() + n))) << n;
}

TEST(HandshakeTest, WelcomeCarriesOnlyIdsTheHostHandsOut)
{
    PlayerId id = 0;
    ASSERT_TRUE(DecodeWelcome(EncodeWelcome(0x01020305u), id));
    EXPECT_EQ(id, 0x01020305u);
    for (PlayerId bad : {0u, 1u, 4u}) EXPECT_FALSE(DecodeWelcome(EncodeWelcome(bad), id)) << bad;
    Bytes w = EncodeWelcome(kFirstClientPlayerId);
    w.push_back(0);
    EXPECT_FALSE(DecodeWelcome(w, id));
    EXPECT_FALSE(DecodeWelcome(ValidHello(), id));
}

TEST(HandshakeTest, NamesLoseControlCharactersAndAreCut)
{
    // The literals are split because a hex escape swallows every hex digit after it: \x01b would
    // be one escape.
    EXPECT_EQ(CleanName("a\x01" "b\x7f" "c\n"), "abc");
    EXPECT_EQ(CleanName(std::string(50, 'z')), std::string(kMaxPlayerNameLength, 'z'));
    EXPECT_EQ(CleanName("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");  // bytes above 127 stay
}

}  // namespace
