// navmeshgen: makes the navigation mesh the computer drivers race on, "data/levels/navMesh.mesh",
// the way a person in the AI editor would: Test_Big's triangles constructed with the editor's
// untouched parameters, every cell off the circuit flagged for forced discard, links drawn along
// the road (see DrawStrides), then the export (tilt 0 to 85 degrees) and the route table.
//
// The circuit is what a car can drive from checkpoint to checkpoint: the cells under the
// checkpoints of every race on the level and every cell joined to them through neighbours, kept
// within a corridor round the checkpoint loop so that nothing far away can join in. Everything
// else goes, so the route table stays a few thousand cells square instead of the whole country's.
//
// A mesh the editor saved into the run directory is never replaced: the generator keeps a copy of
// what it last wrote beside its build output and writes the run directory's file only when that
// file is missing or still holds exactly that copy.
#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "ai/RouteTable.h"
#include "session/game/LevelFile.h"
#include "world/BinaryLevelFile.h"

#include "MeshInstall.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The level the editor builds its mesh over.
constexpr const char* kLevel = "Test_Big";
// How far from the checkpoint curve, across the ground, a kept cell's centre may lie: the road,
// the start apron's width, and the slack of a curve through sparse checkpoints.
constexpr float kCorridorHalfWidth = 45.0f;
// How far below a checkpoint its cell may lie: a car's cell ray reaches this far down.
constexpr float kCheckpointReach = 40.0f;
constexpr int kSamplesPerLeg = 24;
// A few thousand cells at most: the route table holds the square of the count in 16-bit entries
// (32 MB at this many) and takes the longer to build the more cells a search can wander over.
constexpr std::size_t kMaxCells = 4000;
// The drivers steer for the centre of the next cell on the route. The road is one quad across, so
// the next cell that shares an edge lies half a quad (2 units) ahead and a third of the road to
// one side: far too close to steer by. So the mesh carries links, as the editor's link key draws
// them, from every cell to each cell between these many steps ahead and behind along the road
// (two cells to every 4 units): a route then strides along them, and the next cell on it lies
// 20 to 40 units down the road, on a straight and round a bend alike. Every stride of the range
// is there, so a route never needs a short step to come out at its goal.
constexpr int kNearestStride = 10;
constexpr int kFarthestStride = 20;
// A car touches a gate's sphere (radius 20) up to this many steps before the gate's cell.
constexpr int kGateReach = 16;
constexpr float kMinTilt = 0.0f;
constexpr float kMaxTilt = 85.0f;

Vector3 CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

// A closed loop of points through the checkpoints, in race order.
std::vector<Vector3> CheckpointLoop(const std::vector<Vector3>& checks)
{
    const std::size_t n = checks.size();
    std::vector<Vector3> loop;
    for (std::size_t k = 0; k < n; ++k) {
        for (int i = 0; i < kSamplesPerLeg; ++i) {
            const float t = static_cast<float>(i) / kSamplesPerLeg;
            loop.push_back(CatmullRom(checks[(k + n - 1) % n], checks[k], checks[(k + 1) % n], checks[(k + 2) % n], t));
        }
    }
    return loop;
}

// Horizontal distance from (x, z) to the closed polyline.
float DistanceToLoop(const std::vector<Vector3>& loop, float x, float z)
{
    float best = INFINITY;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vector3& a = loop[i];
        const Vector3& b = loop[(i + 1) % loop.size()];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float len2 = dx * dx + dz * dz;
        float t = len2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        best = std::min(best, std::hypot(x - (a.x + t * dx), z - (a.z + t * dz)));
    }
    return best;
}

// The height of the cell's plane straight under or over (x, z), when the point lies within the
// cell seen from above.
bool HeightInCell(const BuilderCell& cell, float x, float z, float& height)
{
    if (cell.vertices.size() != 3 || std::fabs(cell.normal.y) < 1e-4f) return false;
    const Vector3& a = cell.vertices[0]->position;
    const Vector3& b = cell.vertices[1]->position;
    const Vector3& c = cell.vertices[2]->position;
    const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (std::fabs(d) < 1e-12f) return false;
    const float u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
    const float v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
    if (u < 0.0f || v < 0.0f || u + v > 1.0f) return false;
    height = u * a.y + v * b.y + (1.0f - u - v) * c.y;
    return true;
}

// The first cell a ray straight down from the point meets within reach, or null.
BuilderCell* CellUnder(NavMeshBuilder& builder, const Vector3& point)
{
    BuilderCell* best = nullptr;
    float bestHeight = -INFINITY;
    for (BuilderCell& cell : builder.Cells()) {
        float h = 0.0f;
        if (HeightInCell(cell, point.x, point.z, h) && h <= point.y && h >= point.y - kCheckpointReach &&
            h > bestHeight) {
            best = &cell;
            bestHeight = h;
        }
    }
    return best;
}

