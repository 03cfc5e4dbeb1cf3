#pragma once

#include <cstdint>
#include <functional>

// The system millisecond clock. NowMs is a free-running unsigned 32-bit count that wraps about
// every 49.7 days; callers take differences as unsigned 32-bit values, which stay right across
// the wrap. Tests replace the source to drive time by hand.
namespace platform {

std::uint32_t NowMs();

// Replaces the clock source (tests); an empty function restores the real clock.
void SetClockSource(std::function<std::uint32_t()> source);
void ResetClockSource();

// The timer-resolution requests of the old multimedia timer. The steady clock needs none, so they
// succeed and do nothing; the smallest period offered is 1 ms.
bool GetTimerMinPeriod(std::uint32_t& period);
bool BeginTimerPeriod(std::uint32_t period);
bool EndTimerPeriod(std::uint32_t period);

}  // namespace platform
