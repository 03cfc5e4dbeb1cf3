/*
 * Reads a car state into a copy and assigns it back only after the chassis and every counted wheel
 * succeeded.
 */
#include "world/BodyStateSet.h"

#include "app/Log.h"
#include "math/ByteStreamReader.h"

void BodyStateSet::Read(ByteStreamReader& reader)
{
    // Copying the current set, not starting blank, preserves the wheel slots beyond the received
    // count.
    BodyStateSet read = *this;
    read.chassis.Read(reader);
    std::uint8_t count = 0;
    if (!reader.Ok() || !reader.ReadUInt8(count)) return;
    if (count > MaxWheels) {
        qlog::Printf("<BodyStateSet::Read>Car state with %u wheels dropped: a car has at most %u.\n",
                     static_cast<unsigned>(count), static_cast<unsigned>(MaxWheels));
        reader.SetFailed();
        return;
    }
    for (std::uint8_t i = 0; i < count; ++i) {
        read.wheels[i].Read(reader);
        if (!reader.Ok()) return;
    }
    read.wheelCount = count;
    *this = read;
}
