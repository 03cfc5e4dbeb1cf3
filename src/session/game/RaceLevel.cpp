/*
 * Runs the rules of a race: gates, laps, standings, falls, respawns and the finish. A level file
 * fills the race in Load; afterwards a car entering a gate's sensor sphere reaches CheckpointHit,
 * which advances its next gate, closes laps and records finishers. UpdateStandings turns that
 * progress into sortable keys, puts finishers in front, schedules respawns for dead or fallen cars
 * and decides when the race is over. The event classes at the end are the timed entry points; they
 * look up the race or the car when they fire, and do nothing if it is gone.
 */
#include "session/game/RaceLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/EventManager.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "math/Matrix4.h"
#include "math/MatrixHelpers.h"
#include "math/StableSort.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Mesh.h"
#include "render/Camera.h"
#include "render/GraphicsDevice.h"
#include "session/game/LevelFile.h"
#include "session/game/PlayerManager.h"
#include "sound/SoundManager.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

constexpr const char* kCheckpointEffect = "checkpt";
constexpr const char* kCheckpointSound = "misc/checkhit.wav";
constexpr const char* kNavigationMesh = "navMesh.mesh";
constexpr unsigned kSphereSlices = 10;
constexpr unsigned kSphereStacks = 10;

double GameNow()
{
    const Timer* timer = Timer::Instance();
    return timer ? timer->GameTime() : 0.0;
}

Space* WorldSpace()
{
    PhysicsWorld* world = PhysicsWorld::Instance();
    return world ? world->GetSpace() : nullptr;
}

float Clamp01(float f)
{
    if (!(f > 0.0f)) return 0.0f;  // NaN too
    return f < 1.0f ? f : 1.0f;
}

// The heading of a direction across the ground, unit length; none when it points straight up or
// down or is not finite.
bool Heading(const Vector3& direction, Vector3& heading)
{
    const float length = std::hypot(direction.x, direction.z);
    // On false the output is left untouched, so callers must test the result before using it.
    if (!std::isfinite(length) || length < 1e-6f) return false;
    heading = Vector3{direction.x / length, 0.0f, direction.z / length};
    return true;
}

Matrix4 FacingRotation(const Vector3& direction)
{
    Matrix4 rotation = IdentityMatrix;
    rotation.SetBasis(direction, UnitY);
    return rotation;
}

// The camera that follows this car, if any.
Camera* CameraFollowing(const Vehicle& vehicle)
{
    Camera* camera = Camera::Current();
    // The cast yields the address of the car's CameraTarget base, so the comparison is made
    // between pointers of the same type.
    return camera && camera->GetTarget() == static_cast<const CameraTarget*>(&vehicle) ? camera : nullptr;
}

}  // namespace

// --- Checkpoint ------------------------------------------------------------------------------

Checkpoint::Checkpoint(const Vector3& centre, int index) : NetObject(TypeCheckpoint) { Create(centre, index); }

Checkpoint::~Checkpoint()
{
    m_geom.reset();
    m_index = 0;
}

// The sphere becomes the gate's own only after each step has succeeded; on an early return the
// local pointer destroys it. Index and centre are stored first, so they are set even when the gate
// ends up without a sensor.
bool Checkpoint::Create(const Vector3& centre, int index)
{
    m_index = index;
    m_centre = centre;
    Space* space = WorldSpace();
    if (!space) {
        qlog::Printf("ERROR: {Checkpoint::Create} No physics world for checkpoint %d\n", index);
        return false;
    }
    auto sphere = std::make_unique<SphereGeom>();
    if (!sphere->Create(space, Radius)) return false;
    sphere->SetData(GeomSensor, this);
    sphere->SetCollisionBits(CatCheckpoint, MaskCheckpoint);
    if (!sphere->SetPosition(centre)) {
        qlog::Printf("ERROR: {Checkpoint::Create} Checkpoint %d cannot stand at (%g, %g, %g)\n", index, centre.x,
                     centre.y, centre.z);
        return false;
    }
    m_geom = std::move(sphere);
    return true;
}

void Checkpoint::Touch(NetObject* other, const Vector3&, const Vector3&)
{
    RaceLevel* race = RaceLevel::Instance();
    if (!race || !other || other->GetType() != TypeVehicle) return;
    auto* vehicle = dynamic_cast<Vehicle*>(other);
    if (!vehicle) return;
    // Tested before CheckpointHit, which moves the car on to the next gate; afterwards the
    // comparison would fail and no sound would play. A gate touched out of turn is silent.
    if (vehicle->GetNextCheckpoint() == m_index) {
        if (SoundManager* sound = SoundManager::Instance())
            sound->PlaySound(kCheckpointSound, &vehicle->GetPosition(), nullptr, sound->GetEffectsVolume(), false,
                             false, nullptr, nullptr);
    }
    race->CheckpointHit(*vehicle, m_index);
}

