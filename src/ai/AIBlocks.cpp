/*
 * The blocks here decide for a computer driver where to aim, what to fire and how to steer. Build
 * fills a graph with blocks in producer-before-consumer order and has each look up its inputs by
 * kind; Run then calls them in that same order, so a block reads values its inputs wrote this
 * frame. Blocks pass ids and cells on through their AIOutput, while the last ones also write the
 * controller's shared AIControls, which AIController::SendToPlayer turns into the player's input
 * bits. DriveToCell depends on the throttle TurnToCell sets, so the order of the two matters.
 */
#include "ai/AIBlocks.h"

#include "ai/AIController.h"
#include "ai/NavMesh.h"
#include "app/Log.h"
#include "session/game/RaceLevel.h"
#include "world/BEntity.h"
#include "world/CollideGeoms.h"
#include "world/Vehicle.h"

#include <cmath>

// The base and the graph.

bool AIBlock::Construct(AIGraph&) { return true; }

// Reached when a block does not override Run; the graph calls it each frame, so the warning
// repeats each frame.
void AIBlock::Run(AIController&) { qlog::Write("Warning! Undefined Run Function for Block\n"); }

bool AIBlock::SetupInputs(AIGraph& graph, int kind)
{
    // In graph order, each placed after every input of a priority as high as its own: a stable
    // sort, highest first, of the few blocks there are.
    m_inputs.clear();
    // Inputs are plain pointers into blocks the graph owns, so they hold only as long as the graph
    // keeps those blocks.
    for (const auto& block : graph.Blocks()) {
        if (block->GetKind() != kind) continue;
        // Priorities 0, 1, 1, 0 in graph order come out as second, third, first, fourth. This is
        // what puts VehicleTarget (1) ahead of ThreatTarget (0).
        auto at = m_inputs.end();
        while (at != m_inputs.begin() && (*(at - 1))->GetPriority() < block->GetPriority()) --at;
        m_inputs.insert(at, block.get());
    }
    if (m_inputs.empty()) {
        qlog::Write("<AIBlock::SetupInputs> No Inputs!\n");
        return false;
    }
    return true;
}

// On failure the log gets two lines: the general one from SetupInputs, then the caller's message.
bool AIBlock::NeedInputs(AIGraph& graph, int kind, const char* message)
{
    if (SetupInputs(graph, kind)) return true;
    qlog::Write(message);
    return false;
}

bool AIGraph::Build(AILayout layout)
{
    m_blocks.clear();
    if (layout == AILayout::Targeting) {
        Add(std::make_unique<VisibleTargets>());
        Add(std::make_unique<VehicleTarget>());
        Add(std::make_unique<ThreatTarget>());
        Add(std::make_unique<SelectedTarget>());
        Add(std::make_unique<SelectWeapon>());
        Add(std::make_unique<AimAtTarget>());
    } else {
        Add(std::make_unique<CurrentCell>());
        Add(std::make_unique<PickPathCell>());
        Add(std::make_unique<SelectedCell>());
        Add(std::make_unique<TurnToCell>());
        Add(std::make_unique<DriveToCell>());
    }
    // Constructing waits until all blocks are added, because each block searches the whole graph
    // for its inputs.
    return ConstructAll();
}

bool AIGraph::ConstructAll()
{
    for (const auto& block : m_blocks)
        if (!block->Construct(*this)) return false;
    return true;
}

void AIGraph::Run(AIController& controller)
{
    for (const auto& block : m_blocks) block->Run(controller);
}

// Goes by graph order and ignores priority, unlike the order within a block's inputs.
AIBlock* AIGraph::Find(int kind) const
{
    for (const auto& block : m_blocks)
        if (block->GetKind() == kind) return block.get();
    return nullptr;
}

namespace {

constexpr const char* kTargetInputs = "<SelectedTarget::Construct> No inputs\n";
constexpr const char* kAimInputs = "<AimAtTarget::Construct> No inputs\n";

// A missing block or one without output reads as -1, which the callers treat as "nothing", so they
// need no null checks of their own.
std::int32_t ValueOf(const AIBlock* block)
{
    const AIOutput* out = block ? block->Output() : nullptr;
    return out ? out->value : -1;
}

// The first input naming a live entity (of that type, unless any is -1).
BEntity* FirstLive(const std::vector<AIBlock*>& inputs, std::int32_t type)
{
    for (const AIBlock* input : inputs) {
        BEntity* entity = AIController::LiveEntity(ValueOf(input));
        if (entity && (type < 0 || entity->GetType() == type)) return entity;
    }
    return nullptr;
}

// A shot that is not a ShotImpact has no known shooter and gives 0.
std::int32_t ShooterOf(const BEntity& shot)
{
    const auto* impact = dynamic_cast<const ShotImpact*>(&shot);
    return impact ? impact->GetShooterId() : 0;
}

}  // namespace

