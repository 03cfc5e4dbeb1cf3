/*
 * Drives every kind of projectile through three function pointers, launch, update and hit, that
 * come from a table of prototypes. CopyPrototype loads a row, the caller then sets position,
 * direction and speed, and Spawn runs the launch. Update refreshes the matrix, counts down the
 * lifetime and calls the kind's update, while contacts and the end of the lifetime both lead to
 * the hit function. While a body exists it supplies rotation and velocity; otherwise the
 * projectile's own matrix, direction and speed do. Cleanup takes the parts apart again.
 */
#include "world/Projectile.h"

#include "ai/VisionSensor.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "render/DebrisEmitter.h"
#include "render/DirectedEmitter.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ParticleSystem.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/EntityManager.h"
#include "world/OdeConvert.h"
#include "world/ProjectileKinds.h"
#include "world/RigidBody.h"

#include <ode/mass.h>

#include <cmath>

namespace {

// kind, model, start ammunition, damage, push force, lifetime, launch, update, hit.
const std::array<ProjectilePrototype, ProjectileKindCount> kPrototypes{{
    {KindBullet, "rocket", 999, 10, 20000.0f, 500.0f, Bullet_I, SingleStep_U, Bullet_H},
    {KindRocket, "rocket", 200, 70, 180000.0f, 10000.0f, Rocket_I, StraightFlight_U, Rocket_H},
    {KindStinger, "small_rocket", 200, 25, 120000.0f, 10000.0f, Stinger_I, StraightFlight_U, Rocket_H},
    {KindMortar, "rocket", 200, 35, 120000.0f, 10000.0f, RigidRocket_I, FollowBody_U, Rocket_H},
    {KindHoming, "rocket", 200, 25, 120000.0f, 10000.0f, HomingRocket_I, HomingFlight_U, Rocket_H},
    {KindGrenade, "grenade", 200, 70, 180000.0f, 3000.0f, Grenade_I, FollowBody_U, Grenade_H},
    {KindMine, "mine", 200, 35, 210000.0f, 30000.0f, ProxyMine_I, Mine_U, ProxyMine_H},
    {KindCluster, "rocket", 10, 400, 300000.0f, 3000.0f, ClusterRocket_I, ClusterFlight_U, SplitClusterRocket},
    {KindUnused, "mine", 200, 35, 210000.0f, 30000.0f, VoidFuncB, VoidFunc, NoHit},
    {KindExplosion5, "grenade", 1, 5, 50000.0f, 500.0f, Explosion_I, SingleStep_U, NoHit},
    {KindExplosion10, "grenade", 1, 10, 70000.0f, 500.0f, Explosion_I, SingleStep_U, NoHit},
    {KindExplosion15, "grenade", 1, 15, 90000.0f, 500.0f, Explosion_I, SingleStep_U, NoHit},
    {KindExplosion20, "grenade", 1, 20, 350000.0f, 500.0f, Explosion_I, SingleStep_U, NoHit},
}};

float GameFrameTime()
{
    // Without a timer a frame counts as 0 ms, so an update ages nothing.
    const Timer* timer = Timer::Instance();
    return timer ? static_cast<float>(timer->GameDelta()) : 0.0f;
}

bool IsFinite(float v) { return std::isfinite(v); }

// Kinds whose strike on the ground throws up dirt.
bool ThrowsDirt(std::int32_t kind)
{
    return kind == KindRocket || kind == KindStinger || kind == KindMortar || kind == KindHoming ||
           kind == KindCluster;
}

}  // namespace

const std::array<ProjectilePrototype, ProjectileKindCount>& ProjectilePrototypes() { return kPrototypes; }

const ProjectilePrototype* FindProjectilePrototype(std::int32_t kind)
{
    // The kind doubles as the row number, so the table's rows must stand in the order of the kind
    // values.
    if (kind < 0 || kind >= ProjectileKindCount) return nullptr;
    return &kPrototypes[static_cast<std::size_t>(kind)];
}

Projectile::Projectile()
    : BEntity(TypeProjectile), m_update(VoidFunc), m_launch(VoidFuncB), m_hit(VoidHit)
{
}

Projectile::~Projectile() { Cleanup(); }