void Checkpoint::Draw() {}

// --- RaceLevel -------------------------------------------------------------------------------

GateSphere::GateSphere()
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    if (platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr)
        m_sphere = platform::gfx::Mesh::CreateSphere(device, Checkpoint::Radius, kSphereSlices, kSphereStacks);
    if (!m_effect.Load(kCheckpointEffect)) qlog::Write("Failed to load checkpoint shader 'checkpt'.\n");
}

GateSphere::~GateSphere()
{
    m_sphere.reset();
    m_effect.Release();
}

int GateSphere::Draw(Checkpoint& checkpoint)
{
    platform::gfx::Effect* effect = m_effect.Get();
    // Without the effect the gate falls back on its own Draw, which is empty, and success is
    // reported.
    if (!effect) {
        checkpoint.Draw();
        return 0;
    }
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    if (!device || !m_sphere) return 0;
    // One sphere mesh serves for any gate; the world transform moves it to the gate's centre.
    device->SetTransform(platform::gfx::TransformType::World, MatrixTranslation(checkpoint.GetCentre()));
    unsigned passes = 0;
    const platform::Result begun = effect->Begin(&passes, 0);
    // A failed Begin is returned at once, because End belongs only to a Begin that succeeded.
    if (platform::Failed(begun)) return begun;
    for (unsigned p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        m_sphere->DrawSubset(0);
        effect->EndPass();
    }
    return effect->End();
}

RaceLevel::RaceLevel() = default;

RaceLevel::~RaceLevel()
{
    UnloadLevel();
    m_standings.clear();
    m_finishers.clear();
}

bool RaceLevel::Load(std::string_view name)
{
    const LevelFile file(name);
    if (!file.ApplyTo(*this)) {
        qlog::Printf("ERROR: {RaceLevel::Load} The race \"%.*s\" cannot be run.\n", static_cast<int>(name.size()),
                     name.data());
        // Whatever the file set up before it failed goes: no half-made race is left to drive.
        UnloadLevel();
        // A race that could not be loaded counts as over, so code that asks IsRaceOver does not
        // wait for finishers.
        m_raceOver = true;
        return false;
    }
    m_raceOver = false;
    return true;
}

void RaceLevel::UnloadLevel()
{
    m_checkpoints.clear();
    m_levelMesh.Destroy();
    // The collision geometry built from the navigation mesh is destroyed before the mesh is
    // emptied.
    m_navGeom.Destroy();
    m_navMesh.Clear();
}

void RaceLevel::AddCheckpoint(const Vector3& centre, int index)
{
    m_checkpoints.push_back(std::make_unique<Checkpoint>(centre, index));
}

bool RaceLevel::LoadLevel(const std::string& map)
{
    LevelManager* levels = LevelManager::Instance();
    if (!levels) {
        qlog::Printf("ERROR: {RaceLevel::LoadLevel} No level manager to load \"%s\"\n", map.c_str());
        return false;
    }
    // A failed load returns before the collision mesh is touched, so the previous one stays in
    // place.
    if (!levels->Load(map)) return false;

    m_levelMesh.Destroy();
    Space* space = WorldSpace();
    if (!space)
        qlog::Printf("ERROR: {RaceLevel::LoadLevel} No physics world: the level \"%s\" has no collision mesh\n",
                     map.c_str());
    else if (!m_levelMesh.BuildFromLevel(space, levels->GetFile()))
        qlog::Printf("ERROR: {RaceLevel::LoadLevel} The level \"%s\" has no collision mesh\n", map.c_str());
    // Only a missing level manager or a level that fails to load gives false; a missing collision
    // mesh is logged and the level still counts as loaded.
    return true;
}

void RaceLevel::LoadNavigationMesh()
{
    // Geometry from an earlier mesh goes first, so a failed load leaves none standing.
    m_navGeom.Destroy();
    if (!m_navMesh.Load(kNavigationMesh)) {
        qlog::Printf("WARNING: {RaceLevel::LoadNavigationMesh} No navigation mesh \"%s\" for the drivers\n",
                     kNavigationMesh);
        return;
    }
    if (Space* space = WorldSpace()) m_navGeom.BuildFromNavMesh(space, m_navMesh);
}

