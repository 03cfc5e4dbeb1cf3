#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "render/CameraTarget.h"
#include "world/BEntity.h"
#include "world/BodyStateSet.h"
#include "world/CarPhysics.h"
#include "world/WeaponManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DirectedEmitter;
class ModelHandle;
class Vehicle;

// What a computer driver is to the car it drives: updated first in every host update (with the
// game clock's frame time in milliseconds), and told of every contact the car has. A car owns the
// driver it adopts and lets it go when its physics goes, before the world does; one merely set is
// not the car's.
class VehicleController {
public:
    virtual ~VehicleController() = default;
    virtual void Update(Vehicle& vehicle, float frameMs) = 0;
    // otherId is -1 for the level.
    virtual void OnContact(Vehicle& vehicle, std::int32_t otherId, const Vector3& position, const Vector3& normal) = 0;
};

// What a shot that hits a car tells it: who fired, how hard it hurts and pushes, and its kind
// (kinds 9 to 12 are explosions, which push away from their centre). The shot's position and
// direction are its entity's.
class ShotImpact {
public:
    static constexpr std::int32_t FirstExplosionKind = 9;
    static constexpr std::int32_t LastExplosionKind = 12;

    virtual ~ShotImpact() = default;
    // The shooter's entity id; 0 for none.
    virtual std::int32_t GetShooterId() const = 0;
    virtual float GetDamage() const = 0;
    virtual float GetPushForce() const = 0;
    virtual std::int32_t GetKind() const = 0;
};

// A player's or a computer opponent's car: its car physics, health, lives and scores, the damage
// it takes from crashes and shots, its death and respawn, its engine, screech, impact and
// explosion sounds, its smoke, fire and dust, and its drawing with the turret and the driver's
// name. On the host it runs authoritatively (Update); on a client it is a copy the server's
// records overwrite (UpdateRemote, Read, ApplyNetworkState).
class Vehicle : public BEntity, public CameraTarget {
public:
    static constexpr std::int32_t FullHealth = 1000;
    static constexpr std::int32_t StartLives = 3;
    static constexpr std::size_t WeaponSlots = WeaponCount;
    static constexpr std::size_t ItemKinds = 5;
    // Shield flags.
    static constexpr std::uint8_t AbsorbingShield = 1;
    static constexpr std::uint8_t ReflectingShield = 2;
    // Where every car first appears.
    static constexpr Vector3 FirstAppearance{50.0f, 80.0f, 0.0f};
    static constexpr const char* DefaultModel = "caddy";
    // Below this closing speed a crash does no harm.
    static constexpr int HarmlessClosingSpeed = 26;
    // The name tag shows within this distance (squared) of the eye.
    static constexpr float NameTagDistanceSquared = 122500.0f;

    // What the car needs of the game around it that is not there yet: the players (which car is
    // the local player's, who drives a car), the server's damage message to a remote driver, and
    // the items' use and update callbacks. Empty functions mean: no local car, nobody drives,
    // nothing is sent, items do nothing (an update answers "done").
    struct GameLinks {
        std::function<const Vehicle*()> localVehicle;
        std::function<bool(std::int32_t entityId, std::string& name)> findDriver;
        std::function<void(Vehicle& vehicle, int level)> sendDamage;
        std::function<void(Vehicle& vehicle, std::uint8_t item)> useItem;
        std::function<bool(Vehicle& vehicle, std::uint8_t item)> updateItem;
    };
    static void SetGameLinks(GameLinks links);
    static const GameLinks& Links();

    Vehicle();
    ~Vehicle() override;

    // The model the menus or the server chose; "caddy" when none is given or it cannot be loaded.
    void SetModelName(std::string_view name) { m_modelName = name; }
    const std::string& GetModelName() const { return m_modelName; }

    bool Spawn() override;
    void Update() override;
    void UpdateRemote() override;
    // The same with the game clock's frame time given (milliseconds).
    void UpdateFor(float frameMs);
    void UpdateRemoteFor(float frameMs);
    void Cleanup() override;
    void Release() override;

    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;
    // The health change a crash with other at p deals this car: 0 or negative.
    int ComputeImpactDamage(const BEntity& other, const Vector3& p) const;