// Targeting.

void VisibleTargets::Run(AIController& controller)
{
    m_output.ids.clear();
    std::vector<std::int32_t>& seen = controller.VisionIds();
    RaceLevel* race = RaceLevel::Instance();
    const AICar* car = controller.GetCar();
    for (auto it = seen.begin(); it != seen.end();) {
        const BEntity* entity = AIController::LiveEntity(*it);
        if (!entity) {
            // Dead ids are dropped from the controller's own list, and erase hands back the next
            // element, so the iterator must not be advanced as well. Ids that are merely hidden
            // stay in that list and are just not output.
            it = seen.erase(it);
            continue;
        }
        if (race && car) {
            const Vector3 from = car->FiringPosition();
            const Vector3 to = entity->GetPosition() + Vector3{0.0f, 4.0f, 0.0f};
            const Vector3 line = to - from;
            const float distance = line.Length();
            // Sight is assumed until the level mesh is hit: with no mesh or an unusable ray the
            // target still counts as seen. Only the level is tested, so other entities never block
            // the view.
            bool clear = true;
            // A target at the muzzle has nothing in between (and no direction to look along).
            Geom* level = race->GetLevelMesh();
            RayGeom& sight = controller.SightRay();
            if (level && sight.GetId() && std::isfinite(distance) && distance > 1e-4f && sight.SetLength(distance) &&
                sight.Set(from, line / distance))
                clear = CollideGeoms(sight, *level) == 0;
            if (clear) m_output.ids.push_back(*it);
        }
        ++it;
    }
}

VehicleTarget::VehicleTarget() : AIOutputBlock(aikind::Target, 1) {}
bool VehicleTarget::Construct(AIGraph& graph) { return NeedInputs(graph, aikind::VisibleTargets, kTargetInputs); }

// Takes the first vehicle in the order of the visible ids, not the nearest. Ids are looked up
// afresh, and -1 is written when no vehicle is found, so last frame's choice does not linger.
void VehicleTarget::Run(AIController&)
{
    for (const AIBlock* input : m_inputs) {
        const AIOutput* seen = input->Output();
        if (!seen) continue;
        for (std::int32_t id : seen->ids) {
            const BEntity* entity = AIController::LiveEntity(id);
            if (entity && entity->GetType() == NetObject::TypeVehicle) {
                m_output.value = id;
                return;
            }
        }
    }
    m_output.value = -1;
}

ThreatTarget::ThreatTarget() : AIOutputBlock(aikind::Target, 0) {}
bool ThreatTarget::Construct(AIGraph& graph) { return NeedInputs(graph, aikind::VisibleTargets, kTargetInputs); }

void ThreatTarget::Run(AIController& controller)
{
    const AICar* car = controller.GetCar();
    const std::int32_t self = car ? car->GetId() : BEntity::NoId;
    for (const AIBlock* input : m_inputs) {
        const AIOutput* seen = input->Output();
        if (!seen) continue;
        for (std::int32_t id : seen->ids) {
            const BEntity* entity = AIController::LiveEntity(id);
            // For car 7, a projectile fired by 7 is passed over and one fired by 9 is taken.
            if (entity && entity->GetType() == NetObject::TypeProjectile && ShooterOf(*entity) != self) {
                m_output.value = id;
                return;
            }
        }
    }
    m_output.value = -1;
}

SelectedTarget::SelectedTarget() : AIOutputBlock(aikind::SelectedTarget, 0) {}
bool SelectedTarget::Construct(AIGraph& graph) { return NeedInputs(graph, aikind::Target, kTargetInputs); }

void SelectedTarget::Run(AIController& controller)
{
    for (const AIBlock* input : m_inputs) {
        const std::int32_t id = ValueOf(input);
        // An empty input writes 0, not -1, because SendToPlayer fires whenever targetId is not 0.
        // The loop then goes on, so with no car in view and shot 12 as the threat, the 0 is
        // replaced by 12.
        if (id < 0) {
            m_output.value = 0;
            controller.Controls().targetId = 0;
            continue;
        }
        if (AIController::LiveEntity(id)) {
            m_output.value = id;
            controller.Controls().targetId = id;
            return;
        }
    }
}