struct Race {
    std::string path;
    std::vector<Vector3> checkpoints;
    // The cell under each checkpoint, once found.
    std::vector<BuilderCell*> cells;
};

// The races run on the level, from their files; files of other levels are passed over.
bool ReadRaces(const std::vector<std::string>& paths, std::vector<Race>& races)
{
    for (const std::string& path : paths) {
        LevelFile race;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        const bool read = file && race.ReadLvl(file);
        if (file) std::fclose(file);
        if (!read) {
            std::fprintf(stderr, "navmeshgen: cannot read the race file %s\n", path.c_str());
            return false;
        }
        if (race.Map() != kLevel) continue;
        if (race.Checkpoints().size() < 2) {
            std::fprintf(stderr, "navmeshgen: %s gives no checkpoint loop\n", path.c_str());
            return false;
        }
        races.push_back({path, race.Checkpoints(), {}});
    }
    if (races.empty()) std::fprintf(stderr, "navmeshgen: no race runs on %s\n", kLevel);
    return !races.empty();
}

// Flags for forced discard every cell that a car cannot reach from the checkpoints without
// leaving the corridor. False when a checkpoint has no cell under it.
bool KeepTheCircuit(NavMeshBuilder& builder, std::vector<Race>& races)
{
    std::vector<std::vector<Vector3>> loops;
    for (const Race& race : races) loops.push_back(CheckpointLoop(race.checkpoints));
    std::unordered_set<const BuilderCell*> inCorridor;
    for (const BuilderCell& cell : builder.Cells()) {
        for (const std::vector<Vector3>& loop : loops) {
            if (DistanceToLoop(loop, cell.centre.x, cell.centre.z) <= kCorridorHalfWidth) {
                inCorridor.insert(&cell);
                break;
            }
        }
    }

    std::unordered_set<const BuilderCell*> kept;
    std::deque<BuilderCell*> open;
    bool ok = true;
    for (Race& race : races) {
        for (std::size_t k = 0; k < race.checkpoints.size(); ++k) {
            const Vector3& p = race.checkpoints[k];
            BuilderCell* cell = CellUnder(builder, p);
            race.cells.push_back(cell);
            if (!cell || !inCorridor.count(cell)) {
                std::fprintf(stderr, "navmeshgen: %s: no cell under checkpoint %zu (%g, %g, %g)\n",
                             race.path.c_str(), k, p.x, p.y, p.z);
                ok = false;
                continue;
            }
            if (kept.insert(cell).second) open.push_back(cell);
        }
    }
    while (!open.empty()) {
        BuilderCell* cell = open.front();
        open.pop_front();
        for (BuilderCell* next : cell->neighbours) {
            if (inCorridor.count(next) && kept.insert(next).second) open.push_back(next);
        }
    }
    for (BuilderCell& cell : builder.Cells()) cell.forcedDiscard = !kept.count(&cell);
    return ok;
}

// The cells within the given number of steps of a cell, across shared edges between kept cells,
// with the number of steps to each.
std::vector<std::pair<BuilderCell*, int>> CellsWithin(BuilderCell* from, int steps)
{
    std::vector<std::pair<BuilderCell*, int>> found{{from, 0}};
    std::unordered_set<const BuilderCell*> seen{from};
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto [cell, depth] = found[i];
        if (depth == steps) continue;
        for (BuilderCell* next : cell->neighbours)
            if (!next->forcedDiscard && seen.insert(next).second) found.emplace_back(next, depth + 1);
    }
    return found;
}

// The strides along the road, drawn as hand links between kept cells; the cell under each
// checkpoint is linked to every cell up to the farthest stride, so a car close to its gate still
// heads for the gate's own cell. Returns the number of links drawn.
std::size_t DrawStrides(NavMeshBuilder& builder, const std::vector<Race>& races)
{
    std::unordered_set<const BuilderCell*> gates;
    for (const Race& race : races) gates.insert(race.cells.begin(), race.cells.end());
    std::size_t links = 0;
    for (BuilderCell& cell : builder.Cells()) {
        if (cell.forcedDiscard) continue;
        const bool gate = gates.count(&cell) > 0;
        for (const auto& [other, steps] : CellsWithin(&cell, kFarthestStride)) {
            if (steps < (gate ? 2 : kNearestStride)) continue;
            const std::size_t before = cell.manualLinks.size();
            cell.AddLink(other, BuilderCell::ManualList);
            links += cell.manualLinks.size() - before;
        }
    }
    return links;
}

