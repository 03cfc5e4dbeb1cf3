#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

// Orders a vector by the comparison, keeping equal elements in the order they had. It sorts
// positions with the position as the last word, so it needs no temporary buffer: the standard
// library's stable sort allocates one in a way the address sanitizer of this toolchain reports as
// a mismatched release.
template <typename T, typename Less>
void StableSort(std::vector<T>& items, Less less)
{
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (less(items[a], items[b])) return true;
        if (less(items[b], items[a])) return false;
        return a < b;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}