    void SetPosition(const Vector3& position) override;
    void SetMatrix(const Matrix4& matrix) override;
    Vector3 GetVelocity() const override;
    // The first chassis shape; the drawing's view test takes the box of the whole car instead.
    Geom* GetGeom() const override;
    bool GetCullingBox(Vector3& min, Vector3& max) const override;
    void Draw() override;

    // The vehicle record: health, lives, frags, shield flags, the car physics state, ammunition,
    // items and the items used since the last snapshot. Reading keeps the car physics state for
    // ApplyNetworkState; a record that is malformed (too many wheels, a value that is not finite,
    // an item out of range) is refused whole: logged, the reader put in its failed state, and
    // this vehicle keeps its last good state.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;
    void ApplyNetworkState(const Vehicle& source);
    void CopyFrom(BEntity& other) override;

    // Moves the car to the point turned by the rotation, leaving it at speed 8 forwards.
    void Teleport(const Vector3& position, const Matrix4& rotation);
    void Respawn();
    void LoseLife() { --m_lives; }
    // Health plus amount, at most FullHealth; it does not wrap however large the damage.
    int AddHealth(int amount);
    int GetHealth() const { return m_health; }
    void SetHealth(int health) { m_health = health; }
    int GetLives() const { return m_lives; }
    void SetLives(int lives) { m_lives = lives; }
    bool IsAlive() const { return m_alive; }
    // The race rules take a fallen car out of the race until it is fetched back.
    void SetAlive(bool alive) { m_alive = alive; }
    bool IsInTheAir() const { return m_inTheAir; }

    // The pose copied from the chassis (what applying the driver's inputs does each frame): the
    // position, and the direction and up vectors from the chassis rotation.
    void SyncPoseFromChassis();

    void UpdateEffects();

    // The sound for a frame's damage dealt to this, the local player's car (null: none), and the
    // damage message's level for a remote driver (-1: none).
    static const char* DamageSoundFor(int damage);
    static int DamageLevelFor(int damage);

    // CameraTarget.
    Vector3 ChassisPosition() const override;
    Matrix4 ChassisRotation() const override;
    Vector3 TurretPosition() const override;
    Vector3 FiringPosition() const override;
    Vector3 AimDirection() const override { return m_weapons.GetDirection(); }
    void SetAimDirection(const Vector3& direction) override { m_weapons.SetDirection(direction); }
    Vector3 UpVector() const override { return GetUp(); }
    int CurrentCheckpoint() const override { return m_nextCheckpoint; }

    CarPhysics& GetCar() { return m_car; }
    const CarPhysics& GetCar() const { return m_car; }
    const BodyStateSet& GetReceivedState() const { return m_received; }
    VehicleController* GetController() const { return m_controller; }
    // Drives the car without owning the driver.
    void SetController(VehicleController* controller);
    // Drives the car with a driver of its own, given up with the car's physics (Cleanup).
    void AdoptController(std::unique_ptr<VehicleController> controller);

    float GetDamageFactor() const { return m_damageFactor; }
    void SetDamageFactor(float factor) { m_damageFactor = factor; }
    float GetReflectFactor() const { return m_reflectFactor; }
    void SetReflectFactor(float factor) { m_reflectFactor = factor; }
    std::uint8_t GetShieldFlags() const { return m_shieldFlags; }
    void SetShieldFlags(std::uint8_t flags) { m_shieldFlags = flags; }
    std::int16_t GetDamageDealt() const { return m_damageDealt; }
    // Damage this car caused this frame grows by amount (kept within 16 bits).
    void AddDamageDealt(int amount);

    bool IsRespawnPending() const { return m_respawnPending; }
    void SetRespawnPending(bool pending) { m_respawnPending = pending; }
    // The race counts are kept wide: a race of more than 127 checkpoints or laps must not wrap.
    std::int32_t GetNextCheckpoint() const { return m_nextCheckpoint; }
    void SetNextCheckpoint(std::int32_t index) { m_nextCheckpoint = index; }
    std::int32_t GetLapsCompleted() const { return m_lapsCompleted; }
    void SetLapsCompleted(std::int32_t laps) { m_lapsCompleted = laps; }
    std::int8_t GetFrags() const { return m_frags; }
    void SetFrags(std::int8_t frags) { m_frags = frags; }
    std::int8_t GetSuicides() const { return m_suicides; }
    void SetSuicides(std::int8_t suicides) { m_suicides = suicides; }
    float GetLapStartTime() const { return m_lapStartTime; }
    void SetLapStartTime(float ms) { m_lapStartTime = ms; }
    float GetBestLapTime() const { return m_bestLapTime; }
    void SetBestLapTime(float ms) { m_bestLapTime = ms; }
    float GetFinishTime() const { return m_finishTime; }
    void SetFinishTime(float ms) { m_finishTime = ms; }

