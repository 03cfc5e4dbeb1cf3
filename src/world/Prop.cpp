/*
 * Runs a level prop from setup to removal. Setup or Read fills in kind, model and mass, and Spawn
 * turns them into a geom, a body unless the prop is a wall, and emitters. The collision step calls
 * Touch, which only lowers health and pushes the body; the next UpdateFor acts on the result by
 * copying the geom's pose and asking the server to remove a broken or fallen prop. On clients
 * UpdateRemoteFor does no more than advance timers and contacts, while pose arrives through Read
 * into m_received and takes effect in ApplyNetworkState. Touch and AdvanceFrame share the step
 * counter that tells a new knock from a lasting one.
 */
#include "world/Prop.h"

#include "app/Log.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "render/DirectedEmitter.h"
#include "render/FileRecords.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ParticleSystem.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/CreateGeomForModel.h"
#include "world/EntityManager.h"
#include "world/OdeConvert.h"
#include "world/PhysicsWorld.h"
#include "world/Projectile.h"
#include "world/Vehicle.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* HitSound = "misc/hit.wav";
// A prop knocking the level harder than this is heard.
constexpr float LoudLandingSpeed = 25.0f;

// A blown-up prop's blast is the weapons' explosion unless a test puts its own in.
Prop::Links& TheLinks()
{
    static Prop::Links links{[](std::int32_t ownerId, const Vector3& position, std::int32_t kind) {
        CreateExplosion(ownerId, position, kind);
    }};
    return links;
}

// Without a timer the frame time is 0, which AdvanceFrame treats as a stopped clock.
float GameFrameTime()
{
    const Timer* timer = Timer::Instance();
    return timer ? static_cast<float>(timer->GameDelta()) : 0.0f;
}

// A float damage as whole points, within what health can hold.
int WholePoints(float value)
{
    // Converting NaN or an out-of-range float to int is undefined, so both are dealt with before
    // the cast. The limit of 2.0e9 also leaves room for the caller to negate the result.
    if (std::isnan(value)) return 0;
    constexpr float limit = 2.0e9f;
    return static_cast<int>(std::clamp(value, -limit, limit));
}

void PlayHit(const Vector3& where, bool effectsVolume)
{
    if (SoundManager* sound = SoundManager::Instance())
        sound->PlaySound(HitSound, &where, nullptr, effectsVolume ? sound->GetEffectsVolume() : 255, false, false,
                         nullptr, nullptr);
}

}  // namespace

void Prop::SetLinks(Links links) { TheLinks() = std::move(links); }
const Prop::Links& Prop::GetLinks() { return TheLinks(); }

Prop::Prop() : BEntity(TypeProp) {}

Prop::~Prop() { Cleanup(); }

bool Prop::IsKnownKind(std::int32_t kind)
{
    return kind == KindWall || kind == KindBreakable || kind == KindSolid || kind == KindExplosive ||
           kind == KindInert;
}

bool Prop::IsPlainModelName(std::string_view name)
{
    if (name.empty() || name.size() > MaxModelNameLength) return false;
    if (name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Compared as unsigned because bytes above 127 are negative where char is signed. The
        // range leaves out the space (32) and the delete character (127).
        return u > 32 && u < 127 && c != '/' && c != '\\' && c != ':';
    });
}

bool Prop::Setup(std::int32_t kind, std::string_view modelName, const Vector3& position, const Vector3& direction,
                 const Vector3& up, float mass, std::int32_t health)
{
    // These checks come before any member is written, so a refused call leaves the prop as it was.
    // A model that fails to load further down does not: kind, name, mass and health are already
    // set by then.
    if (!IsKnownKind(kind) || !IsPlainModelName(modelName)) {
        qlog::Printf("<Prop::Setup>Prop kind %d with model \"%s\" refused.\n", static_cast<int>(kind),
                     PrintableName(std::string(modelName.substr(0, MaxModelNameLength))).c_str());
        return false;
    }
    if (!IsSaneMass(mass) || !IsSanePosition(position)) {
        qlog::Write("<Prop::Setup>A mass or position the physics cannot take: prop refused.\n");
        return false;
    }
    m_kind = kind;
    m_modelName = modelName;
    m_mass = mass;
    m_health = health;
    if (!LoadModel(m_modelName)) return false;
    SetDirection(direction);
    SetUp(up);
    // The matrix must hold the new direction and up before the pivot is rotated by it. With no
    // rotation, a pivot of (0, 1, 0) and a requested point of (10, 5, 0) put the prop's origin at
    // (10, 4, 0).
    UpdateMatrix();
    // The model's pivot lands on the point given.
    const Model* model = m_model ? m_model->Get() : nullptr;
    const Vector3 pivot = model && model->HasPivot() ? model->Pivot() : ZeroVector;
    SetPosition(position - m_matrix.RotateVector(pivot));
    return true;
}

