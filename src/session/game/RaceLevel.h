#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/NavMesh.h"
#include "ai/NavTriMeshGeom.h"
#include "app/Event.h"
#include "app/Singleton.h"
#include "math/Vector3.h"
#include "render/EffectHandle.h"
#include "session/game/ColorCycle.h"
#include "session/game/RaceSetup.h"
#include "world/LevelTriMeshGeom.h"
#include "world/NetObject.h"
#include "world/SphereGeom.h"

namespace platform::gfx {
class Mesh;
}
class Camera;
class Vehicle;

// One gate of the race: a trigger sphere that counts a car passing it when it is the car's next
// gate. It is no entity and never travels: every process that runs a race makes its own.
class Checkpoint : public NetObject {
public:
    static constexpr float Radius = 20.0f;

    Checkpoint() : NetObject(TypeCheckpoint) {}
    Checkpoint(const Vector3& centre, int index);
    ~Checkpoint() override;

    // The trigger sphere at the centre, meeting chassis and wheels only. False (logged) without
    // a physics world or where the sphere cannot be placed.
    bool Create(const Vector3& centre, int index);

    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;
    // The gate's own model, which no race gives it: nothing is drawn then.
    void Draw();

    int GetIndex() const { return m_index; }
    const Vector3& GetCentre() const { return m_centre; }
    SphereGeom* GetGeom() const { return m_geom.get(); }

private:
    std::unique_ptr<SphereGeom> m_geom;
    Vector3 m_centre;
    int m_index = 0;
};

struct StandingsEntry {
    Vehicle* vehicle = nullptr;
    std::uint32_t key = 0;
};

struct FinishEntry {
    Vehicle* vehicle = nullptr;
    float time = 0.0f;  // ms since the race start
};

// How a gate is seen: the "checkpt" effect over a sphere of the gate's radius, at its centre.
// Without the effect the gate's own drawing (none) is used.
class GateSphere {
public:
    GateSphere();
    ~GateSphere();
    GateSphere(const GateSphere&) = delete;
    GateSphere& operator=(const GateSphere&) = delete;
    // 0, or the effect's failure.
    int Draw(Checkpoint& checkpoint);

private:
    std::unique_ptr<platform::gfx::Mesh> m_sphere;
    EffectHandle m_effect;
};

// The running race: the level as a collision mesh, the navigation mesh of the computer drivers,
// the gates in race order, the laps, the grid, the clear colours, the standings and the
// finishers. It exists only while a race runs, so its presence tells everyone that one does.
class RaceLevel : public Singleton<RaceLevel>, public RaceSetup {
public:
    static constexpr float DefaultFallingThreshold = -500.0f;
    static constexpr std::uint32_t FinisherKeyBase = 0x70000000u;
    static constexpr double RespawnDelayMs = 5000.0;
    static constexpr float GridStep = 10.0f;
    static constexpr float RespawnLift = 2.0f;

    RaceLevel();
    ~RaceLevel() override;

    // Reads "data/levels/<name>.lvl" and sets the race up from it. False, with the reason logged,
    // when the race cannot be run (no file, no checkpoints, no level): the race is then over
    // before it starts and its state goes back to the menus.
    bool Load(std::string_view name);
    void UnloadLevel();

    // RaceSetup.
    void AddCheckpoint(const Vector3& centre, int index) override;
    void SetLaps(int laps) override { m_laps = laps; }
    void SetGoal(int goal) override { m_goal = goal; }
    void SetStartPosition(const Vector3& position) override { m_startPosition = position; }
    void SetStartDirection(const Vector3& direction) override { m_startDirection = direction; }
    void SetFallingThreshold(float height) override { m_fallingThreshold = height; }
    bool LoadLevel(const std::string& map) override;
    void LoadNavigationMesh() override;
    ColorCycle& Colors() override { return m_colors; }

    // A negative index gives the last gate, one at or past the count the first; (0, 0, 0) when
    // the race has none.
    Vector3 GetCheckpointPosition(int index) const;
    int GetCheckpointCount() const { return static_cast<int>(m_checkpoints.size()); }
    const Checkpoint* GetCheckpoint(int index) const;
    Checkpoint* GetCheckpoint(int index)
    {
        return const_cast<Checkpoint*>(static_cast<const RaceLevel*>(this)->GetCheckpoint(index));
    }

    // The car touched gate index: counted when it is the car's next one; laps and the finish
    // follow from it. The game clock's time, or the time given.
    void CheckpointHit(Vehicle& vehicle, int index);
    void CheckpointHit(Vehicle& vehicle, int index, double nowMs);

