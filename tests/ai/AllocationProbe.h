#pragma once

#include <cstddef>

// The largest single allocation made through operator new while a probe lives: a reader that
// sizes a table from an unchecked count shows up here long before it runs out of memory.
class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t Largest() const;
};