// Every checkpoint's cell exported, and all of them joined through neighbours: checked before the
// route table is built, so a race that leaves the road fails at once.
bool OneCircuit(const NavMesh& mesh, const std::vector<Race>& races)
{
    std::vector<std::int16_t> wanted;
    for (const Race& race : races) {
        for (std::size_t k = 0; k < race.cells.size(); ++k) {
            if (race.cells[k]->exportIndex < 0) {
                std::fprintf(stderr, "navmeshgen: %s: the cell under checkpoint %zu is not exported\n",
                             race.path.c_str(), k);
                return false;
            }
            wanted.push_back(race.cells[k]->exportIndex);
        }
    }
    std::vector<bool> reached(mesh.cells.size(), false);
    std::vector<std::uint16_t> open{static_cast<std::uint16_t>(wanted.front())};
    reached[open.front()] = true;
    while (!open.empty()) {
        const std::uint16_t c = open.back();
        open.pop_back();
        for (std::uint16_t e : mesh.cells[c].neighbours) {
            if (!reached[e]) {
                reached[e] = true;
                open.push_back(e);
            }
        }
    }
    for (std::int16_t cell : wanted) {
        if (!reached[static_cast<std::size_t>(cell)]) {
            std::fprintf(stderr, "navmeshgen: the checkpoints' cells do not join up into one circuit\n");
            return false;
        }
    }
    return true;
}

// Every checkpoint's cell kept, with a route on to the next checkpoint's.
bool RoutesRoundEveryRace(const NavMesh& mesh, const std::vector<Race>& races)
{
    bool ok = true;
    for (const Race& race : races) {
        const std::size_t n = race.cells.size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::int16_t from = race.cells[k]->exportIndex;
            const std::int16_t to = race.cells[(k + 1) % n]->exportIndex;
            if (from < 0 || to < 0 || mesh.NextCell(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)) ==
                                          NavMesh::NoRoute) {
                std::fprintf(stderr, "navmeshgen: %s: no route from checkpoint %zu to the next\n", race.path.c_str(),
                             k);
                ok = false;
            }
        }
    }
    return ok;
}

// Where each cell lies round the circuit: its step count from cell 0 along cells that share an
// edge (the exported mesh is one ring of them). Empty when the cells are not one simple ring.
std::vector<int> RingPlaces(const NavMesh& mesh)
{
    const std::size_t n = mesh.cells.size();
    std::vector<std::vector<std::uint16_t>> edges(n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::uint16_t b : mesh.cells[a].neighbours) {
            int shared = 0;
            for (std::uint16_t v : mesh.cells[a].vertices)
                shared += std::count(mesh.cells[b].vertices.begin(), mesh.cells[b].vertices.end(), v) > 0;
            if (shared >= 2) edges[a].push_back(b);
        }
        if (edges[a].size() != 2) return {};
    }
    std::vector<int> place(n, -1);
    std::size_t previous = n, cell = 0;
    for (int k = 0; k < static_cast<int>(n); ++k) {
        if (place[cell] >= 0) return {};
        place[cell] = k;
        const std::size_t next = edges[cell][0] != previous ? edges[cell][0] : edges[cell][1];
        previous = cell;
        cell = next;
    }
    return cell == 0 ? place : std::vector<int>{};
}

// How far down the road the drivers look: for every cell between two gates of a race, the steps
// from it to the next cell of its route to the gate ahead. The table's rule of reading a route
// backwards from an earlier search leaves a few cells whose next cell is the one just behind.
void ReportStrides(const NavMesh& mesh, const std::vector<Race>& races)
{
    const std::vector<int> place = RingPlaces(mesh);
    if (place.empty()) {
        std::printf("navmeshgen: the cells are not one ring\n");
        return;
    }
    const int n = static_cast<int>(place.size());
    std::vector<std::uint16_t> byPlace(place.size());
    for (std::size_t c = 0; c < place.size(); ++c) byPlace[static_cast<std::size_t>(place[c])] = static_cast<std::uint16_t>(c);
    for (const Race& race : races) {
        const std::size_t gates = race.cells.size();
        // Which way round the ring the race runs.
        const int first = place[static_cast<std::size_t>(race.cells[0]->exportIndex)];
        const int second = place[static_cast<std::size_t>(race.cells[1]->exportIndex)];
        const int way = ((second - first + n) % n) < n / 2 ? 1 : -1;
        int backwards = 0, shortSteps = 0, cells = 0;
        for (std::size_t k = 0; k < gates; ++k) {
            const int from = place[static_cast<std::size_t>(race.cells[k]->exportIndex)];
            const auto goal = static_cast<std::uint16_t>(race.cells[(k + 1) % gates]->exportIndex);
            const int to = place[goal];
            const int length = ((to - from) * way + n) % n;
            // A car takes its gate as it touches the gate's sphere, before it reaches the gate's
            // cell: from there on it heads for the next gate.
            for (int s = -kGateReach; s < length; ++s) {
                const std::uint16_t c = byPlace[static_cast<std::size_t>(((from + s * way) % n + n) % n)];
                const std::uint16_t next = mesh.NextCell(c, goal);
                if (next == NavMesh::NoRoute) continue;
                int ahead = ((place[next] - place[c]) * way + n) % n;
                if (ahead > n / 2) ahead -= n;
                ++cells;
                if (ahead <= 0) ++backwards;
                else if (ahead < kNearestStride && next != goal) ++shortSteps;
            }
        }
        std::printf("navmeshgen: %s: of %d cells before a gate, %d head a cell back, %d less than a stride on\n",
                    std::filesystem::path(race.path).filename().c_str(), cells, backwards, shortSteps);
    }
}

