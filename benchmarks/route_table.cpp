// How long the route table takes to build, and what it holds in memory, for strips, fields, rings
// and fields cut into patches of 500 to 4000 cells: the heap search the editor uses, and the scan
// search it replaced (the same table byte for byte) on the smaller meshes. The table itself is count x count 16-bit entries;
// "work" is what the build needs beside it (the scan's distance matrix, the heap's records).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <vector>

#include "ai/NavMesh.h"
#include "ai/RouteTable.h"

namespace {

// The build logs a line per cell; the benchmark's own report keeps standard output.
class QuietLog {
public:
    QuietLog() : m_old(std::cout.rdbuf(&m_null)) {}
    ~QuietLog() { std::cout.rdbuf(m_old); }

private:
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    } m_null;
    std::streambuf* m_old;
};

NavCell Cell(Vector3 centre)
{
    NavCell cell;
    cell.normal = {0, 1, 0};
    cell.centre = centre;
    return cell;
}

// A road one triangle wide: each cell joins the one before and after.
NavMesh Strip(std::uint32_t count)
{
    NavMesh mesh;
    for (std::uint32_t i = 0; i < count; ++i) {
        mesh.cells.push_back(Cell({0.5f * float(i), 0.0f, (i % 2) ? 0.66f : 0.33f}));
        if (i > 0) mesh.cells[i].neighbours.push_back(static_cast<std::uint16_t>(i - 1));
        if (i + 1 < count) mesh.cells[i].neighbours.push_back(static_cast<std::uint16_t>(i + 1));
    }
    return mesh;
}

// A field of width x depth squares, each cut in two triangles that join each other and the
// triangles across their outer edges: count cells, the field as near square as count allows.
NavMesh Field(std::uint32_t count)
{
    const std::uint32_t squares = count / 2;
    std::uint32_t width = static_cast<std::uint32_t>(std::sqrt(double(squares)));
    while (squares % width != 0) --width;
    const std::uint32_t depth = squares / width;
    const auto index = [width](std::uint32_t x, std::uint32_t z, std::uint32_t half) {
        return static_cast<std::uint16_t>((z * width + x) * 2 + half);
    };
    NavMesh mesh;
    mesh.cells.resize(std::size_t{squares} * 2);
    for (std::uint32_t z = 0; z < depth; ++z) {
        for (std::uint32_t x = 0; x < width; ++x) {
            NavCell& a = mesh.cells[index(x, z, 0)];
            NavCell& b = mesh.cells[index(x, z, 1)];
            a = Cell({float(x) + 0.66f, 0.0f, float(z) + 0.33f});
            b = Cell({float(x) + 0.33f, 0.0f, float(z) + 0.66f});
            a.neighbours.push_back(index(x, z, 1));
            b.neighbours.push_back(index(x, z, 0));
            if (z > 0) a.neighbours.push_back(index(x, z - 1, 1));
            if (x + 1 < width) a.neighbours.push_back(index(x + 1, z, 1));
            if (z + 1 < depth) b.neighbours.push_back(index(x, z + 1, 0));
            if (x > 0) b.neighbours.push_back(index(x - 1, z, 0));
        }
    }
    return mesh;
}

// The shipped road's shape: one triangle wide and closed round a circuit of count x 2 units.
NavMesh Ring(std::uint32_t count)
{
    NavMesh mesh;
    const float radius = float(count) / 3.14159265f;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / float(count);
        const float r = radius + ((i % 2) ? 4.0f : -4.0f);
        mesh.cells.push_back(Cell({r * std::cos(a), 0.0f, r * std::sin(a)}));
        mesh.cells[i].neighbours.push_back(static_cast<std::uint16_t>((i + count - 1) % count));
        mesh.cells[i].neighbours.push_back(static_cast<std::uint16_t>((i + 1) % count));
    }
    return mesh;
}

// Many small patches that join nothing else, as the grass beside a road does: most pairs have
// no route at all.
NavMesh Patches(std::uint32_t count)
{
    NavMesh mesh = Field(count);
    const std::uint32_t patch = 8;
    for (std::uint32_t i = 0; i < mesh.cells.size(); ++i) {
        std::vector<std::uint16_t>& around = mesh.cells[i].neighbours;
        around.erase(std::remove_if(around.begin(), around.end(), [&](std::uint16_t e) { return e / patch != i / patch; }),
                     around.end());
    }
    return mesh;
}

template <NavMesh (*Make)(std::uint32_t), RouteBuildStats (*Build)(NavMesh&)>
void RouteTable(benchmark::State& state)
{
    const NavMesh source = Make(static_cast<std::uint32_t>(state.range(0)));
    RouteBuildStats stats;
    std::size_t tableBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NavMesh mesh = source;
        state.ResumeTiming();
        {
            QuietLog quiet;
            stats = Build(mesh);
        }
        tableBytes = mesh.routes.size() * sizeof(std::uint16_t);
        benchmark::DoNotOptimize(mesh.routes.data());
    }
    state.counters["cells"] = double(source.cells.size());
    state.counters["searches"] = double(stats.searches);
    state.counters["table_MB"] = double(tableBytes) / (1024.0 * 1024.0);
    state.counters["work_MB"] = double(stats.workBytes) / (1024.0 * 1024.0);
}

void HeapStrip(benchmark::State& state) { RouteTable<Strip, BuildRouteTable>(state); }
void HeapField(benchmark::State& state) { RouteTable<Field, BuildRouteTable>(state); }
void HeapRing(benchmark::State& state) { RouteTable<Ring, BuildRouteTable>(state); }
void HeapPatches(benchmark::State& state) { RouteTable<Patches, BuildRouteTable>(state); }
void ScanStrip(benchmark::State& state) { RouteTable<Strip, BuildRouteTableByScan>(state); }
void ScanField(benchmark::State& state) { RouteTable<Field, BuildRouteTableByScan>(state); }

BENCHMARK(HeapStrip)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(HeapField)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(HeapRing)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(HeapPatches)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
// The scan grows with the cube of the cells and more: the smaller meshes show it.
BENCHMARK(ScanStrip)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScanField)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
