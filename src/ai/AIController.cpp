#include "ai/AIController.h"

#include "ai/NavMesh.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "math/Matrix4.h"
#include "session/game/Player.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "world/BEntity.h"
#include "world/CollisionCategory.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <cmath>
#include <cstdlib>

// The car seen through the vehicle.

std::int32_t VehicleAICar::GetId() const { return m_vehicle.GetId(); }
Vector3 VehicleAICar::GetPosition() const { return m_vehicle.GetPosition(); }
Vector3 VehicleAICar::GetDirection() const { return m_vehicle.GetDirection(); }
Vector3 VehicleAICar::GetUp() const { return m_vehicle.GetUp(); }
Vector3 VehicleAICar::GetVelocity() const { return m_vehicle.GetVelocity(); }
Vector3 VehicleAICar::FiringPosition() const { return m_vehicle.FiringPosition(); }
Vector3 VehicleAICar::AimDirection() const { return m_vehicle.AimDirection(); }
void VehicleAICar::SetAimDirection(const Vector3& aim) { m_vehicle.SetAimDirection(aim); }
void VehicleAICar::SetCurrentWeapon(int slot) { m_vehicle.SetCurrentWeapon(slot); }
int VehicleAICar::GetNextCheckpoint() const { return m_vehicle.GetNextCheckpoint(); }
float VehicleAICar::GetFinishTime() const { return m_vehicle.GetFinishTime(); }