// Also serves an object that was used before: its owner, sound and model are dropped before the
// new row is loaded. Position, direction, up vector and speed are not set here, so the caller has
// to supply them.
void Projectile::CopyPrototype(const ProjectilePrototype& prototype)
{
    SetType(TypeProjectile);
    m_ownerId = NoOwner;
    if (m_soundChannel >= 0)
        if (SoundManager* sound = SoundManager::Instance()) sound->StopSound(m_soundChannel);
    m_soundChannel = -1;
    ReleaseModel();
    m_kind = prototype.kind;
    m_modelName = prototype.modelName ? prototype.modelName : "";
    m_startAmmunition = prototype.startAmmunition;
    m_damage = prototype.damage;
    m_pushForce = prototype.pushForce;
    m_lifetime = prototype.lifetime;
    // A null entry in the row is replaced by a placeholder, because Spawn, UpdateFor and Touch
    // call these pointers without testing them.
    m_launch = prototype.launch ? prototype.launch : VoidFuncB;
    m_update = prototype.update ? prototype.update : VoidFunc;
    m_hit = prototype.hit ? prototype.hit : NoHit;
}

// --- the record ---------------------------------------------------------------------------------

void Projectile::Write(ByteStreamWriter& writer)
{
    // The order of the fields has to match Read: base part, kind, position, direction, up vector,
    // speed.
    BEntity::Write(writer);
    // A projectile without a kind is written as kind 0; a plain cast would turn -1 into 255.
    writer.WriteUInt8(static_cast<std::uint8_t>(m_kind < 0 ? 0 : m_kind));
    WriteVector3(writer, m_position);
    WriteVector3(writer, m_direction);
    WriteVector3(writer, m_up);
    writer.WriteFloat(m_speed);
}

void Projectile::Read(ByteStreamReader& reader)
{
    BEntity::Read(reader);
    // The values go into locals and reach the members only after every test has passed, so a
    // refused record leaves the flight state as it was. The base part has already been read by
    // then.
    std::uint8_t kind = 0;
    Vector3 position, direction, up;
    float speed = 0.0f;
    const bool ok = reader.ReadUInt8(kind) && ReadVector3(reader, position) && ReadVector3(reader, direction) &&
                    ReadVector3(reader, up) && reader.ReadFloat(speed);
    if (!ok) {
        qlog::Line("ERROR: Projectile::Read refused a projectile record that is cut short");
        reader.SetFailed();
        return;
    }
    if (!FindProjectilePrototype(kind)) {
        qlog::Printf("ERROR: Projectile::Read refused a projectile of kind %u, which does not exist\n", unsigned(kind));
        reader.SetFailed();
        return;
    }
    // A projectile without a kind accepts the record's. One that has a kind must match it, because
    // its functions, damage and lifetime came from that kind's prototype.
    if (m_kind >= 0 && m_kind != kind) {
        qlog::Printf("ERROR: Projectile::Read refused a record of kind %u for a projectile of kind %d\n",
                     unsigned(kind), int(m_kind));
        reader.SetFailed();
        return;
    }
    if (!odeconv::IsFinite(position) || !odeconv::IsFinite(direction) || !odeconv::IsFinite(up) || !IsFinite(speed)) {
        qlog::Line("ERROR: Projectile::Read refused a projectile record with a value that is not finite");
        reader.SetFailed();
        return;
    }
    // Only the kind number is stored; the prototype's other values are loaded by CopyPrototype
    // alone.
    m_kind = kind;
    m_position = position;
    m_direction = direction;
    m_up = up;
    m_speed = speed;
}

// --- contacts and updates -------------------------------------------------------------------------

