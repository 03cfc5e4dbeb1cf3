/*
 * Arms a car with the rows of one constant table and turns a fire request into a projectile handed
 * to the server. A shot passes from WeaponManager::FireAt to BWeapon::Fire, which checks the
 * interval, then through the row's function pointer to FireKind, which takes the round from the
 * manager that started the call. Initialize must come first, because it copies the rows, sets the
 * owner pointer and fills the ammunition. UpdateMuzzle should follow each change of aim or car
 * position, since FireAt uses the stored muzzle position, direction and up as they are.
 */
#include "world/WeaponManager.h"

#include "app/Log.h"
#include "app/Timer.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/EntityManager.h"
#include "world/OdeConvert.h"
#include "world/Projectile.h"
#include "world/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char* RocketFire = "Weapons/rockfire.wav";
constexpr const char* GrenadeFire = "Weapons/grenfire.wav";

// A row's place must equal its id: FireKind picks the row by projectile kind, and Initialize uses
// the same index for the row, its prototype and its ammunition count.
const std::array<WeaponStats, WeaponCount> kWeapons{{
    {0, "turret", 100.0f, M_Gun, 0.0f, nullptr, "M. GUN"},
    {1, "turret", 1000.0f, N_Rocket, 120.0f, RocketFire, "ROCKET"},
    {2, "turret", 350.0f, S_Rocket, 180.0f, RocketFire, "STINGER"},
    {3, "turret", 350.0f, FireMortar, 180.0f, RocketFire, "MORTAR"},
    {4, "turret", 750.0f, FireHomingRocket, 90.0f, RocketFire, "HOMING"},
    {5, "turret", 1000.0f, Grenade, 120.0f, GrenadeFire, "GRENADE"},
    {6, "turret", 1250.0f, FireProxyMine, 120.0f, GrenadeFire, "MINE"},
    {7, "turret", 1500.0f, V_Rocket, 180.0f, RocketFire, "HELLFIRE"},
}};

// Without a timer the time is 0, so with the intervals above no weapon is ever due: Fire then
// reports true without a shot, and the weapon in hand stays.
double GameTime()
{
    const Timer* timer = Timer::Instance();
    return timer ? timer->GameTime() : 0.0;
}

// What every fire routine does for its weapon: one projectile of the weapon's kind from the
// pool, set off from the spawn position, one round less, the muzzle's sound. Null (logged when
// the pool is out) when the weapon is empty or no projectile is free.
Projectile* FireKind(WeaponManager& manager, std::int32_t weapon, const char* failure, const Vector3& position,
                     const Vector3& direction, const Vector3& up)
{
    // Every weapon fires down to its last round; a count below zero (a bad record) is empty too.
    if (manager.GetAmmunition(weapon) <= 0) return nullptr;
    // Both lookups can fail, and both failures end in the same logged null as an exhausted pool.
    // No round has been taken yet, so a failed attempt costs no ammunition.
    const ProjectilePrototype* prototype = FindProjectilePrototype(weapon);
    EntityManager* entities = EntityManager::Instance();
    Projectile* shot = entities && prototype ? entities->NewProjectile() : nullptr;
    if (!shot) {
        qlog::Write(failure);
        return nullptr;
    }
    const WeaponStats& stats = kWeapons[static_cast<std::size_t>(weapon)];
    // The prototype goes in first, so that the position, direction and speed set afterwards are
    // not at risk of being overwritten by it.
    shot->CopyPrototype(*prototype);
    shot->SetPosition(position);
    shot->SetDirection(direction);
    if (weapon != KindBullet) {
        shot->SetUp(up);
        shot->SetSpeed(stats.speed);
    }
    manager.AddAmmunition(weapon, -1);
    if (stats.sound)
        if (SoundManager* sound = SoundManager::Instance())
            sound->PlaySound(stats.sound, &position, nullptr, sound->GetEffectsVolume(), false, false, nullptr, nullptr);
    return shot;
}

}  // namespace

const std::array<WeaponStats, WeaponCount>& WeaponTable() { return kWeapons; }

