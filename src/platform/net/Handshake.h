#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net/NetTypes.h"

// The handshake of a connection: the client's hello (application id, name, data block) right after
// the connect, and the host's welcome with the client's player id. Both travel on the reliable
// channel ahead of any message of the game. The decoders read bytes from the network: they refuse
// anything that is not exactly one well-formed record.
namespace platform::net::detail {

std::vector<uint8_t> EncodeHello(const ApplicationId& application, const std::string& name,
                                 std::span<const uint8_t> data);
bool DecodeHello(std::span<const uint8_t> bytes, ApplicationId& application, std::string& name,
                 std::vector<uint8_t>& data);
std::vector<uint8_t> EncodeWelcome(PlayerId id);
// Refuses ids that the host never hands out (below kFirstClientPlayerId).
bool DecodeWelcome(std::span<const uint8_t> bytes, PlayerId& id);

// A name as the layer keeps it: no characters below 32 (nor DEL), at most kMaxPlayerNameLength.
std::string CleanName(const std::string& name);

}  // namespace platform::net::detail