    int GetEngineChannel() const { return m_engineChannel; }
    bool IsScreeching() const { return m_screeching; }
    int GetScreechChannel() const { return m_screechChannel; }
    // The emitters while the particle system still has them; null otherwise.
    DirectedEmitter* GetSmokeEmitter() const { return Live(m_smoke); }
    DirectedEmitter* GetFireEmitter() const { return Live(m_fire); }
    DirectedEmitter* GetDustEmitter(int i) const { return Live(m_dust[i & 1]); }
    std::size_t GetModelEmitterCount() const { return m_modelEmitters.size(); }

    // The weapons: the ammunition per slot, the weapon in hand (any slot number is taken round
    // into 0 to 7), the time since the last shot, the turret and its aim.
    WeaponManager& GetWeapons() { return m_weapons; }
    const WeaponManager& GetWeapons() const { return m_weapons; }
    std::array<std::int16_t, WeaponSlots>& Ammunition() { return m_weapons.Ammunition(); }
    int GetCurrentWeapon() const { return m_weapons.GetCurrentWeapon(); }
    void SetCurrentWeapon(int slot) { m_weapons.SetCurrentWeapon(slot); }
    float GetTimeSinceShot() const { return m_weapons.GetTimeSinceShot(); }
    // What the items keep until the item manager takes over: the count per kind, the time
    // accumulator, the items running and the items used since the last snapshot.
    std::array<std::int16_t, ItemKinds>& Items() { return m_items; }
    float GetItemTime() const { return m_itemTime; }
    std::vector<std::uint8_t>& ActiveItems() { return m_activeItems; }
    std::vector<std::uint8_t>& ItemsToSend() { return m_itemsToSend; }

private:
    // One update's shared steps: the contact bookkeeping of the step just taken.
    void AdvanceContactStep(float frameMs);
    // Whether this touch is the first of its crash (a new contact with that entity); marks it.
    enum class ContactKind { Repeat, Continued, New };
    ContactKind NoteContact(const BEntity& other);
    void TouchedByShot(BEntity& shot, const ShotImpact& impact, const Vector3& position);
    void CheckDeath(NetObject* other);
    void CreateEmitters();
    void ReleaseEmitters();
    DirectedEmitter* Live(DirectedEmitter* emitter) const;
    void DrawNameTag() const;
    void StopScreech();

    std::int32_t m_health = 0;
    std::int32_t m_lives = 0;
    float m_damageFactor = 0.0f;
    float m_reflectFactor = 0.0f;
    std::uint8_t m_shieldFlags = 0;
    std::int16_t m_damageDealt = 0;
    bool m_alive = false;
    bool m_respawnPending = false;
    bool m_inTheAir = false;
    VehicleController* m_controller = nullptr;
    std::unique_ptr<VehicleController> m_ownedController;
    std::int32_t m_nextCheckpoint = 0;
    std::int32_t m_lapsCompleted = 0;
    std::int8_t m_frags = 0;
    std::int8_t m_suicides = 0;
    float m_lapStartTime = 0.0f;
    float m_bestLapTime = 0.0f;
    float m_finishTime = 0.0f;
    int m_engineChannel = -1;
    bool m_screeching = false;
    int m_screechChannel = -1;
    DirectedEmitter* m_smoke = nullptr;
    DirectedEmitter* m_fire = nullptr;
    std::array<DirectedEmitter*, 2> m_dust{};
    std::vector<DirectedEmitter*> m_modelEmitters;
    CarPhysics m_car;
    BodyStateSet m_received;

    WeaponManager m_weapons;

    std::array<std::int16_t, ItemKinds> m_items{};
    float m_itemTime = 0.0f;
    std::vector<std::uint8_t> m_activeItems;
    std::vector<std::uint8_t> m_itemsToSend;

    std::string m_modelName;
    // The physics steps this car has seen, and the step in which each entity it touched (by
    // serial) last touched it: a crash counts once, not once per pair of shapes and step.
    std::uint64_t m_contactStep = 1;
    std::map<std::uint64_t, std::uint64_t> m_contacts;
};
