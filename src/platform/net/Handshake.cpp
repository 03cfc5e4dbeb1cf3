/*
 * Writes and reads the two handshake records byte by byte, so that the format depends on neither
 * struct layout nor byte order. Both start with a four-byte tag and a version, and numbers wider
 * than a byte go high byte first. Names pass through CleanName on both the writing and the reading
 * side, because the reader cannot assume that the sender did it.
 */
#include "platform/net/Handshake.h"

#include <algorithm>
#include <cstring>

namespace platform::net::detail {

namespace {

constexpr uint8_t kHandshakeVersion = 1;
constexpr uint8_t kHelloTag[4] = {'Q', 'O', 'R', 'H'};
constexpr uint8_t kWelcomeTag[4] = {'Q', 'O', 'R', 'W'};

}  // namespace

// Layout: tag 4, version 1, application id 16, name length 1, name, data length 2, data. The data
// length needs two bytes because the limit itself, 256, is written as 1, 0.
std::vector<uint8_t> EncodeHello(const ApplicationId& application, const std::string& name,
                                 std::span<const uint8_t> data)
{
    const std::string clean = CleanName(name);
    const size_t dataSize = std::min(data.size(), kMaxPlayerDataSize);
    std::vector<uint8_t> out(kHelloTag, kHelloTag + 4);
    out.push_back(kHandshakeVersion);
    out.insert(out.end(), application.bytes.begin(), application.bytes.end());
    out.push_back(static_cast<uint8_t>(clean.size()));
    out.insert(out.end(), clean.begin(), clean.end());
    out.push_back(static_cast<uint8_t>(dataSize >> 8));
    out.push_back(static_cast<uint8_t>(dataSize & 0xFF));
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(dataSize));
    return out;
}

// On false the outputs may be partly written and must not be used.
bool DecodeHello(std::span<const uint8_t> bytes, ApplicationId& application, std::string& name,
                 std::vector<uint8_t>& data)
{
    constexpr size_t kFixed = 4 + 1 + 16 + 1;
    // 22 fixed bytes plus the two of the data length: nothing shorter than 24 can be a hello, and
    // the fixed offsets below rely on that.
    if (bytes.size() < kFixed + 2) return false;
    if (std::memcmp(bytes.data(), kHelloTag, 4) != 0 || bytes[4] != kHandshakeVersion) return false;
    std::copy(bytes.begin() + 5, bytes.begin() + 21, application.bytes.begin());
    const size_t nameSize = bytes[21];
    if (nameSize > kMaxPlayerNameLength || bytes.size() < kFixed + nameSize + 2) return false;
    const uint8_t* p = bytes.data() + kFixed;
    name = CleanName(std::string(reinterpret_cast<const char*>(p), nameSize));
    p += nameSize;
    const size_t dataSize = (size_t(p[0]) << 8) | p[1];
    p += 2;
    // The size must match exactly. A 3-byte name with 2 data bytes makes 22 + 3 + 2 + 2 = 29; 28
    // or 30 bytes are refused.
    if (dataSize > kMaxPlayerDataSize || bytes.size() != kFixed + nameSize + 2 + dataSize) return false;
    data.assign(p, p + dataSize);
    return true;
}

std::vector<uint8_t> EncodeWelcome(PlayerId id)
{
    std::vector<uint8_t> out(kWelcomeTag, kWelcomeTag + 4);
    out.push_back(kHandshakeVersion);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(id >> shift));
    return out;
}

bool DecodeWelcome(std::span<const uint8_t> bytes, PlayerId& id)
{
    if (bytes.size() != 9 || std::memcmp(bytes.data(), kWelcomeTag, 4) != 0 || bytes[4] != kHandshakeVersion)
        return false;
    // Widened before shifting, since a byte of 128 or more shifted by 24 would not fit a signed
    // int. Bytes 0, 0, 1, 5 give 261.
    id = (PlayerId(bytes[5]) << 24) | (PlayerId(bytes[6]) << 16) | (PlayerId(bytes[7]) << 8) | bytes[8];
    return id >= kFirstClientPlayerId;
}

std::string CleanName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        // Through unsigned char, so that bytes from 128 up are kept even where char is signed.
        // Dropped characters do not count towards the length limit.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) continue;
        if (out.size() == kMaxPlayerNameLength) break;
        out.push_back(c);
    }
    return out;
}

}  // namespace platform::net::detail