// The build's log goes to a file beside the generator's copy: the route table writes a line per
// cell, which has no place among the build's messages.
class LogToFile {
public:
    explicit LogToFile(const std::string& path) : m_file(path), m_old(std::cout.rdbuf())
    {
        if (m_file) std::cout.rdbuf(m_file.rdbuf());
    }
    ~LogToFile() { std::cout.rdbuf(m_old); }
    LogToFile(const LogToFile&) = delete;
    LogToFile& operator=(const LogToFile&) = delete;

private:
    std::ofstream m_file;
    std::streambuf* m_old;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: navmeshgen <data-dir> <own-copy> <race-file>...\n");
        return 2;
    }
    const std::string dataDir = argv[1];
    const std::string ownPath = argv[2];
    const std::vector<std::string> raceFiles(argv + 3, argv + argc);
    const auto started = std::chrono::steady_clock::now();

    std::vector<Race> races;
    if (!ReadRaces(raceFiles, races)) return 1;
    const std::string levelPath = dataDir + "/levels/" + kLevel + ".qor";
    BinaryLevelFile level;
    if (!level.Load(levelPath)) {
        std::fprintf(stderr, "navmeshgen: cannot load %s\n", levelPath.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ownPath).parent_path(), ec);

    NavMesh mesh;
    NavMeshBuilder builder;
    RouteBuildStats stats;
    std::size_t levelCells = 0;
    std::size_t links = 0;
    double routeSeconds = 0.0;
    {
        LogToFile log(ownPath + ".log");
        builder.Construct(level, BuilderParameters::EditorDefaults());
        levelCells = builder.Cells().size();
        if (!KeepTheCircuit(builder, races)) return 1;
        links = DrawStrides(builder, races);
        if (!builder.Export(mesh, nullptr, true, true, kMinTilt, kMaxTilt)) {
            std::fprintf(stderr, "navmeshgen: the export was refused\n");
            return 1;
        }
        if (mesh.cells.size() > kMaxCells) {
            std::fprintf(stderr, "navmeshgen: %zu cells kept, more than the %zu a route table is built for\n",
                         mesh.cells.size(), kMaxCells);
            return 1;
        }
        if (!OneCircuit(mesh, races)) return 1;
        const auto routesStarted = std::chrono::steady_clock::now();
        stats = BuildRouteTable(mesh);
        routeSeconds = SecondsSince(routesStarted);
    }
    if (!mesh.HasRouteTable()) {
        std::fprintf(stderr, "navmeshgen: no route table for %zu cells\n", mesh.cells.size());
        return 1;
    }
    if (!RoutesRoundEveryRace(mesh, races)) return 1;
    ReportStrides(mesh, races);
    const navmeshgen::Bytes bytes = mesh.FileBytes();
    const std::string runPath = dataDir + "/levels/navMesh.mesh";
    const navmeshgen::Install installed =
        navmeshgen::InstallMesh(bytes, runPath, ownPath, [&](const std::string& path) { return mesh.SaveFile(path); });
    if (installed == navmeshgen::Install::Failed) {
        std::fprintf(stderr, "navmeshgen: cannot write the navigation mesh\n");
        return 1;
    }
    if (installed == navmeshgen::Install::KeptEditors)
        std::printf("navmeshgen: %s was saved by the editor; left as it is\n", runPath.c_str());

    std::printf("navmeshgen: %s: %zu of %zu cells kept, %zu links drawn, %zu vertices, %zu bytes; routes %.2f s, "
                "all %.2f s\n",
                kLevel, mesh.cells.size(), levelCells, links, mesh.vertices.size(), bytes.size(), routeSeconds,
                SecondsSince(started));
    return 0;
}
