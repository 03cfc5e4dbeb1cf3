// navmeshgen: makes the navigation mesh the computer drivers race on, "data/levels/navMesh.mesh",
// the way a person in the AI editor would: the race level's triangles constructed with the
// editor's untouched parameters, the cells far from the circuit flagged for forced discard, then
// the export (tilt 0 to 85 degrees) and the route table.
//
// The circuit is the race file's checkpoint loop: the cells whose centres lie within a corridor
// around a smooth curve through the checkpoints are kept, so the route table stays a few thousand
// cells square instead of the whole country's.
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
#include <filesystem>
#include <string>
#include <vector>

namespace {

// How far from the checkpoint curve, across the ground, a cell's centre may lie: the road, its
// verges and room for a car that ran wide, and the slack of a curve through sparse checkpoints.
constexpr float kCorridorHalfWidth = 22.0f;
constexpr int kSamplesPerLeg = 24;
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: navmeshgen <data-dir> <race-file> <own-copy>\n");
        return 2;
    }
    const std::string dataDir = argv[1];
    const std::string raceFile = argv[2];
    const std::string ownPath = argv[3];
    const auto started = std::chrono::steady_clock::now();

    LevelFile race;
    std::FILE* file = std::fopen(raceFile.c_str(), "rb");
    const bool raceRead = file && race.ReadLvl(file);
    if (file) std::fclose(file);
    if (!raceRead || race.Checkpoints().size() < 2 || race.Map().empty()) {
        std::fprintf(stderr, "navmeshgen: %s gives no level and checkpoint loop\n", raceFile.c_str());
        return 1;
    }
    const std::string levelPath = dataDir + "/levels/" + race.Map() + ".qor";
    BinaryLevelFile level;
    if (!level.Load(levelPath)) {
        std::fprintf(stderr, "navmeshgen: cannot load %s\n", levelPath.c_str());
        return 1;
    }

    NavMeshBuilder builder;
    builder.Construct(level, BuilderParameters::EditorDefaults());
    const std::vector<Vector3> loop = CheckpointLoop(race.Checkpoints());
    for (BuilderCell& cell : builder.Cells())
        cell.forcedDiscard = DistanceToLoop(loop, cell.centre.x, cell.centre.z) > kCorridorHalfWidth;

    NavMesh mesh;
    if (!builder.Export(mesh, nullptr, true, true, kMinTilt, kMaxTilt)) {
        std::fprintf(stderr, "navmeshgen: the export was refused\n");
        return 1;
    }
    std::printf("navmeshgen: %s: %zu of %zu cells kept; building the route table\n", race.Map().c_str(),
                mesh.cells.size(), builder.Cells().size());
    std::fflush(stdout);
    const RouteBuildStats stats = BuildRouteTable(mesh);
    if (!mesh.HasRouteTable()) {
        std::fprintf(stderr, "navmeshgen: no route table for %zu cells\n", mesh.cells.size());
        return 1;
    }
    const navmeshgen::Bytes bytes = mesh.FileBytes();
    const std::string runPath = dataDir + "/levels/navMesh.mesh";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ownPath).parent_path(), ec);
    const navmeshgen::Install installed =
        navmeshgen::InstallMesh(bytes, runPath, ownPath, [&](const std::string& path) { return mesh.SaveFile(path); });
    if (installed == navmeshgen::Install::Failed) {
        std::fprintf(stderr, "navmeshgen: cannot write the navigation mesh\n");
        return 1;
    }
    if (installed == navmeshgen::Install::KeptEditors)
        std::printf("navmeshgen: %s was saved by the editor; left as it is\n", runPath.c_str());

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("navmeshgen: %s: %zu of %zu cells kept, %zu vertices, %zu bytes; routes %.2f s, all %.2f s\n",
                race.Map().c_str(), mesh.cells.size(), builder.Cells().size(), mesh.vertices.size(), bytes.size(),
                stats.milliseconds / 1000.0, seconds);
    return 0;
}