// Needs kind, model name and mass from Setup or Read. The geom is local until SetGeom, so an early
// return frees it.
bool Prop::Spawn()
{
    SetType(TypeProp);
    if (!LoadModel(m_modelName)) return false;
    UpdateMatrix();
    BoundingVolume volume;
    std::unique_ptr<Geom> geom = CreateGeomForModel(m_model.get(), volume);
    if (!geom) return false;
    geom->SetData(GeomSolid, this);
    geom->SetCollisionBits(CatProp, MaskProp);

    m_body.reset();
    if (IsStatic()) {
        // The wall stands where it is put: its geom alone, no body to fall or be pushed.
        geom->SetPosition(m_position);
        geom->SetRotation(m_matrix);
    } else {
        auto body = std::make_unique<RigidBody>();
        dMass mass;
        const bool sphere = volume.kind == BoundingVolume::Sphere;
        // The density of 1 only gives the mass its shape and distribution; ScaleMass then applies
        // m_mass. The chain stops at the first step that fails. For a sphere size[1] serves as the
        // radius.
        const bool made = body->Create() &&
                          (sphere ? RigidBody::SphereMass(mass, 1.0f, volume.size[1])
                                  : RigidBody::BoxMass(mass, 1.0f, volume.size[0], volume.size[1], volume.size[2])) &&
                          RigidBody::ScaleMass(mass, m_mass) && body->SetMass(mass);
        if (!made) {
            qlog::Printf("<Prop::Spawn>No body for the prop \"%s\".\n", PrintableName(m_modelName).c_str());
            return false;
        }
        body->SetGravityMode(true);
        body->SetPosition(m_position);
        body->SetRotation(m_matrix);
        body->SetAutoDisable(true, 0.06f);
        body->SetDamping(true, 0.1f, 0.4f);
        // The body has its pose before the geom is attached, because an attached geom takes its
        // pose from the body. That is why only the wall's branch places the geom directly.
        geom->SetBody(body.get());
        m_body = std::move(body);
    }
    SetGeom(std::move(geom));

    ReleaseEmitters();
    if (ParticleSystem* particles = ParticleSystem::Instance()) {
        // The system appends the new emitters to its list, so those from the old count onward are
        // this prop's. The earlier ones were let go just above, so a second spawn does not keep
        // two sets.
        const std::size_t before = particles->EmitterCount();
        particles->AddModelEmitters(m_model->Get()->Emitters(), this);
        for (std::size_t i = before; i < particles->EmitterCount(); ++i)
            if (auto* emitter = dynamic_cast<DirectedEmitter*>(particles->GetEmitter(i))) m_emitters.push_back(emitter);
    }
    m_contacts.clear();
    return true;
}

// The list holds plain pointers the prop does not own, so emitters are let go here and not
// deleted.
void Prop::ReleaseEmitters()
{
    // Only an emitter the system still runs for this prop is touched.
    for (DirectedEmitter* emitter : m_emitters)
        if (DirectedEmitter* live = DirectedEmitter::Running(emitter, this)) live->LetGo();
    m_emitters.clear();
}

// Also run by the destructor. A second call finds the lists and the body already empty.
void Prop::Cleanup()
{
    ReleaseEmitters();
    m_body.reset();
    m_contacts.clear();
}

void Prop::Release()
{
    if (EntityManager* manager = EntityManager::Instance()) manager->Delete(this);
}

void Prop::Update() { UpdateFor(GameFrameTime()); }

void Prop::AdvanceFrame(float frameMs)
{
    // A negative, infinite or NaN frame time counts as 0, so it can neither spoil the sound timer
    // nor move the contact step.
    const float dt = std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    if (dt > 0.0f) {
        // The physics steps exactly when the game clock moves.
        ++m_contactStep;
        // Keeps contacts touched in the step just gone and drops older ones. With the counter now
        // at 10, an entry of 9 stays and an entry of 8 goes.
        for (auto it = m_contacts.begin(); it != m_contacts.end();)
            it = it->second + 1 < m_contactStep ? m_contacts.erase(it) : std::next(it);
    }
    m_hitSoundTimer += dt;
    UpdateMatrix();
}

void Prop::UpdateFor(float frameMs)
{
    AdvanceFrame(frameMs);
    if (m_geom && m_geom->GetId()) {
        BEntity::SetPosition(m_geom->GetPosition());
        BEntity::SetMatrix(m_geom->GetRotation());
    }
    // A prop already waiting to be removed stops here, so an explosive one does not blast again on
    // a later frame.
    if (IsRemovalPending()) return;
    const bool fell = m_position.y < FallLimit;
    const bool broken = m_health < 1 && Breaks(m_kind);
    Server* server = Server::Instance();
    if ((!fell && !broken) || !server) return;
    // The blast needs the broken state, so an explosive prop that merely falls out of the world
    // goes quietly.
    if (broken && m_kind == KindExplosive && GetLinks().createExplosion)
        GetLinks().createExplosion(0, m_position, BlastKind);
    server->RemoveEntity(this);
}

