#pragma once

#include "ai/AIBlock.h"
#include "ai/AICar.h"
#include "ai/AIControls.h"
#include "ai/CellSensor.h"
#include "ai/VisionSensor.h"
#include "world/RayGeom.h"
#include "world/Vehicle.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BEntity;
class NavMesh;
class Player;

// A computer driver. Each host frame it senses the world through the vision box and two cell rays
// fixed to its car, thinks with its targeting and path graphs, and sends what it decided as the
// input bits, aim and weapon slot of its car's player, which the server applies as it applies a
// remote player's: the AI drives, aims and fires through exactly the code human players use.
//
// Weapons: the AI chooses a slot and holds "Fire Primary" while it has a target; both reach the
// car through its player's controls and the car's weapon slot and aim. What firing does is the
// weapons' business.
class AIController : public VehicleController {
public:
    static constexpr float VisionX = 80.0f;
    static constexpr float VisionY = 48.0f;
    static constexpr float VisionZ = 200.0f;
    static constexpr float VisionAhead = 100.0f;
    static constexpr float CellRayLift = 2.0f;

    // The input bits the AI sets.
    static constexpr std::uint32_t BitAccelerate = 1;
    static constexpr std::uint32_t BitReverse = 2;
    static constexpr std::uint32_t BitTurnLeft = 4;
    static constexpr std::uint32_t BitTurnRight = 8;
    static constexpr std::uint32_t BitBrake = 16;
    static constexpr std::uint32_t BitFire = 32;

    struct Contact {
        std::int32_t otherId = -1;
        Vector3 position;
        Vector3 normal;
    };

    AIController();
    ~AIController() override;
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    // Drives this vehicle: the graphs, the sight ray and the sensors (in the physics world, when
    // there is one). True.
    bool Init(Vehicle& vehicle);
    // The same for any car; owner is the entity the sensors ignore and ride on (may be null).
    bool Init(std::unique_ptr<AICar> car, const BEntity* owner);

    // VehicleController.
    void Update(Vehicle& vehicle, float frameMs) override;
    void OnContact(Vehicle& vehicle, std::int32_t otherId, const Vector3& position, const Vector3& normal) override;

    // One frame: idle through a race's countdown; else sense, think, and send to the car's player.
    void Think(float frameMs);
    // Places the vision box (and asks for it to be on for the next step) and the two cell rays.
    void Sense();

    // What the blocks use.
    AICar* GetCar() const { return m_car.get(); }
    AIControls& Controls() { return m_controls; }
    const AIControls& Controls() const { return m_controls; }
    std::vector<std::int32_t>& VisionIds();
    VisionSensor* GetVision() const { return m_vision.get(); }
    CellSensor& GroundSensor() { return m_ground; }
    CellSensor& GoalSensor() { return m_goal; }
    RayGeom& SightRay() { return m_sight; }
    const std::vector<Contact>& Contacts() const { return m_contacts; }
    AIGraph& Graph(int i) { return m_graphs[static_cast<std::size_t>(i & 1)]; }
    // The game clock: the frame's milliseconds and the time.
    float FrameMs() const { return m_frameMs; }
    double GameTimeMs() const;
    // rand() unless a test gives its own draw.
    int Random() const;
    void SetRandom(std::function<int()> random) { m_random = std::move(random); }

    // The navigation mesh the routes come from: the race's, else the one the deathmatch gives
    // through SetMatchNavMesh; null for none.
    static const NavMesh* NavigationMesh();
    static void SetMatchNavMesh(std::function<const NavMesh*()> source);
    // The cell that a cell ray's hit triangle lies in (-1 for none).
    static std::int32_t CellOfTriangle(std::int32_t triangle);
    // The next checkpoint of the car while a race runs.
    bool NextCheckpoint(Vector3& position) const;
    // The entity with that id unless it is on its way out; null otherwise.
    static BEntity* LiveEntity(std::int32_t id);
    Player* FindPlayer() const;

private:
    void AttachSensors();
    void SendToPlayer();

    std::unique_ptr<AICar> m_car;
    const BEntity* m_owner = nullptr;
    // Shared so the events that switch it on and off can tell when it has gone.
    std::shared_ptr<VisionSensor> m_vision;
    CellSensor m_ground;
    CellSensor m_goal;
    RayGeom m_sight;
    std::vector<Contact> m_contacts;
    AIControls m_controls;
    std::array<AIGraph, 2> m_graphs;
    std::vector<std::int32_t> m_noIds;
    std::function<int()> m_random;
    float m_frameMs = 0.0f;
    double m_ownClock = 0.0;
};
