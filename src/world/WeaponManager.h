#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <array>
#include <cstdint>
#include <memory>

class ModelHandle;
class Projectile;
class Vehicle;
class WeaponManager;

// A weapon's fire routine: a new projectile set off from the spawn position along the direction,
// or null when it did not fire (no ammunition, no projectile free).
using FireFunction = Projectile* (*)(WeaponManager& manager, const Vector3& position, const Vector3& direction,
                                     const Vector3& up);

// What the table says of one weapon.
struct WeaponStats {
    std::int32_t id = 0;  // also the projectile kind it fires
    const char* modelName = "turret";
    float fireInterval = 0.0f;  // game milliseconds between two shots
    FireFunction fire = nullptr;
    float speed = 0.0f;          // given to the projectile (a bullet is a ray: none)
    const char* sound = nullptr;  // played at the muzzle; none for the gun (its bullet plays it)
    const char* label = "";       // the HUD's name for it
};

inline constexpr std::size_t WeaponCount = 8;

// The eight weapons every car carries, by id.
const std::array<WeaponStats, WeaponCount>& WeaponTable();

// The fire routines, one per weapon.
Projectile* M_Gun(WeaponManager& manager, const Vector3& position, const Vector3& direction, const Vector3& up);
Projectile* N_Rocket(WeaponManager& manager, const Vector3& position, const Vector3& direction, const Vector3& up);
Projectile* S_Rocket(WeaponManager& manager, const Vector3& position, const Vector3& direction, const Vector3& up);
Projectile* FireMortar(WeaponManager& manager, const Vector3& position, const Vector3& direction, const Vector3& up);
Projectile* FireHomingRocket(WeaponManager& manager, const Vector3& position, const Vector3& direction,
                             const Vector3& up);
Projectile* Grenade(WeaponManager& manager, const Vector3& position, const Vector3& direction, const Vector3& up);
Projectile* FireProxyMine(WeaponManager& manager, const Vector3& position, const Vector3& direction,
                          const Vector3& up);
Projectile* V_Rocket(WeaponManager& manager, const Vector3& position, const Vector3& direction, const Vector3& up);

// One weapon of a car: the table's record with its own model and the time of its last shot.
class BWeapon {
public:
    BWeapon() = default;
    ~BWeapon();
    BWeapon(const BWeapon&) = delete;
    BWeapon& operator=(const BWeapon&) = delete;

    // The record of the table (the last shot back at 0).
    void CopyFrom(const WeaponStats& stats);
    // Loads the record's model (a model held before is given back first). False when it cannot.
    bool Initialize();
    // Gives the model back and forgets the owner.
    void Release();
    // A shot from position along direction at the game time now: true when it fired or is not yet
    // due (a shot that is not due counts as done), false when the weapon could not fire.
    bool Fire(const Vector3& position, const Vector3& direction, const Vector3& up, double now);

    const WeaponStats& GetStats() const { return m_stats; }
    double GetLastFireTime() const { return m_lastFireTime; }
    const ModelHandle* GetModel() const { return m_model.get(); }
    WeaponManager* GetOwner() const { return m_owner; }
    void SetOwner(WeaponManager* owner) { m_owner = owner; }

private:
    WeaponStats m_stats;
    std::unique_ptr<ModelHandle> m_model;
    double m_lastFireTime = 0.0;
    WeaponManager* m_owner = nullptr;
};

// A car's eight weapons on one turret: their ammunition, the weapon in hand, the turret's aim
// (pitch and yaw, or a direction given) and where the turret and its muzzle sit on the car. The
// host fires it when the driver's fire bit is set; clients learn the shots as entities.
class WeaponManager {
public:
    // Ammunition is carried in 16 bits on the wire; counts stop there rather than wrap.
    static constexpr std::int16_t MaxAmmunition = 32767;
    // The turret's pitch stays within -85 to +20 degrees.
    static constexpr float MinPitch = -1.4835298f;
    static constexpr float MaxPitch = 0.34906584f;

    WeaponManager();
    ~WeaponManager();
    WeaponManager(const WeaponManager&) = delete;
    WeaponManager& operator=(const WeaponManager&) = delete;

