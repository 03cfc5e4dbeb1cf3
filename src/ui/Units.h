#pragma once

#include <algorithm>
#include <cstdint>

namespace gui {

// Interface coordinates come from form files, where any 32-bit number may stand; sums and
// differences of them are taken wide and kept within 32 bits, so a wild rectangle gives a
// wild but well-defined layout.
inline int32_t UnitSum(int64_t a, int64_t b)
{
    return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

inline int32_t UnitDifference(int64_t a, int64_t b)
{
    return int32_t(std::clamp<int64_t>(a - b, INT32_MIN, INT32_MAX));
}

}  // namespace gui
