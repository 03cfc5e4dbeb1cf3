#pragma once

// The computer drivers' race round Test_Big: the drivers' mesh the build ships, and the
// bookkeeping of a race run frame by frame with the game clock stepped by the test.
#include "ai/AIController.h"
#include "ai/NavMesh.h"
#include "app/EventManager.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/Server.h"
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

// "data/levels/navMesh.mesh" of the data folder: the drivers' mesh of Test_Big the build makes.
inline bool InstallNavMesh(const fs::path& dataDir)
{
    const fs::path shipped = fs::path(QOR_RUN_DIR) / "data" / "levels" / "navMesh.mesh";
    if (!fs::exists(shipped)) return false;
    fs::create_directories(dataDir / "levels");
    fs::copy_file(shipped, dataDir / "levels" / "navMesh.mesh", fs::copy_options::overwrite_existing);
    return true;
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
