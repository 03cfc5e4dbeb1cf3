#pragma once

#include <cstring>

#include "world/BodyState.h"

namespace fuzz {

// Bit for bit, so a value that changed to a look-alike still counts as changed.
inline bool SameState(const BodyState& a, const BodyState& b)
{
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
           std::memcmp(&a.orientation, &b.orientation, sizeof a.orientation) == 0 &&
           std::memcmp(&a.angularVelocity, &b.angularVelocity, sizeof a.angularVelocity) == 0 &&
           std::memcmp(&a.linearVelocity, &b.linearVelocity, sizeof a.linearVelocity) == 0;
}

}  // namespace fuzz
