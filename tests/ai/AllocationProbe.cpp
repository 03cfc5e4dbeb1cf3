#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_largest{0};

}  // namespace

AllocationProbe::AllocationProbe()
{
    g_largest = 0;
    g_armed = true;
}

AllocationProbe::~AllocationProbe() { g_armed = false; }

std::size_t AllocationProbe::Largest() const { return g_largest; }

// The test program's own allocator: malloc, with the size noted while a probe is armed.
void* operator new(std::size_t size)
{
    if (g_armed) {
        std::size_t seen = g_largest;
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
