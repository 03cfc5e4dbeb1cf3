/*
 * Serves a millisecond count from the steady clock unless a replacement function is installed. The
 * replacement is shared by all threads, so it is read and written under one mutex.
 */
#include "platform/Clock.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& SourceMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::uint32_t()>& Source()
{
    static std::function<std::uint32_t()> source;
    return source;
}

std::uint32_t SteadyMs()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Keep the low 32 bits: the count wraps like the system tick counter it stands for.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace

std::uint32_t NowMs()
{
    // Copied under the lock but called after its release, so a source may call SetClockSource
    // itself without deadlock, and a slow source does not block other threads.
    std::function<std::uint32_t()> source;
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = Source();
    }
    return source ? source() : SteadyMs();
}

void SetClockSource(std::function<std::uint32_t()> source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source() = std::move(source);
}

void ResetClockSource()
{
    SetClockSource({});
}

bool GetTimerMinPeriod(std::uint32_t& period)
{
    period = 1;
    return true;
}

bool BeginTimerPeriod(std::uint32_t)
{
    return true;
}

bool EndTimerPeriod(std::uint32_t)
{
    return true;
}

}  // namespace platform
