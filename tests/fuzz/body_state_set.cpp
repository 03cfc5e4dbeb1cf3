// The car-state record (chassis and wheels) over arbitrary bytes: it reads whole or not at all,
// never more than six wheels.
#include "fuzz/support/BodyStateChecks.h"
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "world/BodyStateSet.h"

#include <stdexcept>

namespace {

bool SameSet(const BodyStateSet& a, const BodyStateSet& b)
{
    if (a.wheelCount != b.wheelCount || !fuzz::SameState(a.chassis, b.chassis)) return false;
    for (std::size_t i = 0; i < a.wheels.size(); ++i)
        if (!fuzz::SameState(a.wheels[i], b.wheels[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept from input to input, so a read that fails is seen to leave a set that has values.
    static BodyStateSet set;
    const BodyStateSet before = set;
    ByteStreamReader reader(data, static_cast<std::uint32_t>(size));
    bool threw = false;
    try {
        set.Read(reader);
    } catch (const std::underflow_error&) {
        threw = true;
    }
    FUZZ_CHECK(set.wheelCount <= BodyStateSet::MaxWheels);
    if (threw || !reader.Ok()) {
        FUZZ_CHECK(SameSet(set, before));
        return 0;
    }
    FUZZ_CHECK(reader.Position() == BodyState::RecordSize * (1 + set.wheelCount) + 1);
    FUZZ_CHECK(set.chassis.IsValid());
    for (std::uint8_t i = 0; i < set.wheelCount; ++i) FUZZ_CHECK(set.wheels[i].IsValid());
    return 0;
}
