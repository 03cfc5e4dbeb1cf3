#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ErrorText.h"

// The small types shared by the server and the client session of the network layer.
namespace platform::net {

// A player of a session, named by the layer. Ids of remote players start at kFirstClientPlayerId
// and are never handed out twice by one server session: 0 is the whole session (and the host
// itself) and 1 to 4 belong to the host's computer-driven players.
using PlayerId = uint32_t;

// Destination of a send to every player of the session.
constexpr PlayerId kAllPlayers = 0;
// Sender of a message that the host sent to every player and received itself (a send without
// kSendNoLoopback).
constexpr PlayerId kSelf = 0;
constexpr PlayerId kFirstClientPlayerId = 5;

// The one value, the same in every build that is to meet on the network, that tells this game's
// sessions from any other program's. A client whose id differs is refused at connect.
struct ApplicationId {
    std::array<uint8_t, 16> bytes{};
    friend bool operator==(const ApplicationId&, const ApplicationId&) = default;
};

// Send flags. Guaranteed messages go reliably and in order on the session's reliable channel;
// the others go unreliably, sequenced (stale ones dropped) unless kSendNonSequential asks for
// none, and may be split into unreliable fragments when larger than one datagram (a lost
// fragment loses the whole message).
enum SendFlags : uint32_t {
    kSendGuaranteed = 0x01,
    kSendNonSequential = 0x02,
    // A send to kAllPlayers from the host is also delivered to the host's own handler, as a
    // message from kSelf, unless this flag is set.
    kSendNoLoopback = 0x04,
};

// The longest message one send may carry, and the longest name and data block that a client
// gives at connect; longer names are cut, longer data is refused.
constexpr size_t kMaxMessageSize = 256 * 1024;
constexpr size_t kMaxPlayerNameLength = 31;
constexpr size_t kMaxPlayerDataSize = 256;

// What a client tells of itself at connect, and what the host knows of a player.
struct PlayerInfo {
    PlayerId id = 0;             // set by the host
    std::string name;            // at most kMaxPlayerNameLength bytes, no characters below 32
    std::vector<uint8_t> data;   // at most kMaxPlayerDataSize bytes, opaque to the layer
    std::string address;         // the player's "a.b.c.d:port", set by the host
};

// The address for sessions that nobody else may join.
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

}  // namespace platform::net