void Prop::UpdateRemote() { UpdateRemoteFor(GameFrameTime()); }

void Prop::UpdateRemoteFor(float frameMs) { AdvanceFrame(frameMs); }

bool Prop::IsNewContact(const BEntity& other)
{
    // A repeated touch refreshes the stored step, so a lasting contact stays known. Last touched
    // in step 5, an entity touching in step 6 is still the same knock; in step 7 it is a new one.
    auto [it, added] = m_contacts.try_emplace(other.GetSerial(), m_contactStep);
    if (added) return true;
    const std::uint64_t last = it->second;
    it->second = m_contactStep;
    return last + 1 < m_contactStep;
}

void Prop::AddHealth(int amount)
{
    // Summed in 64 bits and then clamped, so repeated damage stops at the lowest int instead of
    // wrapping round to a healthy prop.
    const long long sum = static_cast<long long>(m_health) + amount;
    m_health = static_cast<std::int32_t>(
        std::clamp<long long>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void Prop::Touch(NetObject* other, const Vector3& position, const Vector3&)
{
    // A null other is the level itself, which makes a sound but costs no health.
    if (!other) {
        if (m_hitSoundTimer > HitSoundGap) {
            if (GetVelocity().Length() > LoudLandingSpeed) PlayHit(GetPosition(), false);
            m_hitSoundTimer = 0.0f;
        }
        return;
    }
    auto* entity = dynamic_cast<BEntity*>(other);
    if (!entity) return;
    const std::int32_t type = other->GetType();
    if (type == TypeVehicle || type == TypeProp) {
        // Every pair of shapes that meets reports the knock, in every step they stay together:
        // only its first touch counts.
        if (!IsNewContact(*entity)) return;
        const float closing = (entity->GetVelocity() - GetVelocity()).Length();
        if (!std::isfinite(closing) || closing < float(HarmlessClosingSpeed)) return;
        // Capped so that the cast stays within int. Speeds under 26 have already returned, so the
        // change in health is below zero: 26 costs 1 point and 40.7 costs 15.
        const int s = static_cast<int>(std::min(closing, 1.0e6f));
        if (m_hitSoundTimer > HitSoundGap) {
            PlayHit(GetPosition(), true);
            m_hitSoundTimer = 0.0f;
        }
        AddHealth(25 - s);
    } else if (type == TypeProjectile) {
        const auto* impact = dynamic_cast<const ShotImpact*>(other);
        // A shot that stays against the prop (a mine come to rest on it) hurts it once.
        if (!impact || !IsNewContact(*entity)) return;
        // Fractions are dropped, so 12.9 damage takes 12 points. The wall loses health too but is
        // not pushed.
        AddHealth(-WholePoints(impact->GetDamage()));
        if (!IsStatic()) PushedBy(*entity, impact->GetPushForce(), impact->GetKind(), position);
    }
}

void Prop::PushedBy(const BEntity& shot, float force, std::int32_t kind, const Vector3& position)
{
    if (!m_body || !m_body->GetId()) return;
    const bool blast = kind >= ShotImpact::FirstExplosionKind && kind <= ShotImpact::LastExplosionKind;
    // A blast pushes from its centre towards the point of contact; other shots push along their
    // own direction. A zero vector has no direction to normalize and is turned away below.
    const Vector3 away = blast ? position - shot.GetPosition() : shot.GetDirection();
    if (away.LengthSquared() == 0.0f || !odeconv::IsFinite(away) || !std::isfinite(force)) return;
    // Spawn lets a resting body fall asleep, and adding a force does not wake it.
    m_body->Enable();
    // The push acts for this one step: scaled to the step, it gives the same impulse at any
    // frame rate.
    const PhysicsWorld* world = PhysicsWorld::Instance();
    const float step = world && world->GetStepSeconds() > 0.0f ? world->GetStepSeconds() : PushReferenceStep;
    // A force of 600 with a step of 1/120 s becomes 1200 for half the time, the same impulse as
    // 600 over 1/60 s.
    m_body->AddForceAtPos(Normalize(away) * (force * PushReferenceStep / step), position);
}

Vector3 Prop::GetVelocity() const
{
    return m_body && m_body->GetId() ? m_body->GetLinearVelocity() : ZeroVector;
}

Vector3 Prop::DrawPosition() const
{
    // The geom's pose comes first because UpdateRemoteFor does not copy it into m_position on
    // clients.
    return m_geom && m_geom->GetId() ? m_geom->GetPosition() : m_position;
}

Matrix4 Prop::DrawRotation() const
{
    return m_geom && m_geom->GetId() ? m_geom->GetRotation() : m_matrix;
}

void Prop::Draw()
{
    const Model* model = m_model ? m_model->Get() : nullptr;
    if (!model) return;
    model->Draw(DrawPosition(), DrawRotation());
}

// --- the record -------------------------------------------------------------------------------

void Prop::Write(ByteStreamWriter& writer)
{
    // The order of fields here must match Read: base, kind, name, mass, body state. The
    // hand-written state at the end has to keep the layout of the body's own record, as Read takes
    // both through the same BodyState.
    BEntity::Write(writer);
    writer.WriteUInt8(static_cast<std::uint8_t>(m_kind & 0xFF));
    WriteString(writer, m_modelName);
    writer.WriteFloat(m_mass);
    if (m_body && m_body->GetId()) {
        m_body->Write(writer);
        return;
    }
    // The wall (or a prop not spawned yet): where it stands, at rest.
    Quaternion q = IdentityQuaternion;
    if (m_geom && m_geom->GetId()) {
        dQuaternion ode;
        dGeomGetQuaternion(m_geom->GetId(), ode);
        q = {static_cast<float>(ode[0]), static_cast<float>(ode[1]), static_cast<float>(ode[2]),
             static_cast<float>(ode[3])};
    }
    WriteVector3(writer, DrawPosition());
    WriteQuaternion(writer, q);
    WriteVector3(writer, ZeroVector);
    WriteVector3(writer, ZeroVector);
}

void Prop::Read(ByteStreamReader& reader)
{
    BEntity::Read(reader);
    std::uint8_t kind = 0;
    std::string name;
    float mass = 0.0f;
    // Reading stops at the first field that fails, so the later ones keep their defaults and the
    // record is refused below.
    bool ok = reader.ReadUInt8(kind) && ReadString(reader, name) && reader.ReadFloat(mass);
    // Read into a copy: the received state changes only when the whole record is good.
    BodyState state = m_received;
    if (ok) {
        state.Read(reader);
        ok = reader.Ok();
    }
    if (!ok) {
        qlog::Line("ERROR: Prop::Read refused a prop record that is cut short or malformed");
        reader.SetFailed();
        return;
    }
    if (!IsKnownKind(kind) || !IsPlainModelName(name) || !IsSaneMass(mass) || !IsSanePosition(state.position)) {
        qlog::Printf("ERROR: Prop::Read refused a prop record of kind %u, model \"%s\"\n", unsigned(kind),
                     PrintableName(name.substr(0, MaxModelNameLength)).c_str());
        reader.SetFailed();
        return;
    }
    m_kind = kind;
    m_modelName = std::move(name);
    m_mass = mass;
    // Only stored here; the body or geom moves when ApplyNetworkState is called.
    m_received = state;
}

void Prop::ApplyNetworkState()
{
    if (!m_received.IsValid()) return;
    const BodyState& s = m_received;
    // Angular velocity goes before linear. Both are Vector3, so swapping them would still compile.
    if (m_body && m_body->GetId()) m_body->SetState(s.position, s.orientation, s.angularVelocity, s.linearVelocity);
    if (IsStatic() && m_geom && m_geom->GetId()) {
        m_geom->SetPosition(s.position);
        m_geom->SetQuaternion(s.orientation);
    }
    BEntity::SetPosition(s.position);
}

BEntity* Prop::MakeReceived(ByteStreamReader& reader)
{
    EntityManager* manager = EntityManager::Instance();
    Prop* prop = manager ? manager->NewProp() : nullptr;
    if (!prop) {
        qlog::Write("Failed to allocate lvlObj\n");
        reader.SetFailed();
        return nullptr;
    }
    // Read comes before Spawn, which needs the kind, model and mass. The received state is applied
    // last, because the body it goes to exists only after Spawn.
    prop->Read(reader);
    if (!reader.Ok()) {
        prop->Release();
        return nullptr;
    }
    if (!prop->Spawn()) {
        qlog::Write("Failed to init level;\n");
        prop->Release();
        return nullptr;
    }
    prop->ApplyNetworkState();
    return prop;
}

void Prop::RefreshReceived(BEntity& entity)
{
    if (auto* prop = dynamic_cast<Prop*>(&entity)) prop->ApplyNetworkState();
}

void Prop::CopyFrom(BEntity& other)
{
    if (auto* prop = dynamic_cast<Prop*>(&other)) {
        BEntity::SetPosition(prop->GetPosition());
        UpdateMatrix();
        m_received = prop->m_received;
        ApplyNetworkState();
    } else {
        qlog::Line("ERROR: Prop::CopyFrom was given an entity that is no prop");
    }
    // The other entity is released in either case, even when it is no prop, so the caller must not
    // use it afterwards.
    other.Release();
}