const Checkpoint* RaceLevel::GetCheckpoint(int index) const
{
    return index >= 0 && index < GetCheckpointCount() ? m_checkpoints[static_cast<std::size_t>(index)].get() : nullptr;
}

Vector3 RaceLevel::GetCheckpointPosition(int index) const
{
    const int count = GetCheckpointCount();
    if (count == 0) return ZeroVector;
    // Wraps around the circuit so that callers can pass next - 1 and next unchecked: with 5 gates,
    // -1 gives gate 4 and 5 gives gate 0.
    if (index < 0) index = count - 1;
    else if (index >= count) index = 0;
    return m_checkpoints[static_cast<std::size_t>(index)]->GetCentre();
}

void RaceLevel::CheckpointHit(Vehicle& vehicle, int index) { CheckpointHit(vehicle, index, GameNow()); }

void RaceLevel::CheckpointHit(Vehicle& vehicle, int index, double nowMs)
{
    // Gates count only in order. A second touch of the same gate is ignored too, since the first
    // one has already moved the car on.
    if (vehicle.GetNextCheckpoint() != index) return;
    const int next = index + 1;
    vehicle.SetNextCheckpoint(next);
    // With 4 gates, hitting gate 3 makes next 4, which closes the lap; gates 0 to 2 return here.
    if (next < GetCheckpointCount()) return;

    const float now = static_cast<float>(nowMs);
    const float lap = now - vehicle.GetLapStartTime();
    vehicle.SetLapStartTime(now);
    // Zero stands for no lap yet, so the first lap is always taken. A lap begun at 10000 and
    // closed at 42000 is 32000, and replaces a slower best.
    if (vehicle.GetBestLapTime() == 0.0f || vehicle.GetBestLapTime() > lap) vehicle.SetBestLapTime(lap);
    vehicle.SetNextCheckpoint(0);
    vehicle.SetLapsCompleted(vehicle.GetLapsCompleted() + 1);
    // Lap count and best lap go on changing after the finish; the finish time is set once, below.
    if (vehicle.GetLapsCompleted() < LapsToRun()) return;

    // A car past the line stays finished: it is counted once.
    for (const FinishEntry& f : m_finishers)
        if (f.vehicle == &vehicle) return;
    const float finish = now - m_raceStartTime;
    vehicle.SetFinishTime(finish);
    m_finishers.push_back({&vehicle, finish});
}

// Packs progress into one number so that a plain comparison ranks laps first, then gates, then
// distance. With 1 of 3 laps done, gate 2 of 4 next, gates 100 apart and the car 50 from the next,
// the parts are 42, 63 and 12287 (0.75 of 16383), giving 0x2A3F2FFF.
std::uint32_t RaceLevel::ProgressKey(int lapsCompleted, int laps, int nextCheckpoint, int checkpointCount,
                                     const Vector3& position, const Vector3& previous, const Vector3& next)
{
    const float lapFraction = Clamp01(static_cast<float>(lapsCompleted) / static_cast<float>(laps > 0 ? laps : 1));
    const float checkFraction =
        checkpointCount > 0 ? Clamp01(static_cast<float>(nextCheckpoint) / static_cast<float>(checkpointCount)) : 0.0f;
    // Squared lengths avoid the square roots but make the distance part non-linear: halfway along
    // the segment already gives 0.75, not 0.5. The order of cars between the same two gates is
    // unaffected.
    const float segment = LengthSquared(next - previous);
    // A car further from the next gate than the last one is has made no way yet; one gate (or two
    // in the same place) gives no way to measure.
    const float distanceFraction = segment > 0.0f ? Clamp01((segment - LengthSquared(position - next)) / segment) : 0.0f;
    // The scales of 127 and 16383 keep each part inside its own bits, so a full distance part
    // cannot spill into the gate part; the largest key is 0x7F7F3FFF.
    const auto lapPart = static_cast<std::uint32_t>(static_cast<int>(lapFraction * 127.0f) & 0xFF);
    const auto checkPart = static_cast<std::uint32_t>(static_cast<int>(checkFraction * 127.0f) & 0xFF);
    const auto distancePart = static_cast<std::uint32_t>(static_cast<int>(distanceFraction * 16383.0f) & 0xFFFF);
    return (lapPart << 24) + (checkPart << 16) + distancePart;
}

