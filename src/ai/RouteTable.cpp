#include "ai/RouteTable.h"

#include "ai/NavMesh.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr std::uint16_t NoRoute = NavMesh::NoRoute;
// Search records: a cell the search has not reached yet, and one it has closed.
constexpr float Untouched = FLT_MAX;
constexpr float Closed = -1.0f;

double RealNowMs()
{
    if (Timer* timer = Timer::Instance()) {
        timer->Tick();
        return timer->RealTime();
    }
    return platform::NowMs();
}

bool CanRoute(const NavMesh& mesh)
{
    const std::size_t count = mesh.cells.size();
    if (count > NavMesh::MaxCells) {
        qlog::Printf("{BuildRouteTable} %zu cells are more than 16-bit indices can name; no route table.\n",
                     count);
        return false;
    }
    for (const NavCell& cell : mesh.cells) {
        for (std::uint16_t next : cell.neighbours) {
            if (next >= count) {
                qlog::Printf("{BuildRouteTable} A neighbour %u past the last of %zu cells; no route table.\n",
                             static_cast<unsigned>(next), count);
                return false;
            }
        }
        // Distances between centres must compare as numbers for the searches to be the same.
        if (!std::isfinite(cell.centre.x) || !std::isfinite(cell.centre.y) || !std::isfinite(cell.centre.z)) {
            qlog::Write("{BuildRouteTable} A cell centre that is not a number; no route table.\n");
            return false;
        }
    }
    return true;
}

// The editor's search: every step scans all cells for the open one of the smallest cost plus
// estimate. The records are kept for the program's life, as the editor's were.
struct ScanSearch {
    static constexpr bool SharedWalks = false;
    static constexpr bool SkipsUnreachable = false;
    std::vector<float> distance;

    void Prepare(const NavMesh& mesh) { distance = BuildDistanceMatrix(mesh); }
    std::size_t WorkBytes() const { return distance.capacity() * sizeof(float); }

    bool Find(const NavMesh& mesh, std::vector<std::uint16_t>& parents, std::uint16_t from, std::uint16_t to)
    {
        return FindRoute(mesh, distance, parents, from, to);
    }
};

// The same search with the open cells in a heap, ordered as the scan chooses (smallest sum, the
// later cell on equal sums), records reset by generation. The neighbours sit in flat arrays with
// the distance of every step measured once, so a search touches nothing but these arrays.
struct HeapSearch {
    static constexpr bool SharedWalks = true;
    static constexpr bool SkipsUnreachable = true;
    struct Record {
        float cost = Untouched;
        float estimate = Untouched;
        std::uint32_t generation = 0;
        std::uint16_t parent = NoRoute;
    };

    // Cell c's neighbours are next[first[c]] to next[first[c + 1] - 1], each step's length beside it.
    std::vector<std::uint32_t> first;
    std::vector<std::uint16_t> next;
    std::vector<float> step;
    std::vector<Vector3> centres;
    std::vector<Record> records;
    // Open cells: the sum's bits above (a sum is never negative, so its bits order as the sum
    // does) and 65535 - cell below, so the smallest key is the smallest sum, the later cell on ties.
    std::vector<std::uint64_t> open;
    std::uint32_t generation = 0;

    void Prepare(const NavMesh& mesh)
    {
        const std::size_t count = mesh.cells.size();
        first.assign(1, 0);
        next.clear();
        step.clear();
        centres.clear();
        for (std::size_t c = 0; c < count; ++c) {
            centres.push_back(mesh.cells[c].centre);
            for (std::uint16_t e : mesh.cells[c].neighbours) {
                next.push_back(e);
                step.push_back(CellDistance(mesh, static_cast<std::uint32_t>(c), e));
            }
            first.push_back(static_cast<std::uint32_t>(next.size()));
        }
        records.assign(count, Record{});
        generation = 0;
    }
    std::size_t WorkBytes() const
    {
        return first.capacity() * sizeof(std::uint32_t) + next.capacity() * sizeof(std::uint16_t) +
               step.capacity() * sizeof(float) + centres.capacity() * sizeof(Vector3) +
               records.capacity() * sizeof(Record) + open.capacity() * sizeof(std::uint64_t);
    }