    // How far along the race an unfinished car is: laps, then gates, then the way from the last
    // gate to the next. A higher key is further ahead.
    std::uint32_t ProgressKey(const Vehicle& vehicle) const;
    static std::uint32_t ProgressKey(int lapsCompleted, int laps, int nextCheckpoint, int checkpointCount,
                                     const Vector3& position, const Vector3& previous, const Vector3& next);

    // Ranks the players' cars (finishers first, in finishing order), fetches back fallen and
    // wrecked ones and decides whether the race is over. The second form takes the cars in
    // registry order and the local player's car.
    void UpdateStandings();
    void UpdateStandings(const std::vector<Vehicle*>& cars, const Vehicle* local);
    // 1-based; equal keys share a place.
    int GetPlace(const Vehicle* vehicle) const { return PlaceIn(m_standings, vehicle); }
    static int PlaceIn(const std::vector<StandingsEntry>& standings, const Vehicle* vehicle);

    // The cars abreast across the start direction at +1, -2, +2, -3 ... steps.
    void PlaceVehiclesAtStart();
    void PlaceVehiclesAtStart(const std::vector<Vehicle*>& cars);
    // A fetched-back car: full health, a life less, on its last gate facing the next (or on the
    // start), its wheels back on; the camera that follows it gets back its mode (-1: leave it).
    void RespawnVehicle(Vehicle& vehicle, int savedCameraMode);

    // Draws gate index through "checkpt"; returns the effect's end result, or the count when
    // there is no such gate.
    int DrawCheckpoint(int index);

    // The players' cars in registry order (players without a car left out).
    static std::vector<Vehicle*> PlayerVehicles();

    Geom* GetLevelMesh() { return m_levelMesh.GetId() ? &m_levelMesh : nullptr; }
    NavTriMeshGeom& GetNavigationGeom() { return m_navGeom; }
    NavMesh& GetNavMesh() { return m_navMesh; }
    int GetLaps() const { return m_laps; }
    int GetGoal() const { return m_goal; }
    const Vector3& GetStartPosition() const { return m_startPosition; }
    const Vector3& GetStartDirection() const { return m_startDirection; }
    float GetFallingThreshold() const { return m_fallingThreshold; }
    int GetFinishersNeeded() const { return m_finishersNeeded; }
    void SetFinishersNeeded(int count) { m_finishersNeeded = count; }
    float GetRaceStartTime() const { return m_raceStartTime; }
    void SetRaceStartTime(float ms) { m_raceStartTime = ms; }
    bool IsRaceOver() const { return m_raceOver; }
    void SetRaceOver(bool over) { m_raceOver = over; }
    bool IsRaceStarted() const { return m_raceStarted; }
    void SetRaceStarted(bool started) { m_raceStarted = started; }
    const std::vector<StandingsEntry>& GetStandings() const { return m_standings; }
    const std::vector<FinishEntry>& GetFinishers() const { return m_finishers; }

private:
    // The laps a race runs: a file without LAPS (or with 0) ends with the first lap.
    int LapsToRun() const { return m_laps > 0 ? m_laps : 1; }
    // The start direction as a heading across the ground (+z when it has none).
    Vector3 StartHeading() const;

    GateSphere m_gate;
    LevelTriMeshGeom m_levelMesh;
    NavTriMeshGeom m_navGeom;
    NavMesh m_navMesh;
    ColorCycle m_colors;
    std::vector<std::unique_ptr<Checkpoint>> m_checkpoints;
    int m_laps = 0;
    int m_finishersNeeded = 1;
    float m_raceStartTime = 0.0f;
    int m_goal = 0;
    Vector3 m_startPosition;
    Vector3 m_startDirection;
    std::vector<StandingsEntry> m_standings;
    std::vector<FinishEntry> m_finishers;
    bool m_raceOver = true;
    bool m_raceStarted = false;
    float m_fallingThreshold = DefaultFallingThreshold;
};

// Puts the cars on the grid.
class StartGridEvent : public Event {
public:
    void HandleEvent() override;
};

// The camera follows the local player's car in the race chase.
class ChaseCameraEvent : public Event {
public:
    explicit ChaseCameraEvent(Camera* camera) : m_camera(camera) {}
    void HandleEvent() override;

private:
    Camera* m_camera;
};

// Every 500 ms of game time while the race HUD runs.
class UpdateStandingsEvent : public Event {
public:
    static constexpr int Tag = 4;
    UpdateStandingsEvent() : Event(Tag) {}
    void HandleEvent() override;
};

// A fallen or wrecked car fetched back to the track.
class RespawnEvent : public Event {
public:
    RespawnEvent(std::int32_t entityId, int cameraMode) : m_entityId(entityId), m_cameraMode(cameraMode) {}
    void HandleEvent() override;
    std::int32_t GetEntityId() const { return m_entityId; }

private:
    std::int32_t m_entityId;
    int m_cameraMode;
};