std::uint32_t RaceLevel::ProgressKey(const Vehicle& vehicle) const
{
    const int next = vehicle.GetNextCheckpoint();
    // For next gate 0 the previous index is -1, which wraps to the last gate, so the stretch
    // across the line is measured like the others.
    return ProgressKey(vehicle.GetLapsCompleted(), LapsToRun(), next, GetCheckpointCount(), vehicle.ChassisPosition(),
                       GetCheckpointPosition(next - 1), GetCheckpointPosition(next));
}

std::vector<Vehicle*> RaceLevel::PlayerVehicles()
{
    std::vector<Vehicle*> cars;
    if (const PlayerManager* players = PlayerManager::Instance())
        for (const auto& [id, player] : players->GetPlayers())
            if (auto* car = dynamic_cast<Vehicle*>(player->GetEntity())) cars.push_back(car);
    return cars;
}

void RaceLevel::UpdateStandings()
{
    const PlayerManager* players = PlayerManager::Instance();
    const auto* local = players ? dynamic_cast<const Vehicle*>(players->GetLocalVehicle()) : nullptr;
    UpdateStandings(PlayerVehicles(), local);
}

void RaceLevel::UpdateStandings(const std::vector<Vehicle*>& cars, const Vehicle* local)
{
    auto finished = [this](const Vehicle* car) {
        return std::any_of(m_finishers.begin(), m_finishers.end(), [car](const FinishEntry& f) { return f.vehicle == car; });
    };
    m_standings.clear();
    // Finished cars are left out here, because their lap and gate figures keep changing and no
    // longer decide their place.
    for (Vehicle* car : cars)
        if (!finished(car)) m_standings.push_back({car, ProgressKey(*car)});
    StableSort(m_standings, [](const StandingsEntry& a, const StandingsEntry& b) { return a.key > b.key; });
    std::uint32_t k = 0;
    // Goes from the last finisher to the first and inserts each at the front, so the winner ends
    // up on top. Of three finishers the third gets the base key, the second base + 1 and the first
    // base + 2; distinct keys mean finishers never tie.
    for (auto it = m_finishers.rbegin(); it != m_finishers.rend(); ++it, ++k)
        m_standings.insert(m_standings.begin(), {it->vehicle, FinisherKeyBase + k});

    for (Vehicle* car : cars) {
        // A waiting car is passed over, otherwise each update until the respawn would schedule
        // another one and throw off more wheels.
        if (car->IsRespawnPending()) continue;
        // Two things bring a car down: being dead, or its chassis dropping below the falling
        // threshold while alive.
        if (car->IsAlive() && !(car->ChassisPosition().y < m_fallingThreshold)) continue;
        car->SetAlive(false);
        car->SetRespawnPending(true);
        // The remainder gives 0 to 4.
        car->GetCar().DetachWheels(static_cast<std::size_t>(std::rand() % 5));
        const Camera* current = Camera::Current();
        if (EventManager* events = EventManager::Instance()) {
            TimerSpec timing;
            timing.due = GameNow() + RespawnDelayMs;
            timing.interval = 0.0;
            timing.repeat = 1;
            // The event carries the entity id, not the pointer, because the car may be gone when
            // it fires. The camera mode is read before the switch to Orbit below; -1 means there
            // was no camera and no mode to restore.
            events->Schedule(std::make_unique<RespawnEvent>(car->GetId(), current ? current->GetMode() : -1), timing,
                             EventClock::Game);
        }
        if (Camera* camera = CameraFollowing(*car)) camera->SetMode(Camera::Orbit);
    }

    // The race ends with enough finishers, or as soon as the local car has a finish time, however
    // many are still driving. The flag is only ever raised here; Load lowers it.
    if (static_cast<int>(m_finishers.size()) >= m_finishersNeeded || (local && local->GetFinishTime() != 0.0f))
        m_raceOver = true;
}

// Equal keys share a place and the places they use up are skipped: keys 9, 7, 7, 5 give places 1,
// 2, 2, 4. The list must already be sorted by key. An empty list gives 1, and a car that is not in
// the list gets the place of the last entry.
int RaceLevel::PlaceIn(const std::vector<StandingsEntry>& standings, const Vehicle* vehicle)
{
    int place = 1;
    int ties = 0;
    for (std::size_t i = 0; i < standings.size(); ++i) {
        if (i > 0) {
            if (standings[i].key == standings[i - 1].key) {
                ++ties;
            } else {
                place += 1 + ties;
                ties = 0;
            }
        }
        if (standings[i].vehicle == vehicle) break;
    }
    return place;
}

