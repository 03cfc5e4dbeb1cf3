#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "render/ModelFile.h"
#include "world/BEntity.h"
#include "world/Vehicle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class DirectedEmitter;
class HomingVision;
class Projectile;
class RigidBody;

// The three routines that give a kind its behaviour: launched when the projectile enters the
// world, updated every frame, and told of every hit (and of the end of its lifetime, with itself
// as the other).
using ProjectileLaunchFunction = bool (*)(Projectile& self);
using ProjectileUpdateFunction = void (*)(Projectile& self);
using ProjectileHitFunction = void (*)(Projectile& self, NetObject* other, const Vector3& position,
                                       const Vector3& normal);

// What a weapon fires and what a blast is, by kind; each kind's numbers and routines are its
// prototype's.
enum ProjectileKind : std::int32_t {
    KindBullet = 0,
    KindRocket = 1,
    KindStinger = 2,
    KindMortar = 3,
    KindHoming = 4,
    KindGrenade = 5,
    KindMine = 6,
    KindCluster = 7,
    KindUnused = 8,
    KindExplosion5 = 9,
    KindExplosion10 = 10,
    KindExplosion15 = 11,
    KindExplosion20 = 12,
};
inline constexpr std::int32_t ProjectileKindCount = 13;

// The numbers and routines of one kind. A new projectile is a copy of its kind's prototype.
struct ProjectilePrototype {
    std::int32_t kind = 0;
    const char* modelName = "";
    std::int16_t startAmmunition = 0;
    std::int32_t damage = 0;
    float pushForce = 0.0f;
    float lifetime = 0.0f;  // milliseconds of game time
    ProjectileLaunchFunction launch = nullptr;
    ProjectileUpdateFunction update = nullptr;
    ProjectileHitFunction hit = nullptr;
};

// The prototype of a kind; null for a kind outside 0 to 12 (a number that came off the network
// is checked here before it picks anything).
const ProjectilePrototype* FindProjectilePrototype(std::int32_t kind);
const std::array<ProjectilePrototype, ProjectileKindCount>& ProjectilePrototypes();

// Everything a weapon fires, and every explosion: a world entity whose kind chooses its
// behaviour. It lives in the entity manager's projectile pool. The routines of each kind are in
// ProjectileKinds; this class keeps the life cycle they share: the lifetime, the contacts, the
// record on the wire and the parts a launch may make (geom, body, trail, looped sound, vision).
class Projectile : public BEntity, public ShotImpact {
public:
    // The owner id of a projectile nobody fired.
    static constexpr std::int32_t NoOwner = -1;

    Projectile();
    ~Projectile() override;

    // Takes the kind, numbers and routines of a prototype; owner none, no sound, no model.
    // Position, direction, up and speed are the caller's.
    void CopyPrototype(const ProjectilePrototype& prototype);

    // The projectile record: kind (one byte), position, direction, up, speed. Reading refuses a
    // record whose kind is not a projectile kind (or is another kind than this projectile's once
    // it has one) or whose numbers are not finite: logged, the reader failed, nothing changed.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;
    void UpdateMatrix() override;
    void SetMatrix(const Matrix4& matrix) override;
    Vector3 GetVelocity() const override;
    // Only a projectile with a model is tested against the view (bullets and blasts are not drawn).
    bool GetCullingBox(Vector3& min, Vector3& max) const override;
    void Draw() override;
    void Release() override;
    void Update() override;
    void UpdateRemote() override;
    // The same with the game frame time given (milliseconds).
    void UpdateFor(float frameMs);
    void UpdateRemoteFor(float frameMs);
    void CopyFrom(BEntity& other) override;
    // Runs the launch routine (the result is what it says, but the projectile stays either way).
    bool Spawn() override;
    void Cleanup() override;

    // Host: the lifetime runs down by the frame time; at its end the hit routine runs with the
    // projectile itself as the other and the projectile is removed.
    void UpdateLifetime(float frameMs);

    // ShotImpact, as a struck car reads it.
    std::int32_t GetShooterId() const override { return m_ownerId; }
    float GetDamage() const override { return static_cast<float>(m_damage); }
    float GetPushForce() const override { return m_pushForce; }
    std::int32_t GetKind() const override { return m_kind; }

    bool IsExplosion() const { return m_kind >= FirstExplosionKind && m_kind <= LastExplosionKind; }
    std::int32_t GetDamagePoints() const { return m_damage; }
    std::int16_t GetStartAmmunition() const { return m_startAmmunition; }
    const std::string& GetModelName() const { return m_modelName; }
    float GetLifetime() const { return m_lifetime; }
    void SetLifetime(float ms) { m_lifetime = ms; }
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float speed) { m_speed = speed; }
    std::int32_t GetOwnerId() const { return m_ownerId; }
    void SetOwnerId(std::int32_t id) { m_ownerId = id; }
    // The frame time of the update being run (milliseconds), for the routines.
    float GetFrameTime() const { return m_frameMs; }

    // The parts a launch makes.
    RigidBody* GetBody() const { return m_body.get(); }
    // A body of density 1 over the bounding volume, scaled to 5 in all, under gravity, placed and
    // turned as the entity and moving along the direction at the speed. False (logged) when the
    // projectile has no bounding volume or the world refuses it.
    bool CreateBody(bool autoDisable, float threshold);
    const BoundingVolume& GetVolume() const { return m_volume; }
    void SetVolume(const BoundingVolume& volume) { m_volume = volume; }
    HomingVision* GetVision() const { return m_vision.get(); }
    HomingVision& MakeVision();
    // The trail, while the particle system still has it attached to this projectile.
    DirectedEmitter* GetTrail() const;
    void SetTrail(DirectedEmitter* trail) { m_trail = trail; }
    int GetSoundChannel() const { return m_soundChannel; }
    void SetSoundChannel(int channel) { m_soundChannel = channel; }

    // Asks the server to take the projectile out of the game (host only; once however often).
    void RequestRemoval();
    // Whether this process hosts the game: only the host makes and removes entities.
    static bool IsHost();

private:
    void DetachTrail();

    std::int32_t m_kind = -1;  // none until a prototype is copied or a record read
    std::int16_t m_startAmmunition = 0;
    std::int32_t m_damage = 0;
    float m_pushForce = 0.0f;
    float m_lifetime = 0.0f;
    float m_speed = 0.0f;
    std::string m_modelName;
    ProjectileUpdateFunction m_update;
    ProjectileLaunchFunction m_launch;
    ProjectileHitFunction m_hit;
    std::int32_t m_ownerId = NoOwner;
    std::unique_ptr<HomingVision> m_vision;
    std::unique_ptr<RigidBody> m_body;
    int m_soundChannel = -1;
    DirectedEmitter* m_trail = nullptr;
    BoundingVolume m_volume;
    float m_frameMs = 0.0f;
};

// A blast of kind 9 to 12 at the position for the owner: a projectile from the pool, registered
// with the server when this process hosts. Without a free projectile it logs and does nothing.
// Returns the blast, or null.
Projectile* CreateExplosion(std::int32_t ownerId, const Vector3& position, std::int32_t kind);