    static std::uint64_t Key(float sum, std::uint16_t cell)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sum, sizeof bits);
        return (std::uint64_t{bits} << 32) | (0xffffu - cell);
    }

    Record& At(std::uint16_t cell)
    {
        Record& r = records[cell];
        if (r.generation != generation) r = Record{Untouched, Untouched, generation, NoRoute};
        return r;
    }

    // Writes parents only for the cells it closes, which are all a route walks through.
    bool Find(const NavMesh& mesh, std::vector<std::uint16_t>& parents, std::uint16_t from, std::uint16_t to)
    {
        if (parents.size() != mesh.cells.size()) parents.assign(mesh.cells.size(), NoRoute);
        if (++generation == 0) {  // wrapped: start the records over
            std::fill(records.begin(), records.end(), Record{});
            generation = 1;
        }
        parents[from] = NoRoute;
        Record& start = At(from);
        start.cost = Closed;
        if (from == to) return true;

        const Vector3 target = centres[to];
        const auto later = std::greater<std::uint64_t>{};
        open.clear();
        float g = 0.0f;
        std::uint16_t d = from;
        while (d != to) {
            const float estimate = Length(centres[d] - target);
            for (std::uint32_t j = first[d], end = first[d + 1]; j < end; ++j) {
                const std::uint16_t e = next[j];
                Record& r = At(e);
                if (r.cost < 0.0f) continue;
                const float x = g + step[j];
                if (x < r.cost) {
                    r.cost = x;
                    r.parent = d;
                    r.estimate = estimate;
                    open.push_back(Key(x + estimate, e));
                    std::push_heap(open.begin(), open.end(), later);
                }
            }
            // Entries left behind by a cheaper cost found later, or by a closed cell, are passed over.
            bool chosen = false;
            while (!open.empty() && !chosen) {
                std::pop_heap(open.begin(), open.end(), later);
                const std::uint64_t top = open.back();
                open.pop_back();
                const auto cell = static_cast<std::uint16_t>(0xffffu - (top & 0xffffu));
                Record& r = records[cell];
                if (r.cost < 0.0f || Key(r.cost + r.estimate, cell) != top) continue;
                parents[cell] = r.parent;
                g = r.cost;
                r.cost = Closed;
                d = cell;
                chosen = true;
            }
            if (!chosen) return false;
        }
        return true;
    }
};

template <class Search>
RouteBuildStats BuildTable(NavMesh& mesh, Search& search)
{
    RouteBuildStats stats;
    const double startMs = RealNowMs();
    mesh.routes.clear();
    if (!CanRoute(mesh)) return stats;

    const std::uint32_t count = static_cast<std::uint32_t>(mesh.cells.size());
    std::vector<std::uint16_t>& table = mesh.routes;
    table.assign(std::size_t{count} * count, NoRoute);
    search.Prepare(mesh);

    std::vector<std::uint16_t> parents;
    std::vector<std::uint16_t> route;
    // The walks toward cell i along column i share their ends: a walk's last cell before i is
    // the same from every cell it passes, so each cell is walked once per row. Column i does not
    // change while row i is filled.
    constexpr std::uint32_t WalkFailed = 0x10000;
    constexpr std::uint32_t OnWalk = 0x10001;
    std::vector<std::uint32_t> walkEnd(count);
    std::vector<std::uint32_t> walkRow(count, count);
    std::vector<std::uint16_t> chain;

    auto walkToward = [&](std::uint32_t i, std::uint16_t k) -> std::uint32_t {
        chain.clear();
        std::uint32_t result = WalkFailed;
        std::uint32_t c = k;
        while (true) {
            if (walkRow[c] == i) {
                // Walked already in this row, or met again on this walk: a loop never reaches i.
                result = walkEnd[c] == OnWalk ? WalkFailed : walkEnd[c];
                break;
            }
            walkRow[c] = i;
            walkEnd[c] = OnWalk;
            chain.push_back(static_cast<std::uint16_t>(c));
            const std::uint16_t next = table[std::size_t{c} * count + i];
            if (next == i) {
                result = c;
                break;
            }
            if (next == NoRoute) break;
            c = next;
        }
        for (std::uint16_t cell : chain) walkEnd[cell] = result;
        return result;
    };

    // The editor's walk: one cell at a time, never more steps than there are cells.
    auto walkOnce = [&](std::uint32_t i, std::uint16_t k) -> std::uint32_t {
        std::uint32_t c = k;
        for (std::uint32_t steps = 0; steps < count; ++steps) {
            const std::uint16_t next = table[std::size_t{c} * count + i];
            if (next == i) return c;
            if (next == NoRoute) return WalkFailed;
            c = next;
        }
        return WalkFailed;
    };

    // The cells reachable from the row's cell: a search for any other finds nothing, and there
    // are as many such pairs as cells apart in a mesh of many pieces. Found once per row.
    std::vector<std::uint32_t> reachedInRow(count, count);
    std::vector<std::uint16_t> frontier;
    bool rowReached = false;
    auto reach = [&](std::uint32_t i) {
        frontier.assign(1, static_cast<std::uint16_t>(i));
        reachedInRow[i] = i;
        while (!frontier.empty()) {
            const std::uint16_t c = frontier.back();
            frontier.pop_back();
            for (std::uint16_t e : mesh.cells[c].neighbours) {
                if (reachedInRow[e] == i) continue;
                reachedInRow[e] = i;
                frontier.push_back(e);
            }
        }
    };

    for (std::uint32_t i = 0; i < count; ++i) {
        qlog::Printf("%u/%u Routes finished.\n", i, count);
        rowReached = false;
        const std::size_t row = std::size_t{i} * count;
        for (std::uint32_t k = 0; k < count; ++k) {
            if (k == i) {
                table[row + k] = static_cast<std::uint16_t>(i);
                continue;
            }
            if (table[row + k] != NoRoute) continue;  // a by-product of an earlier search
            // The way back along a route already known: neighbours are symmetric, so the cell
            // before i on the walk from k is the first step from i to k.
            if (k < i && table[std::size_t{k} * count + i] != NoRoute) {
                const auto from = static_cast<std::uint16_t>(k);
                const std::uint32_t last = Search::SharedWalks ? walkToward(i, from) : walkOnce(i, from);
                if (last != WalkFailed) {
                    table[row + k] = static_cast<std::uint16_t>(last);
                    continue;
                }
            }
            if constexpr (Search::SkipsUnreachable) {
                if (!rowReached) {
                    reach(i);
                    rowReached = true;
                }
                if (reachedInRow[k] != i) continue;
            }
            ++stats.searches;
            if (!search.Find(mesh, parents, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(k)))
                continue;
            // Back from k to i; the walk never takes more steps than there are cells.
            route.clear();
            std::uint32_t c = k;
            route.push_back(static_cast<std::uint16_t>(c));
            while (c != i && route.size() <= count) {
                c = parents[c];
                if (c == NoRoute) break;
                route.push_back(static_cast<std::uint16_t>(c));
            }
            if (c != i) continue;
            // route: k, ..., i. Every cell on it learns its next step toward k.
            for (std::size_t j = route.size() - 1; j >= 2; --j)
                table[std::size_t{route[j - 1]} * count + k] = route[j - 2];
            table[row + k] = route[route.size() - 2];
        }
    }

    stats.workBytes = search.WorkBytes() +
                      (walkEnd.capacity() + walkRow.capacity() + reachedInRow.capacity()) * sizeof(std::uint32_t) +
                      frontier.capacity() * sizeof(std::uint16_t) +
                      parents.capacity() * sizeof(std::uint16_t);
    stats.milliseconds = RealNowMs() - startMs;
    qlog::Printf("%.0f miliseconds to build table with %u nodes...\n", stats.milliseconds, count);
    return stats;
}

}  // namespace