Vector3 RaceLevel::StartHeading() const
{
    Vector3 heading;
    return Heading(m_startDirection, heading) ? heading : UnitZ;
}

void RaceLevel::PlaceVehiclesAtStart() { PlaceVehiclesAtStart(PlayerVehicles()); }

void RaceLevel::PlaceVehiclesAtStart(const std::vector<Vehicle*>& cars)
{
    // A start direction with no heading (none given, or straight up) still gives the grid a
    // facing and a side step.
    const Vector3 heading = StartHeading();
    // A sideways step at right angles to the heading: heading (0, 0, 1) gives (1, 0, 0) times the
    // grid step.
    const Vector3 step = Vector3{heading.z, 0.0f, -heading.x} * GridStep;
    Vector3 facing;
    // Uses the start direction itself when it has a heading, so its slope is kept; the flat
    // heading only stands in for an unusable one.
    const Matrix4 rotation = FacingRotation(Heading(m_startDirection, facing) ? m_startDirection : heading);
    Vector3 offset = step;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        Vector3 position;
        // Even cars go to one side and odd ones to the other. The offset grows after each even
        // car, so four cars stand at +1, -2, +2 and -3 steps, and none on the start position
        // itself.
        if (i % 2 == 0) {
            position = m_startPosition + offset;
            offset += step;
        } else {
            position = m_startPosition - offset;
        }
        cars[i]->Teleport(position, rotation);
    }
}

void RaceLevel::RespawnVehicle(Vehicle& vehicle, int savedCameraMode)
{
    vehicle.Respawn();
    vehicle.LoseLife();
    // From here UpdateStandings watches the car again and can schedule another respawn.
    vehicle.SetRespawnPending(false);

    const int next = vehicle.GetNextCheckpoint();
    Vector3 position;
    Vector3 direction;
    // A car that has passed no gate goes back to the start; any other returns to its last gate.
    // Next gate 0 with a lap done means the last gate of the circuit, through the wrap for -1.
    if ((next != 0 || vehicle.GetLapsCompleted() != 0) && GetCheckpointCount() > 0) {
        position = GetCheckpointPosition(next - 1) + Vector3{0.0f, RespawnLift, 0.0f};
        direction = GetCheckpointPosition(next) - position;
    } else {
        position = m_startPosition + Vector3{0.0f, RespawnLift, 0.0f};
        direction = m_startDirection;
    }
    // One gate, or a next gate straight above: face along the start instead.
    Vector3 heading;
    // With a single gate both positions coincide, so the direction is only the lift pointing down
    // and has no heading.
    if (!Heading(direction, heading)) direction = StartHeading();
    vehicle.Teleport(position, FacingRotation(direction));
    vehicle.GetCar().ReattachWheels();
    // The saved mode is restored only if the camera still follows this car, so watching another
    // one is not disturbed.
    if (Camera* camera = CameraFollowing(vehicle); camera && savedCameraMode >= 0) camera->SetMode(savedCameraMode);
}

int RaceLevel::DrawCheckpoint(int index)
{
    const int count = GetCheckpointCount();
    // An index outside the list returns the number of gates; a valid one returns the result of
    // drawing, which is 0 when there was nothing to draw with.
    if (index < 0 || index >= count) return count;
    return m_gate.Draw(*m_checkpoints[static_cast<std::size_t>(index)]);
}

// --- events ----------------------------------------------------------------------------------

void StartGridEvent::HandleEvent()
{
    if (RaceLevel* race = RaceLevel::Instance()) race->PlaceVehiclesAtStart();
}

void ChaseCameraEvent::HandleEvent()
{
    const PlayerManager* players = PlayerManager::Instance();
    auto* car = players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
    // The local car is looked up when the event fires, so it may be created after the event was
    // scheduled.
    if (car && m_camera) m_camera->SetupChase(car, Camera::kRaceChase);
}

void UpdateStandingsEvent::HandleEvent()
{
    if (RaceLevel* race = RaceLevel::Instance()) race->UpdateStandings();
}

void RespawnEvent::HandleEvent()
{
    RaceLevel* race = RaceLevel::Instance();
    EntityManager* entities = EntityManager::Instance();
    // An id that no longer names a vehicle gives null, and the respawn is dropped.
    auto* car = entities ? dynamic_cast<Vehicle*>(entities->GetEntity(m_entityId)) : nullptr;
    if (race && car) race->RespawnVehicle(*car, m_cameraMode);
}