    // No vehicle, weapon 0, no time since the last shot, no aim.
    void Reset();
    // At the vehicle's spawn: the table's weapons with their models, every prototype's start
    // ammunition, weapon 0, the aim straight ahead.
    void Initialize(Vehicle& vehicle);
    // At the vehicle's clean-up: the models given back, no ammunition, no vehicle.
    void Release();

    // Fires the weapon in hand from the fire position along the aim; when it could not fire
    // (empty, or no projectile free), takes the next weapon that has ammunition. Only the host
    // fires: without a server nothing happens (false).
    bool Fire();
    // The same at a given game time (milliseconds).
    bool FireAt(double now);

    // Turns the turret: yaw without bound, pitch within MinPitch to MaxPitch (radians).
    void Aim(float yawChange, float pitchChange);
    // Places the turret and muzzle on the car (rotation R in column-vector form, position P).
    // With mouseAim the aim comes from pitch and yaw relative to the car; without, the direction
    // already stored (a remote player's or a computer driver's) is kept, levelled to the car's up.
    void UpdateMuzzle(const Matrix4& carRotation, const Vector3& carPosition, bool mouseAim);
    // Draws the weapon in hand on its mount, turned along the aim.
    void Draw() const;

    // The game states' "Next Weapon" and "Previous Weapon": one up or down, wrapping, whatever
    // the ammunition.
    void NextWeapon();
    void PreviousWeapon();
    int GetCurrentWeapon() const { return m_current; }
    // Any slot number is taken round into 0 to 7.
    void SetCurrentWeapon(int slot);

    // Ammunition by weapon id (0 for an id outside 0 to 7).
    std::int16_t GetAmmunition(int weapon) const;
    void SetAmmunition(int weapon, int count);
    // What a crate gives: the count grows by amount (a negative amount takes away), kept within
    // 0 to MaxAmmunition. The new count.
    std::int16_t AddAmmunition(int weapon, int amount);
    std::array<std::int16_t, WeaponCount>& Ammunition() { return m_ammunition; }
    const std::array<std::int16_t, WeaponCount>& Ammunition() const { return m_ammunition; }
    // The HUD's name for a weapon ("M. GUN", "ROCKET", ...); "" for an id outside 0 to 7.
    static const char* Label(int weapon);

    float GetTimeSinceShot() const { return m_timeSinceShot; }
    void AddTimeSinceShot(float ms) { m_timeSinceShot += ms; }

    const Vector3& GetDirection() const { return m_direction; }
    void SetDirection(const Vector3& direction) { m_direction = direction; }
    const Vector3& GetUp() const { return m_up; }
    float GetPitch() const { return m_pitch; }
    float GetYaw() const { return m_yaw; }
    const Vector3& GetTurretPosition() const { return m_turretPosition; }
    const Vector3& GetFirePosition() const { return m_firePosition; }
    const Quaternion& GetTurretRotation() const { return m_turretRotation; }
    const Vector3& GetTurretOffset() const { return m_turretOffset; }
    void SetTurretOffset(const Vector3& offset) { m_turretOffset = offset; }
    const Vector3& GetMuzzleOffset() const { return m_muzzleOffset; }
    void SetMuzzleOffset(const Vector3& offset) { m_muzzleOffset = offset; }

    Vehicle* GetVehicle() const { return m_vehicle; }
    BWeapon& GetWeapon(int weapon) { return m_weapons[static_cast<std::size_t>(weapon) % WeaponCount]; }
    // The model of the weapon in hand (null when it has none).
    const ModelHandle* CurrentModel() const;

    // The unit aim of a direction and the car's up: the direction made unit and the up across
    // it; a direction of no length stands for the car's forward, an up along it for one across.
    static void AimBasis(const Vector3& direction, const Vector3& carUp, const Vector3& carForward, Vector3& unitDirection,
                         Vector3& up);

private:
    std::array<BWeapon, WeaponCount> m_weapons;
    std::array<std::int16_t, WeaponCount> m_ammunition{};
    int m_current = 0;
    float m_timeSinceShot = 0.0f;
    Vehicle* m_vehicle = nullptr;
    Quaternion m_turretRotation;
    Vector3 m_turretPosition;
    Vector3 m_firePosition;
    Vector3 m_muzzleOffset;
    Vector3 m_turretOffset;
    Vector3 m_up;
    Vector3 m_direction;
    float m_pitch = 0.0f;
    float m_yaw = 0.0f;
};