void Projectile::Touch(NetObject* other, const Vector3& position, const Vector3& normal)
{
    // Returning here lets a projectile pass through checkpoints and sensors without running its
    // hit function.
    if (other && (other->GetType() == TypeCheckpoint || other->GetType() == TypeSensor)) return;
    if (!other && IsHost() && ThrowsDirt(m_kind)) {
        if (ParticleSystem* particles = ParticleSystem::Instance()) {
            auto dirt = std::make_unique<DebrisEmitter>("dirt");
            EmissionParams* p = dirt->GetParams();
            // Starts 2 units out along the normal, clear of the surface that was struck.
            p->position = position + normal * 2.0f;
            p->direction = normal;
            p->spread = 1.3f;
            p->speedMin = 0.005f;
            p->speedRange = 0.025f;
            p->lifeMin = 1500.0f;
            dirt->SetLifetime(10.0f);
            // A fifth of the current frame time: a 20 ms frame gives 4.
            dirt->SetInterval(0.2f * GameFrameTime());
            particles->AddEmitter(std::move(dirt));
        }
    }
    m_hit(*this, other, position, normal);
}

void Projectile::UpdateMatrix()
{
    if (m_body && m_body->GetId()) {
        m_matrix = m_body->GetRotation();
        return;
    }
    BEntity::UpdateMatrix();
}

void Projectile::SetMatrix(const Matrix4& matrix)
{
    // Both copies are set. If the body kept its old rotation, the next UpdateMatrix would copy
    // that back over m_matrix.
    if (m_body && m_body->GetId()) m_body->SetRotation(matrix);
    m_matrix = matrix;
}

Vector3 Projectile::GetVelocity() const
{
    if (m_body && m_body->GetId()) return m_body->GetLinearVelocity();
    return m_direction * m_speed;
}

bool Projectile::GetCullingBox(Vector3& min, Vector3& max) const
{
    if (!m_model) return false;
    return BEntity::GetCullingBox(min, max);
}

void Projectile::Draw()
{
    const Model* model = m_model ? m_model->Get() : nullptr;
    if (!model) return;
    if (m_body && m_body->GetId()) model->Draw(m_body->GetPosition(), m_body->GetRotation());
    else model->Draw(m_position, m_matrix);
}

void Projectile::Release()
{
    // The manager disposes of the object, so callers must not use it after this call.
    if (EntityManager* manager = EntityManager::Instance()) manager->Delete(this);
}

void Projectile::Update() { UpdateFor(GameFrameTime()); }

void Projectile::UpdateFor(float frameMs)
{
    // A negative, infinite or NaN frame time becomes 0. The value is stored before m_update runs,
    // since that function receives only the projectile.
    m_frameMs = std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    UpdateMatrix();
    UpdateLifetime(m_frameMs);
    m_update(*this);
}

void Projectile::UpdateRemote() { UpdateRemoteFor(GameFrameTime()); }

// Leaves out the lifetime countdown, so a remote copy neither runs its final hit nor asks for
// removal by itself.
void Projectile::UpdateRemoteFor(float frameMs)
{
    m_frameMs = std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    UpdateMatrix();
    m_update(*this);
}

void Projectile::UpdateLifetime(float frameMs)
{
    // With 16 ms frames a lifetime of 500 is down to 4 after 31 frames and ends in the 32nd, if
    // nothing else changes it.
    if (std::isfinite(frameMs) && frameMs > 0.0f) m_lifetime -= frameMs;
    // Once its removal is asked for, a projectile has ended: the hit of its end runs once.
    if (m_lifetime > 0.0f || IsRemovalPending()) return;
    // Copied because the hit function takes its position and normal by reference and may change
    // these members while it runs.
    const Vector3 position = m_position;
    const Vector3 up = m_up;
    // Passing the projectile as its own other tells the hit function that the lifetime ended and
    // nothing was struck; the up vector serves as the normal.
    m_hit(*this, this, position, up);
    RequestRemoval();
}

void Projectile::CopyFrom(BEntity& other)
{
    // Takes over the flight state only; kind, lifetime and body stay as they are. The other entity
    // is released even when it is no projectile, so the caller must not use it afterwards.
    if (auto* shot = dynamic_cast<Projectile*>(&other)) {
        m_position = shot->m_position;
        m_direction = shot->m_direction;
        m_up = shot->m_up;
        m_speed = shot->m_speed;
    } else {
        qlog::Line("ERROR: Projectile::CopyFrom was given an entity that is no projectile");
    }
    other.Release();
}

bool Projectile::Spawn()
{
    SetType(TypeProjectile);
    return m_launch(*this);
}