namespace {

std::function<const NavMesh*()>& MatchNavMesh()
{
    static std::function<const NavMesh*()> source;
    return source;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

AIController::AIController() : m_vision(std::make_shared<VisionSensor>()) {}

AIController::~AIController() = default;

bool AIController::Init(Vehicle& vehicle) { return Init(std::make_unique<VehicleAICar>(vehicle), &vehicle); }

bool AIController::Init(std::unique_ptr<AICar> car, const BEntity* owner)
{
    m_car = std::move(car);
    m_owner = owner;
    m_graphs[0].Build(AILayout::Targeting);
    m_graphs[1].Build(AILayout::Path);
    if (m_sight.Create(nullptr)) m_sight.SetCollisionBits(CatCellRay, MaskCellRay);
    AttachSensors();
    return true;
}

void AIController::AttachSensors()
{
    // The box rides on the car but never sees it; the rays need the world's space.
    m_vision->Attach(m_owner, VisionX, VisionY, VisionZ);
    m_ground.Attach(m_owner);
    m_goal.Attach(m_owner);
}

void AIController::Update(Vehicle&, float frameMs) { Think(frameMs); }

void AIController::OnContact(Vehicle&, std::int32_t otherId, const Vector3& position, const Vector3& normal)
{
    m_contacts.push_back(Contact{otherId, position, normal});
}

std::vector<std::int32_t>& AIController::VisionIds() { return m_vision ? m_vision->Ids() : m_noIds; }

double AIController::GameTimeMs() const
{
    if (const Timer* timer = Timer::Instance()) return timer->GameTime();
    return m_ownClock;
}

int AIController::Random() const { return m_random ? m_random() : std::rand(); }

void AIController::SetMatchNavMesh(std::function<const NavMesh*()> source) { MatchNavMesh() = std::move(source); }

const NavMesh* AIController::NavigationMesh()
{
    if (RaceLevel* race = RaceLevel::Instance()) return &race->GetNavMesh();
    return MatchNavMesh() ? MatchNavMesh()() : nullptr;
}

std::int32_t AIController::CellOfTriangle(std::int32_t triangle)
{
    if (triangle < 0) return -1;
    // The race's collision copy of the mesh knows which cell a triangle of a larger cell is in.
    if (RaceLevel* race = RaceLevel::Instance()) {
        const NavTriMeshGeom& geom = race->GetNavigationGeom();
        if (geom.TriangleCount() > 0) return geom.GetCell(triangle);
    }
    return triangle;
}

bool AIController::NextCheckpoint(Vector3& position) const
{
    const RaceLevel* race = RaceLevel::Instance();
    if (!race || !m_car || race->GetCheckpointCount() == 0) return false;
    position = race->GetCheckpointPosition(m_car->GetNextCheckpoint());
    return true;
}

BEntity* AIController::LiveEntity(std::int32_t id)
{
    const EntityManager* entities = EntityManager::Instance();
    BEntity* entity = entities ? entities->GetEntity(id) : nullptr;
    return entity && !entity->IsRemovalPending() ? entity : nullptr;
}

Player* AIController::FindPlayer() const
{
    const PlayerManager* players = PlayerManager::Instance();
    return players && m_car ? players->FindByEntity(m_car->GetId()) : nullptr;
}

void AIController::Think(float frameMs)
{
    m_frameMs = std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    m_ownClock += m_frameMs;
    const RaceLevel* race = RaceLevel::Instance();
    if (!m_car || (race && !race->IsRaceStarted())) {
        // Nobody reads what the car touched while it waits; it must not pile up.
        m_contacts.clear();
        return;
    }
    Sense();
    m_graphs[0].Run(*this);
    m_graphs[1].Run(*this);
    SendToPlayer();
    // The blocks have read what the box saw. Emptied with or without a player to send to, so a
    // driver that lost its player does not gather ids for ever.
    VisionIds().clear();
    m_contacts.clear();
}

void AIController::SendToPlayer()
{
    Player* player = FindPlayer();
    if (!player) return;
    std::uint32_t bits = 0;
    m_car->SetAimDirection(m_controls.aim);
    m_car->SetCurrentWeapon(m_controls.weaponSlot);
    player->weaponSlot = m_controls.weaponSlot;
    player->aim = m_controls.aim;
    if (m_controls.targetId != 0) bits |= BitFire;
    // A car that has finished keeps aiming and firing but drives no more.
    if (m_car->GetFinishTime() == 0.0f) {
        if (m_controls.turn == -1) bits |= BitTurnRight;
        else if (m_controls.turn == 1) bits |= BitTurnLeft;
        switch (m_controls.driveMode) {
        case AIControls::Accelerate: bits |= BitAccelerate; break;
        case AIControls::Reverse: bits |= BitReverse; break;
        case AIControls::Brake: bits |= BitBrake; break;
        default: break;
        }
    }
    player->inputBits = bits;
}

void AIController::Sense()
{
    if (!m_car) return;
    // Sensors made before there was a world to put them in are made now.
    if ((!m_ground.IsAttached() || !m_goal.IsAttached() || !m_vision->GetBox()) && PhysicsWorld::Instance())
        AttachSensors();
    const Vector3 position = m_car->GetPosition();
    if (!Finite(position)) return;

    // The box looks where the turret looks; it is on for the next step and off again after it.
    const Vector3 aim = m_car->AimDirection();
    Matrix4 basis;
    basis.SetBasis(aim, m_car->GetUp());
    m_vision->Place(position + aim * VisionAhead, basis);
    if (EventManager* events = EventManager::Instance())
        events->Post(std::make_unique<VisionOnEvent>(std::weak_ptr<VisionSensor>(m_vision)));

    m_ground.Aim(position + Vector3{0.0f, CellRayLift, 0.0f}, -m_car->GetUp());

    Vector3 goal;
    bool haveGoal = NextCheckpoint(goal);
    if (!haveGoal && !RaceLevel::Instance()) {
        if (const BEntity* target = LiveEntity(m_controls.targetId)) {
            goal = target->GetPosition();
            haveGoal = true;
        }
    }
    // With nowhere to go the goal ray is taken out rather than left over a stale place.
    if (haveGoal) m_goal.Aim(goal + Vector3{0.0f, CellRayLift, 0.0f}, Vector3{0.0f, -1.0f, 0.0f});
    else m_goal.Park();
}