// This routine and the seven after it only bind a kind, giving the table plain function pointers
// of one signature. That kind, not the BWeapon's own record, decides which ammunition, prototype,
// speed and sound are used.
Projectile* M_Gun(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindBullet, "<M_Gun> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* N_Rocket(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindRocket, "<N_Rocket> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* S_Rocket(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindStinger, "<S_Rocket> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* FireMortar(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindMortar, "<V_Rocket> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* FireHomingRocket(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindHoming, "<V_Rocket> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* Grenade(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindGrenade, "<Grenade> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* FireProxyMine(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindMine, "<Grenade> Failed to alloc a projectile.\n", p, d, u);
}

Projectile* V_Rocket(WeaponManager& m, const Vector3& p, const Vector3& d, const Vector3& u)
{
    return FireKind(m, KindCluster, "<V_Rocket> Failed to alloc a projectile.\n", p, d, u);
}

// --- one weapon ---------------------------------------------------------------------------------

BWeapon::~BWeapon() { Release(); }

void BWeapon::CopyFrom(const WeaponStats& stats)
{
    m_stats = stats;
    m_lastFireTime = 0.0;
}

// Needs CopyFrom first, as the model name comes from the copied record. On failure the handle is
// dropped, so GetModel gives null and Draw skips the weapon; Fire does not look at the model and
// still works.
bool BWeapon::Initialize()
{
    if (m_model) m_model->Release();
    m_model.reset();
    try {
        m_model = std::make_unique<ModelHandle>();
    } catch (const std::bad_alloc&) {
        qlog::Write("<BWeapon::Initialize>Failed to allocate a Model!\n");
        return false;
    }
    if (m_model->Load(m_stats.modelName ? m_stats.modelName : "")) return true;
    m_model.reset();
    return false;
}

void BWeapon::Release()
{
    if (m_model) m_model->Release();
    m_model.reset();
    m_owner = nullptr;
}

bool BWeapon::Fire(const Vector3& position, const Vector3& direction, const Vector3& up, double now)
{
    // The interval must be exceeded, not just reached: with 100 ms and a last shot at 5000, a call
    // at 5100 does nothing and one at 5101 fires. Not being due has to return true, because FireAt
    // answers false by changing weapon.
    if (!(now - m_lastFireTime > static_cast<double>(m_stats.fireInterval))) return true;
    if (!m_owner || !m_stats.fire) return false;
    // The shot starts one direction vector ahead of the muzzle, which is one unit for the unit aim
    // that UpdateMuzzle stores.
    const Vector3 spawn = position + direction;
    Projectile* shot = m_stats.fire(*m_owner, spawn, direction, up);
    if (!shot) return false;
    const Vehicle* vehicle = m_owner->GetVehicle();
    // The owner is set before the server gets the shot, so it is never registered without one.
    shot->SetOwnerId(vehicle ? vehicle->GetId() : Projectile::NoOwner);
    if (Server* server = Server::Instance()) server->RegisterEntity(shot);
    else shot->Release();
    // Reached only after a real shot, so a failed attempt does not start a new interval.
    m_lastFireTime = now;
    return true;
}

// --- the manager ------------------------------------------------------------------------------------

WeaponManager::WeaponManager() { Reset(); }

WeaponManager::~WeaponManager() = default;

// Leaves the weapons, the ammunition, the stored direction and up, and the two offsets as they
// are.
void WeaponManager::Reset()
{
    m_vehicle = nullptr;
    m_current = 0;
    m_timeSinceShot = 0.0f;
    m_pitch = 0.0f;
    m_yaw = 0.0f;
}

// A model that fails to load is logged and the loop goes on, so one bad model does not disarm the
// car. The turret and muzzle offsets are not touched here and keep what their setters gave them.
void WeaponManager::Initialize(Vehicle& vehicle)
{
    for (std::size_t k = 0; k < WeaponCount; ++k) {
        BWeapon& weapon = m_weapons[k];
        weapon.CopyFrom(kWeapons[k]);
        if (!weapon.Initialize()) qlog::Write("<WeaponManager::Initialize>Failed to initialize a weapon!\n");
        // BWeapon::Release clears the owner, so it must be set again at each spawn; without it a
        // due weapon cannot fire.
        weapon.SetOwner(this);
        const ProjectilePrototype* prototype = FindProjectilePrototype(static_cast<std::int32_t>(k));
        m_ammunition[k] = prototype ? prototype->startAmmunition : 0;
    }
    m_vehicle = &vehicle;
    m_current = 0;
    m_timeSinceShot = 0.0f;
    m_pitch = 0.0f;
    m_yaw = 0.0f;
    m_up = UnitY;
    m_direction = UnitZ;
    m_turretRotation = IdentityQuaternion;
}

void WeaponManager::Release()
{
    for (BWeapon& weapon : m_weapons) weapon.Release();
    m_ammunition.fill(0);
    m_current = 0;
    m_vehicle = nullptr;
    m_timeSinceShot = 0.0f;
    m_pitch = 0.0f;
    m_yaw = 0.0f;
}

bool WeaponManager::Fire() { return FireAt(GameTime()); }

bool WeaponManager::FireAt(double now)
{
    if (!Server::Instance()) return false;
    if (GetWeapon(m_current).Fire(m_firePosition, m_direction, m_up, now)) return true;
    const int failed = m_current;
    // Steps at least once, then past empty weapons, until one has rounds or the search is back
    // where it began. If 2 fails and 3 and 4 are empty but 5 is not, 5 is taken; if all others are
    // empty, 2 stays. The new weapon fires on a later call, not this one.
    do {
        m_current = (m_current + 1) % int(WeaponCount);
    } while (m_ammunition[static_cast<std::size_t>(m_current)] <= 0 && m_current != failed);
    return false;
}

// A change that is not finite is dropped, since a NaN once added would stay in the angle for good.
// A pitch of 0.3 raised by 0.2 stops at MaxPitch, about 0.349.
void WeaponManager::Aim(float yawChange, float pitchChange)
{
    if (std::isfinite(yawChange)) m_yaw += yawChange;
    if (std::isfinite(pitchChange)) m_pitch = std::clamp(m_pitch + pitchChange, MinPitch, MaxPitch);
}

void WeaponManager::AimBasis(const Vector3& direction, const Vector3& carUp, const Vector3& carForward,
                             Vector3& unitDirection, Vector3& up)
{
    // UpdateMuzzle passes m_direction as both input and output, so direction must not be read
    // again after this line.
    unitDirection = odeconv::IsFinite(direction) ? Normalize(direction) : ZeroVector;
    if (unitDirection.LengthSquared() == 0.0f) unitDirection = Normalize(carForward);
    if (unitDirection.LengthSquared() == 0.0f) unitDirection = UnitZ;
    // The up across the aim, from the car's up; an aim along the car's up takes the side from
    // the car's forward instead, and failing that from x.
    Vector3 side = Cross(unitDirection, carUp);
    // The limit is on the squared length, so a side shorter than 0.00001 counts as parallel.
    // Aiming along +y with the car's up +y and forward +z gives side +x, and the resulting up is
    // +z. A unit aim cannot lie along both x and y, so the last two tries leave a usable side.
    if (side.LengthSquared() < 1e-10f) side = Cross(unitDirection, carForward);
    if (side.LengthSquared() < 1e-10f) side = Cross(unitDirection, UnitX);
    if (side.LengthSquared() < 1e-10f) side = Cross(unitDirection, UnitY);
    up = Normalize(Cross(side, unitDirection));
}

void WeaponManager::UpdateMuzzle(const Matrix4& r, const Vector3& p, bool mouseAim)
{
    Matrix4 turret;  // the turret's rotation relative to the car
    if (mouseAim) {
        m_turretRotation.SetEulerRotation(m_pitch, m_yaw, 0.0f);
        m_turretRotation.ToMatrix(turret);
        Matrix4 world;
        MultiplyRotation(r, turret, world);
        // The second and third columns of a rotation are where it takes the y and z axes, here the
        // turret's up and forward in the world.
        m_up = {world._12, world._22, world._32};
        m_direction = {world._13, world._23, world._33};
    } else {
        const Vector3 carUp = m_vehicle ? m_vehicle->GetUp() : Vector3{r._12, r._22, r._32};
        // Pitch, yaw and m_turretRotation are left alone on this path; only the direction and up
        // are renewed.
        AimBasis(m_direction, carUp, {r._13, r._23, r._33}, m_direction, m_up);
        Matrix4 basis;
        basis.SetBasis(m_direction, m_up);
        // Relative to the car: R T = B, so T = R^T B, and the muzzle turns with the aim.
        Matrix4 rt = r;
        // The transpose undoes the car's rotation only while that matrix is a pure rotation,
        // without scale.
        rt.Transpose();
        MultiplyRotation(rt, basis, turret);
    }
    m_turretPosition = p + r.RotateVector(m_turretOffset);
    // The muzzle offset turns with the turret about its mount, then the sum turns with the car.
    // For an unturned car at the origin, a mount at (0, 2, 0), a muzzle at (0, 0, 3) and an aim
    // along +x, the muzzle is at (3, 2, 0).
    m_firePosition = p + r.RotateVector(m_turretOffset + turret.RotateVector(m_muzzleOffset));
}

void WeaponManager::Draw() const
{
    const ModelHandle* handle = CurrentModel();
    const Model* model = handle ? handle->Get() : nullptr;
    if (!model || !m_vehicle) return;
    // Drawn where the car is now, which may be after the inputs placed the muzzle.
    const Matrix4 r = m_vehicle->ChassisRotation();
    Vector3 direction, up;
    AimBasis(m_direction, r.RotateVector(UnitY), r.RotateVector(UnitZ), direction, up);
    model->DrawOriented(m_vehicle->ChassisPosition() + r.RotateVector(m_turretOffset), up, direction);
}

void WeaponManager::NextWeapon() { m_current = (m_current + 1) % int(WeaponCount); }

// Adding 7 instead of subtracting 1 keeps the left side of % from going negative: 0 becomes 7.
void WeaponManager::PreviousWeapon() { m_current = (m_current + int(WeaponCount) - 1) % int(WeaponCount); }

void WeaponManager::SetCurrentWeapon(int slot)
{
    const int n = int(WeaponCount);
    // In C++ the remainder of a negative number is not positive, hence the second round: -1 gives
    // -1, then 7, and 10 gives 2.
    m_current = ((slot % n) + n) % n;
}

std::int16_t WeaponManager::GetAmmunition(int weapon) const
{
    return weapon >= 0 && weapon < int(WeaponCount) ? m_ammunition[static_cast<std::size_t>(weapon)] : 0;
}

void WeaponManager::SetAmmunition(int weapon, int count)
{
    if (weapon < 0 || weapon >= int(WeaponCount)) return;
    // Clamped before the cast, so 40000 is stored as 32767 and not cut down to 16 bits.
    m_ammunition[static_cast<std::size_t>(weapon)] = static_cast<std::int16_t>(std::clamp(count, 0, int(MaxAmmunition)));
}

std::int16_t WeaponManager::AddAmmunition(int weapon, int amount)
{
    if (weapon < 0 || weapon >= int(WeaponCount)) return 0;
    // Summed in a wider type, so a huge amount cannot overflow before the clamp: 32760 plus 10
    // gives 32767, and 3 minus 5 gives 0.
    const long long sum = static_cast<long long>(m_ammunition[static_cast<std::size_t>(weapon)]) + amount;
    m_ammunition[static_cast<std::size_t>(weapon)] = static_cast<std::int16_t>(std::clamp<long long>(sum, 0, MaxAmmunition));
    return m_ammunition[static_cast<std::size_t>(weapon)];
}

const char* WeaponManager::Label(int weapon)
{
    return weapon >= 0 && weapon < int(WeaponCount) ? kWeapons[static_cast<std::size_t>(weapon)].label : "";
}

const ModelHandle* WeaponManager::CurrentModel() const
{
    // The index is not checked here; it holds because every change to m_current in this class
    // keeps it within 0 to 7.
    return m_weapons[static_cast<std::size_t>(m_current)].GetModel();
}
