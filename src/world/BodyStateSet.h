#pragma once

#include "math/Serializable.h"
#include "world/BodyState.h"

#include <array>
#include <cstdint>

// A received car physics state: the chassis and up to six wheels, as the car writes them. Held
// until the vehicle applies it. Nothing is written: the live car writes its own state.
class BodyStateSet : public Serializable {
public:
    static constexpr std::uint8_t MaxWheels = 6;

    // The chassis record, an unsigned 8-bit wheel count n, then n wheel records into the first n
    // wheel slots (the others keep what they had). The set is read whole or not at all: a wheel
    // count above six or a malformed body state is logged, puts the reader into its failed state
    // (the message it came in is dropped) and leaves the set unchanged; nothing is read past the
    // count, so no slot beyond the sixth is ever written. Running out of data throws from the
    // reader, also leaving the set unchanged.
    void Read(ByteStreamReader& reader) override;

    BodyState chassis;
    std::array<BodyState, MaxWheels> wheels;
    std::uint8_t wheelCount = 0;
};
