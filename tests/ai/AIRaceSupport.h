#pragma once

// The computer drivers' race round Test_Big: the drivers' mesh of the circuit (the shipped one
// when the build made it, else one built here as the AI editor would), and the bookkeeping of a
// race run frame by frame with the game clock stepped by the test.
#include "ai/AIController.h"
#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "ai/RouteTable.h"
#include "app/EventManager.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/Server.h"
#include "world/BinaryLevelFile.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace airace {

namespace fs = std::filesystem;

// A closed curve through the checkpoints, in race order.
inline std::vector<Vector3> CheckpointLoop(const std::vector<Vector3>& checks)
{
    constexpr int kSamples = 24;
    std::vector<Vector3> loop;
    const std::size_t n = checks.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Vector3 &p0 = checks[(k + n - 1) % n], &p1 = checks[k], &p2 = checks[(k + 1) % n],
                      &p3 = checks[(k + 2) % n];
        for (int i = 0; i < kSamples; ++i) {
            const float t = static_cast<float>(i) / kSamples, t2 = t * t, t3 = t2 * t;
            loop.push_back(0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3));
        }
    }
    return loop;
}

inline float DistanceAcross(const std::vector<Vector3>& loop, float x, float z)
{
    float best = INFINITY;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vector3& a = loop[i];
        const Vector3& b = loop[(i + 1) % loop.size()];
        const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
        const float t = len2 > 0.0f ? std::clamp(((x - a.x) * dx + (z - a.z) * dz) / len2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, std::hypot(x - (a.x + t * dx), z - (a.z + t * dz)));
    }
    return best;
}

// The level's cells near the circuit, exported with the editor's parameters and routed: what a
// person in the AI editor makes by discarding the country around the road.
inline bool BuildCircuitMesh(const std::string& levelPath, const std::vector<Vector3>& checks, NavMesh& mesh)
{
    BinaryLevelFile level;
    if (!level.Load(levelPath)) return false;
    // The road alone: it is laid in small triangles, which the editor's area and perimeter minima
    // would drop, so those passes are off.
    std::vector<TriangleGroup> road;
    for (std::size_t g = 0; g < level.Groups().size(); ++g)
        if (g < level.Materials().size() && level.Materials()[g].TextureName() == "LevelRoad.png")
            road.push_back(level.Groups()[g]);
    BuilderParameters parameters = BuilderParameters::EditorDefaults();
    parameters.areaDiscard = false;
    parameters.perimeterDiscard = false;
    NavMeshBuilder builder;
    builder.Construct(level.Vertices(), road, parameters);
    const std::vector<Vector3> loop = CheckpointLoop(checks);
    for (BuilderCell& cell : builder.Cells()) cell.forcedDiscard = DistanceAcross(loop, cell.centre.x, cell.centre.z) > 22.0f;
    if (!builder.Export(mesh, nullptr, true, true, 0.0f, 85.0f)) return false;
    std::printf("[ race ] the drivers' mesh: %zu road cells kept of %zu\n", mesh.cells.size(), builder.Cells().size());
    BuildRouteTable(mesh);
    return mesh.HasRouteTable();
}

// "data/levels/navMesh.mesh" of the data folder: the build's own when it made one, else built.
inline bool InstallNavMesh(const fs::path& dataDir, const std::vector<Vector3>& checks, std::string& how)
{
    const fs::path shipped = fs::path(QOR_RUN_DIR) / "data" / "levels" / "navMesh.mesh";
    const fs::path target = dataDir / "levels" / "navMesh.mesh";
    if (fs::exists(shipped)) {
        fs::copy_file(shipped, target, fs::copy_options::overwrite_existing);
        how = "the shipped mesh";
        return true;
    }
    NavMesh mesh;
    if (!BuildCircuitMesh((dataDir / "levels" / "Test_Big.qor").string(), checks, mesh)) return false;
    how = "a mesh built for the test";
    return mesh.SaveFile(target.string());
}

// One car's race as the test sees it.
struct CarLog {
    Vehicle* car = nullptr;
    Player* player = nullptr;
    std::vector<int> gates;        // the next-gate numbers in the order they came
    std::vector<double> lapTimes;  // ms
    double lapStart = 0.0;
    int laps = 0;
    bool inOrder = true;
    // The longest stretch of game time in which the car got nowhere (ms), and where.
    double longestStall = 0.0;
    Vector3 stallAt;
    Vector3 anchor;
    double anchorTime = 0.0;
    int respawns = 0;
    bool waiting = false;
    double finishedAt = -1.0;
};

// Frames of the hosted race with the clock in the test's hands: the physics step, every player's
// input applied to its car, the cars' updates (where the drivers think), the queued events, the
// standings every 500 ms with the fetching back of fallen cars, and the game clock's timers.
class RaceRunner {
public:
    static constexpr float FrameMs = 16.0f;
    static constexpr float StallDistance = 8.0f;

    RaceRunner(Server& server, RaceLevel& race, std::vector<CarLog>& cars) : m_server(server), m_race(race), m_cars(cars)
    {
        for (CarLog& c : m_cars) {
            c.gates.push_back(c.car->GetNextCheckpoint());
            c.anchor = c.car->ChassisPosition();
        }
    }

    void Frame()
    {
        PhysicsWorld::Instance()->StepFrame(FrameMs);
        for (CarLog& c : m_cars) m_server.ApplyPlayerInput(c.player->inputBits, *c.player);
        for (CarLog& c : m_cars) c.car->UpdateFor(FrameMs);
        EventManager::Instance()->Dispatch();
        m_now += FrameMs;
        while (EventManager::Instance()->FireNextTimer(EventClock::Game, m_now)) {}
        if (m_now >= m_nextStandings) {
            std::vector<Vehicle*> cars;
            for (CarLog& c : m_cars) cars.push_back(c.car);
            m_race.UpdateStandings(cars, nullptr);
            m_nextStandings += 500.0;
        }
        for (CarLog& c : m_cars) Note(c);
    }

    double Now() const { return m_now; }

private:
    void Note(CarLog& c)
    {
        const int next = c.car->GetNextCheckpoint();
        if (next != c.gates.back()) {
            const int count = m_race.GetCheckpointCount();
            if (next != (c.gates.back() + 1) % count && !(next == count && c.gates.back() == count - 1)) c.inOrder = false;
            c.gates.push_back(next);
        }
        if (c.car->GetLapsCompleted() > c.laps) {
            c.laps = c.car->GetLapsCompleted();
            c.lapTimes.push_back(m_now - c.lapStart);
            c.lapStart = m_now;
            if (c.laps >= 2 && c.finishedAt < 0) c.finishedAt = m_now;
        }
        if (c.car->IsRespawnPending() && !c.waiting) ++c.respawns;
        c.waiting = c.car->IsRespawnPending();
        if (c.waiting) {
            // Waiting to be fetched back is not driving.
            c.anchor = c.car->ChassisPosition();
            c.anchorTime = m_now;
            return;
        }
        const Vector3 at = c.car->ChassisPosition();
        if ((at - c.anchor).Length() > StallDistance) {
            c.anchor = at;
            c.anchorTime = m_now;
        } else if (m_now - c.anchorTime > c.longestStall) {
            c.longestStall = m_now - c.anchorTime;
            c.stallAt = at;
        }
    }

    Server& m_server;
    RaceLevel& m_race;
    std::vector<CarLog>& m_cars;
    double m_now = 0.0;
    double m_nextStandings = 500.0;
};

}  // namespace airace