SelectWeapon::SelectWeapon() : AIOutputBlock(aikind::SelectWeapon, 0) {}
bool SelectWeapon::Construct(AIGraph& graph) { return NeedInputs(graph, aikind::SelectedTarget, kAimInputs); }

// Each bound belongs to the farther band: 20 already gives slot 4 or 3. A distance of 35 with a
// draw of 7 (odd) gives slot 3.
std::uint8_t SelectWeapon::Choose(float distance, int random)
{
    const bool even = random % 2 == 0;
    if (distance < 20.0f) return even ? 6 : 5;   // proximity mine, grenade
    if (distance < 40.0f) return even ? 4 : 3;   // homing rocket, mortar
    if (distance < 60.0f) return even ? 1 : 2;   // rocket, stinger
    return even ? 0 : 2;                         // machine gun, stinger
}

void SelectWeapon::Run(AIController& controller)
{
    m_timer += controller.FrameMs();
    if (m_timer < Interval) return;
    // Reset before the target is checked, so a turn that finds no car waits another full interval.
    // Between choices the slot in the controls stays as it was.
    m_timer = 0.0f;
    // Only vehicles count here; a threatening shot being aimed at does not change the weapon.
    const BEntity* target = FirstLive(m_inputs, NetObject::TypeVehicle);
    const AICar* car = controller.GetCar();
    if (!target || !car) return;
    const float distance = (target->GetPosition() - car->FiringPosition()).Length();
    m_output.weapon = Choose(distance, controller.Random());
    controller.Controls().weaponSlot = m_output.weapon;
}

AimAtTarget::AimAtTarget() : AIOutputBlock(aikind::AimAtTarget, 0) {}
bool AimAtTarget::Construct(AIGraph& graph) { return NeedInputs(graph, aikind::SelectedTarget, kAimInputs); }

void AimAtTarget::Run(AIController& controller)
{
    AIControls& controls = controller.Controls();
    const float dt = controller.FrameMs();
    const BEntity* target = FirstLive(m_inputs, -1);
    const AICar* car = controller.GetCar();
    if (target && car) {
        const bool shot = target->GetType() == NetObject::TypeProjectile;
        // Where it will be a moment from now: a shot is fast, so it is led less.
        Vector3 point = target->GetPosition() + target->GetVelocity() * (dt * (shot ? 0.001f : 0.0033333334f));
        if (!shot) point += Vector3{0.0f, 3.0f, 0.0f};
        const Vector3 towards = Normalize(point - car->FiringPosition());
        // A target right at the muzzle gives no direction, so the previous aim is kept.
        if (towards.LengthSquared() > 0.0f) m_output.aim = towards;
        // The gap halves every 200 ms whatever the frame rate: a 200 ms frame moves the aim 0.5 of
        // the way, and two of 100 ms about 0.29 each, which leaves the same half.
        controls.aim = Lerp(controls.aim, m_output.aim, 1.0f - std::pow(0.5f, dt * 0.005f));
        return;
    }
    // Nothing to shoot at: the turret sweeps round, level.
    const double t = controller.GameTimeMs() * 0.002;
    // A unit vector that turns once in about 3142 ms is added to the current aim, pulling it round
    // from where it points instead of jumping. If the two cancel out, the aim falls back to the x
    // axis.
    Vector3 aim = controls.aim;
    aim.x += static_cast<float>(std::cos(t));
    aim.z += static_cast<float>(std::sin(t));
    aim.y = 0.0f;
    const Vector3 level = Normalize(aim);
    controls.aim = level.LengthSquared() > 0.0f ? level : Vector3{1.0f, 0.0f, 0.0f};
}

// Path.

CurrentCell::CurrentCell() : AIOutputBlock(aikind::CurrentCell, 2) { m_output.value = -1; }

// No ground hit gives a negative triangle, which CellOfTriangle passes on as -1.
void CurrentCell::Run(AIController& controller)
{
    m_output.value = AIController::CellOfTriangle(controller.GroundSensor().GetHitTriangle());
}

PickPathCell::PickPathCell() : AIOutputBlock(aikind::PickPathCell, 2) { m_output.value = -1; }
bool PickPathCell::Construct(AIGraph& graph)
{
    return NeedInputs(graph, aikind::CurrentCell, "<PickPathCell::Construct> No inputs\n");
}