// May run more than once, since the destructor calls it too. Each part is cleared as it goes, and
// the channel becomes -1 so that a second call cannot stop a sound that has since taken over that
// channel.
void Projectile::Cleanup()
{
    if (m_soundChannel >= 0)
        if (SoundManager* sound = SoundManager::Instance()) sound->StopSound(m_soundChannel);
    m_soundChannel = -1;
    DetachTrail();
    m_vision.reset();
    // The geom leaves the body before the body goes.
    if (m_geom) m_geom->SetBody(nullptr);
    m_body.reset();
}

// --- the parts a launch makes -----------------------------------------------------------------------

bool Projectile::CreateBody(bool autoDisable, float threshold)
{
    float lx = m_volume.size[0], ly = m_volume.size[1], lz = m_volume.size[2];
    // A sphere gets the mass of its enclosing cube: a radius of 0.5 in size[1] gives edges of 1.
    if (m_volume.kind == BoundingVolume::Sphere) lx = ly = lz = 2.0f * m_volume.size[1];
    dMass mass;
    if (!RigidBody::BoxMass(mass, 1.0f, lx, ly, lz) || !RigidBody::ScaleMass(mass, 5.0f)) return false;
    auto body = std::make_unique<RigidBody>();
    // Up to here a failure leaves m_body and the geom's attachment unchanged, because the new body
    // is still a local.
    if (!body->Create() || !body->SetMass(mass)) return false;
    body->SetGravityMode(true);
    body->SetPosition(m_position);
    body->SetRotation(m_matrix);
    body->SetLinearVelocity(m_direction * m_speed);
    body->SetAutoDisable(autoDisable, threshold);
    // The geom moves to the new body before m_body is replaced, so a previous body is destroyed
    // with the geom already off it.
    if (m_geom) m_geom->SetBody(body.get());
    m_body = std::move(body);
    return true;
}

VisionSensor& Projectile::MakeVision()
{
    // Made on first request; later calls return the same sensor, and the reference holds until
    // Cleanup.
    if (!m_vision) m_vision = std::make_unique<VisionSensor>();
    return *m_vision;
}

DirectedEmitter* Projectile::GetTrail() const
{
    // The emitter can end before the projectile does, so the stored pointer is checked through
    // Running and not used directly. Fetch the trail again for each use.
    return DirectedEmitter::Running(m_trail, this);
}

void Projectile::DetachTrail()
{
    if (DirectedEmitter* trail = GetTrail()) trail->LetGo();
    m_trail = nullptr;
}

void Projectile::RequestRemoval()
{
    // Without a server this does nothing: removal is the host's decision.
    if (Server* server = Server::Instance()) server->RemoveEntity(this);
}

bool Projectile::IsHost() { return Server::Instance() != nullptr; }

// --- explosions -----------------------------------------------------------------------------------

Projectile* CreateExplosion(std::int32_t ownerId, const Vector3& position, std::int32_t kind)
{
    // The range test relies on the explosion kinds having consecutive values. Any other kind is
    // refused, even when the table has a row for it.
    const ProjectilePrototype* prototype =
        kind >= KindExplosion5 && kind <= KindExplosion20 ? FindProjectilePrototype(kind) : nullptr;
    if (!prototype) {
        qlog::Printf("<CreateExplosion> No explosion of kind %d.\n", int(kind));
        return nullptr;
    }
    EntityManager* entities = EntityManager::Instance();
    Projectile* blast = entities ? entities->NewProjectile() : nullptr;
    if (!blast) {
        qlog::Write("<CreateExplosion> Failed to alloc a projectile.\n");
        return nullptr;
    }
    // Must come before SetOwnerId, because it resets the owner to NoOwner.
    blast->CopyPrototype(*prototype);
    blast->SetPosition(position);
    blast->SetDirection(UnitX);
    blast->SetUp(UnitY);
    blast->SetSpeed(0.0f);
    blast->SetOwnerId(ownerId);
    if (Server* server = Server::Instance()) {
        // Registered last, when kind, place and owner are complete.
        server->RegisterEntity(blast);
    } else {
        // Only the host makes entities; a client learns of blasts from the host.
        blast->Release();
        return nullptr;
    }
    return blast;
}