float CellDistance(const NavMesh& mesh, std::uint32_t a, std::uint32_t b)
{
    return Length(mesh.cells[a].centre - mesh.cells[b].centre);
}

std::vector<float> BuildDistanceMatrix(const NavMesh& mesh)
{
    const std::uint32_t count = static_cast<std::uint32_t>(mesh.cells.size());
    std::vector<float> distance(std::size_t{count} * count);
    for (std::uint32_t a = 0; a < count; ++a)
        for (std::uint32_t b = 0; b < count; ++b) distance[std::size_t{a} * count + b] = CellDistance(mesh, a, b);
    return distance;
}

bool FindRoute(const NavMesh& mesh, const std::vector<float>& distance, std::vector<std::uint16_t>& parents,
               std::uint16_t from, std::uint16_t to)
{
    struct Record {
        float cost;
        std::uint16_t parent;
        float estimate;
    };
    static std::vector<Record> records;
    const std::size_t count = mesh.cells.size();
    parents.assign(count, NoRoute);
    if (from >= count || to >= count || distance.size() != count * count) return false;
    records.assign(count, Record{Untouched, NoRoute, Untouched});
    auto dist = [&](std::size_t a, std::size_t b) { return distance[a * count + b]; };

    std::uint16_t d = from;
    records[from].cost = Closed;
    records[from].estimate = dist(from, to);
    float g = 0.0f;
    std::uint32_t open = 1;
    if (from == to) return true;
    while (d != to && open > 0) {
        --open;
        for (std::uint16_t e : mesh.cells[d].neighbours) {
            Record& r = records[e];
            if (r.cost < 0.0f) continue;
            const float x = g + dist(d, e);
            if (x < r.cost) {
                r.cost = x;
                r.parent = d;
                r.estimate = dist(d, to);  // from the cell it is reached through, as always
                ++open;
            }
        }
        std::size_t chosen = count;
        float best = 0.0f;
        for (std::size_t c = 0; c < count; ++c) {
            const Record& r = records[c];
            if (r.cost == Closed || r.cost == Untouched) continue;
            const float sum = r.cost + r.estimate;
            if (chosen == count || sum <= best) {
                chosen = c;
                best = sum;
            }
        }
        if (chosen == count) continue;
        parents[chosen] = records[chosen].parent;
        g = records[chosen].cost;
        records[chosen].cost = Closed;
        d = static_cast<std::uint16_t>(chosen);
    }
    return d == to;
}

RouteBuildStats BuildRouteTable(NavMesh& mesh)
{
    HeapSearch search;
    return BuildTable(mesh, search);
}

RouteBuildStats BuildRouteTableByScan(NavMesh& mesh)
{
    ScanSearch search;
    return BuildTable(mesh, search);
}