void PickPathCell::Run(AIController& controller)
{
    // Cleared first, so each early exit below reads as "no route" to SelectedCell.
    m_output.value = -1;
    const std::int32_t goal = AIController::CellOfTriangle(controller.GoalSensor().GetHitTriangle());
    const NavMesh* mesh = AIController::NavigationMesh();
    if (goal < 0 || !mesh) return;
    for (const AIBlock* input : m_inputs) {
        const std::int32_t cell = ValueOf(input);
        // A car already in the goal's cell needs no next cell; the -1 left in place makes
        // TurnToCell head for the checkpoint itself. The test also keeps negative cells from the
        // unsigned casts below.
        if (cell < 0 || cell == goal) continue;
        // A missing table, or one left from other cells, gives no route: the car then heads
        // for the checkpoint itself.
        const std::uint16_t next = mesh->NextCell(static_cast<std::uint32_t>(cell), static_cast<std::uint32_t>(goal));
        if (next != NavMesh::NoRoute) {
            m_output.value = next;
            return;
        }
    }
}

SelectedCell::SelectedCell() : AIOutputBlock(aikind::SelectedCell, 2) { m_output.value = -1; }
bool SelectedCell::Construct(AIGraph& graph)
{
    return NeedInputs(graph, aikind::PickPathCell, "<SelectedCell::Construct> No inputs\n");
}

// With the single PickPathCell that Build adds, this hands its cell on unchanged; with several,
// the highest priority that has a route would win.
void SelectedCell::Run(AIController&)
{
    m_output.value = -1;
    for (const AIBlock* input : m_inputs) {
        const std::int32_t cell = ValueOf(input);
        if (cell >= 0) {
            m_output.value = cell;
            return;
        }
    }
}

TurnToCell::TurnToCell() : AIOutputBlock(aikind::TurnToCell, 2) {}
bool TurnToCell::Construct(AIGraph& graph)
{
    return NeedInputs(graph, aikind::SelectedCell, "<TurnToCell::Construct> No inputs\n");
}

void TurnToCell::Run(AIController& controller)
{
    const AICar* car = controller.GetCar();
    if (!car) return;
    std::int32_t cell = -1;
    for (const AIBlock* input : m_inputs) {
        if (ValueOf(input) >= 0) {
            cell = ValueOf(input);
            break;
        }
    }
    const NavMesh* mesh = AIController::NavigationMesh();
    Vector3 target;
    bool towardsCell = false;
    // A cell beyond the mesh's list is treated like no cell, and the checkpoint is used.
    if (cell >= 0 && mesh && static_cast<std::size_t>(cell) < mesh->cells.size()) {
        target = mesh->cells[static_cast<std::size_t>(cell)].centre;
        towardsCell = true;
    } else if (!controller.NextCheckpoint(target)) {
        return;  // nowhere to head for
    }

    const Vector3 forward = Normalize(car->GetDirection());
    const Vector3 towards = Normalize(target - car->GetPosition());
    const Vector3 c = Cross(forward, towards);
    AIControls& controls = controller.Controls();
    // The sign of the cross product's y tells the side: SendToPlayer turns -1 into a right turn
    // and 1 into a left turn.
    if (c.y > 0.0f) {
        m_output.value = -1;
    } else if (c.y < 0.0f) {
        m_output.value = 1;
    } else {
        if (!towardsCell) {
            m_output.value = 0;
            controls.turn = 0;
        }
        return;
    }
    controls.turn = m_output.value;
    // Slower the more it has to turn.
    const float across = c.Length();
    // Both vectors are unit length, so across is the sine of the angle between them. Up to 0.2 the
    // speed stays 100; just past it drops to about 67, at 0.5 it is 47.5 and at 1 it is 15.
    controls.throttle = across <= 0.2f ? 100.0f : 100.0f - 65.0f * across - 20.0f;
}

DriveToCell::DriveToCell() : AIOutputBlock(aikind::DriveToCell, 2) { m_output.value = AIControls::Coast; }
bool DriveToCell::Construct(AIGraph& graph)
{
    return NeedInputs(graph, aikind::SelectedCell, "<DriveToCell::Construct> No inputs\n");
}

void DriveToCell::Run(AIController& controller)
{
    const AICar* car = controller.GetCar();
    if (!car) return;
    const float speed = car->GetVelocity().Length();
    // The throttle is a speed to reach, not a pedal position: at 47.5 wanted, a car doing 40
    // accelerates and one doing 50 coasts. Braking and reversing are never chosen here.
    m_output.value = speed < controller.Controls().throttle ? AIControls::Accelerate : AIControls::Coast;
    controller.Controls().driveMode = m_output.value;
}
