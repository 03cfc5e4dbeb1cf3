/*
 * Runs a car from spawning to clean-up: its model, physics body, weapons, items, sounds and
 * emitters. UpdateFor drives a car simulated here, while UpdateRemoteFor only refreshes one whose
 * state comes from elsewhere. Between updates, collisions arrive through Touch, which works out
 * harm, pushes the chassis and passes on to CheckDeath. The two halves share m_contacts,
 * m_damageDealt and m_inTheAir, which Touch fills and the updates age or reset. For the network,
 * Write and Read carry the record, and ApplyNetworkState moves a received state onto the car in
 * play.
 */
#include "world/Vehicle.h"

#include "app/Application.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "math/MatrixHelpers.h"
#include "math/Vector4.h"
#include "platform/gfx/Effect.h"
#include "render/Camera.h"
#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"
#include "render/FlareEmitter.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ParticleSystem.h"
#include "render/SetWorldMatrix.h"
#include "render/SmokeEmitter.h"
#include "sound/SoundFollowEntity.h"
#include "sound/SoundManager.h"
#include "world/EntityManager.h"
#include "world/OdeConvert.h"
#include "world/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// One set of links serves all vehicles. As a local static it is built on first use, so it does not
// depend on the order in which other statics are initialised.
Vehicle::GameLinks& TheLinks()
{
    static Vehicle::GameLinks links;
    return links;
}

constexpr const char* EngineSound = "Engine/dieselengine.wav";
constexpr const char* ScreechSound = "misc/screech.wav";
constexpr const char* HitSound = "misc/hit.wav";
constexpr float ScreechAngularSpeed = 1.3f;
constexpr float DustInterval = 25.0f;
constexpr float SmokeInterval = 30.0f;
constexpr float FireInterval = 5.0f;
// Measured against m_hitSoundTimer, which sums the frame times.
constexpr float HitSoundGap = 100.0f;
constexpr float DeathJump = 65.0f;
constexpr float TeleportSpeed = 8.0f;

// Without a timer the frame counts as zero long, which the updates treat as a clock standing
// still.
float GameFrameTime()
{
    const Timer* timer = Timer::Instance();
    return timer ? static_cast<float>(timer->GameDelta()) : 0.0f;
}

// One of the random offsets (-1.5 to 1.5) that keep a burning car's smoke and flames flickering.
float Flicker()
{
    return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) * 3.0f - 1.5f;
}

// The sum is made as an int and then limited, so a score stays at 127 instead of wrapping to -128.
std::int8_t AddClamped(std::int8_t value, int change)
{
    return static_cast<std::int8_t>(std::clamp(int(value) + change, -128, 127));
}

// The type tag is tested first and the cast confirms it, so null or an object of another class
// gives null.
Vehicle* AsVehicle(NetObject* object)
{
    return object && object->GetType() == NetObject::TypeVehicle ? dynamic_cast<Vehicle*>(object) : nullptr;
}

// A float damage as whole health points, within what health can hold.
int TruncateDamage(float value)
{
    if (!std::isfinite(value)) return value > 0.0f ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    // The limit lies just inside the range of int, so the conversion cannot overflow. Fractions
    // are cut towards zero: -12.7 becomes -12.
    constexpr float limit = 2.0e9f;
    return static_cast<int>(std::clamp(value, -limit, limit));
}

}  // namespace

void Vehicle::SetGameLinks(GameLinks links) { TheLinks() = std::move(links); }
const Vehicle::GameLinks& Vehicle::Links() { return TheLinks(); }

Vehicle::Vehicle() : BEntity(TypeVehicle) {}

Vehicle::~Vehicle()
{
    Cleanup();
    m_activeItems.clear();
    m_itemsToSend.clear();
}

bool Vehicle::Spawn()
{
    SetType(TypeVehicle);
    const std::string chosen = m_modelName.empty() ? std::string(DefaultModel) : m_modelName;
    if (!LoadModel(chosen)) {
        // When the default itself was the choice, a second attempt would only fail again.
        if (chosen == DefaultModel) return false;
        qlog::Printf("WARNING Vehicle::Spawn: the car model \"%s\" cannot be loaded; the car is a %s\n", chosen.c_str(),
                     DefaultModel);
        if (!LoadModel(DefaultModel)) return false;
        // The name is changed to match the model really loaded.
        m_modelName = DefaultModel;
    }
    if (m_modelName.empty()) m_modelName = DefaultModel;
    const Model* model = m_model->Get();

    // The items start empty; the weapons are loaded. The turret sits on the first hardpoint and
    // fires from the muzzle of the weapon in hand.
    m_itemManager.Initialize(*this);
    m_weapons.Initialize(*this);
    m_weapons.SetTurretOffset(model->HardpointCount() > 0 ? model->Hardpoints().front().position : ZeroVector);
    const ModelHandle* weaponModel = m_weapons.CurrentModel();
    const Model* turret = weaponModel ? weaponModel->Get() : nullptr;
    m_weapons.SetMuzzleOffset(turret && turret->HasMuzzle() ? turret->Muzzle() : ZeroVector);

    // Read starts from a copy of m_received and ApplyNetworkState loops up to this count, so it
    // has to be set before any record is handled.
    m_received.wheelCount = static_cast<std::uint8_t>(std::min<std::uint32_t>(model->SubMeshCount(), BodyStateSet::MaxWheels));
    m_health = FullHealth;
    m_alive = true;
    m_respawnPending = false;
    m_lives = StartLives;
    m_activeItems.clear();
    m_itemsToSend.clear();
    m_contacts.clear();

    // Building the body comes before the sounds and emitters, so a failure here has none of those
    // to undo.
    if (!m_car.Build(*m_model, this)) {
        ReleaseModel();
        m_weapons.Release();
        m_alive = false;
        return false;
    }
    // Has to follow Build, because it moves the physics car as well as the entity.
    SetPosition(FirstAppearance);

    if (SoundManager* sound = SoundManager::Instance())
        m_engineChannel = sound->PlaySound(EngineSound, &ZeroVector, nullptr, sound->GetVehicleVolume(), true, true,
                                           nullptr, nullptr);
    m_screeching = false;
    m_screechChannel = -1;

    // Also depends on Build: the dust emitters take their places from the wheel anchors.
    CreateEmitters();

    m_lapStartTime = 0.0f;
    m_bestLapTime = 0.0f;
    m_finishTime = 0.0f;
    // These are the neutral values for TouchedByShot: all of a shot's damage counts and none goes
    // back to the shooter.
    m_damageFactor = 1.0f;
    m_reflectFactor = 0.0f;
    m_damageDealt = 0;
    m_frags = 0;
    m_suicides = 0;
    return true;
}

void Vehicle::CreateEmitters()
{
    ParticleSystem* particles = ParticleSystem::Instance();
    if (!particles) return;
    const Model* model = m_model ? m_model->Get() : nullptr;
    if (model) {
        // AddModelEmitters hands back no pointers, so the car's emitters are found as those added
        // past the old count.
        const std::size_t before = particles->EmitterCount();
        particles->AddModelEmitters(model->Emitters(), this);
        for (std::size_t i = before; i < particles->EmitterCount(); ++i)
            m_modelEmitters.push_back(static_cast<DirectedEmitter*>(particles->GetEmitter(i)));
    }

    // Sets up an endless emitter and gives it to the particle system, which owns it from then on.
    // The pointer returned is only borrowed and must pass through Live before each use.
    auto add = [&](std::unique_ptr<DirectedEmitter> emitter, const Vector3& offset, float spread, float speedMin,
                   float speedRange, float life, float interval) {
        EmissionParams* p = emitter->GetParams();
        p->localOffset = offset;
        p->localDirection = UnitY;
        p->spread = spread;
        p->speedMin = speedMin;
        p->speedRange = speedRange;
        p->lifeMin = life;
        emitter->SetLifetime(kEndlessLife);
        emitter->SetInterval(interval);
        emitter->SetOwner(this);
        DirectedEmitter* kept = emitter.get();
        particles->AddEmitter(std::move(emitter));
        return kept;
    };
    // The car's own emitters start with interval 0, the value UpdateEffects uses to quiet them,
    // and stay so until it raises the interval.
    m_smoke = add(std::make_unique<SmokeEmitter>(), {0.0f, 3.0f, -5.0f}, 0.8f, 0.0058f, 0.0051f, 1500.0f, 0.0f);
    for (int i = 0; i < 2; ++i) {
        // Dust comes from wheels 2 and 3. If the car has fewer wheels, the emitter sits one unit
        // below the car's origin.
        const std::size_t wheel = 2 + static_cast<std::size_t>(i);
        const Vector3 anchor = wheel < m_car.GetWheelCount() ? m_car.GetWheel(wheel).anchor : ZeroVector;
        m_dust[i] = add(std::make_unique<SmokeEmitter>(), anchor - UnitY, 0.5f, 0.0005f, 0.0001f, 3500.0f, 0.0f);
    }
    m_fire = add(std::make_unique<FlareEmitter>(), {0.0f, 3.2f, 5.5f}, 1.5f, 0.0051f, 0.0051f, 250.0f, 0.0f);
}

DirectedEmitter* Vehicle::Live(DirectedEmitter* emitter) const { return DirectedEmitter::Running(emitter, this); }

void Vehicle::ReleaseEmitters()
{
    // Gathers the model's emitters and the four named ones, some of which may be null or already
    // finished; Live sorts those out.
    std::vector<DirectedEmitter*> mine = m_modelEmitters;
    mine.insert(mine.end(), {m_smoke, m_fire, m_dust[0], m_dust[1]});
    for (DirectedEmitter* emitter : mine) {
        if (DirectedEmitter* live = Live(emitter)) live->LetGo();
    }
    m_modelEmitters.clear();
    m_smoke = m_fire = nullptr;
    m_dust = {};
}

void Vehicle::StopScreech()
{
    // The channel is -1 when no sound was started. m_screeching is kept apart from it because the
    // dust also runs without a sound manager.
    if (m_screechChannel >= 0)
        if (SoundManager* sound = SoundManager::Instance()) sound->StopSound(m_screechChannel);
    m_screechChannel = -1;
    m_screeching = false;
}

void Vehicle::Cleanup()
{
    // Handles and lists are reset as they are released, so running this again, as the destructor
    // does, does not stop the same sound twice.
    m_alive = false;
    SoundManager* sound = SoundManager::Instance();
    if (sound && m_engineChannel >= 0) sound->StopSound(m_engineChannel);
    m_engineChannel = -1;
    // The screech follows this car: it must not outlive it.
    StopScreech();
    ReleaseEmitters();
    m_weapons.Release();
    m_itemManager.Release();
    m_car.Release();
    m_contacts.clear();
    // The driver's sensors live in the physics world too.
    m_controller = nullptr;
    m_ownedController.reset();
}

void Vehicle::SetController(VehicleController* controller)
{
    // The controller given here stays the caller's and must outlive its use. It must not be the
    // one the car owns, since that is destroyed first.
    m_ownedController.reset();
    m_controller = controller;
}

void Vehicle::AdoptController(std::unique_ptr<VehicleController> controller)
{
    // The car now owns the controller, and one adopted earlier is destroyed by the assignment.
    // Passing null leaves the car without a driver.
    m_ownedController = std::move(controller);
    m_controller = m_ownedController.get();
}

void Vehicle::Release()
{
    if (EntityManager* manager = EntityManager::Instance()) manager->Delete(this);
}

void Vehicle::AdvanceContactStep(float frameMs)
{
    // The physics steps exactly when the game clock moves.
    if (!(frameMs > 0.0f)) return;
    ++m_contactStep;
    // Keeps contacts from this step and the one before, which is all NoteContact needs to see a
    // touch go on. At step 10, an entry from step 9 stays and one from step 8 goes.
    for (auto it = m_contacts.begin(); it != m_contacts.end();)
        it = it->second + 1 < m_contactStep ? m_contacts.erase(it) : std::next(it);
}

void Vehicle::Update() { UpdateFor(GameFrameTime()); }

void Vehicle::UpdateFor(float frameMs)
{
    // A negative or non-finite frame time becomes 0, so the timers below never run backwards or
    // turn into NaN.
    const float dt = std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    AdvanceContactStep(dt);
    if (m_controller) m_controller->Update(*this, dt);
    UpdateMatrix();
    m_weapons.AddTimeSinceShot(dt);
    m_itemManager.AddTime(dt);
    m_hitSoundTimer += dt;

    // Sums up the harm this car did to others since the last update. The local player's car plays
    // a sound, while a car with neither local player nor controller has a level sent out through
    // the links. Zero or negative totals report nothing.
    const int d = m_damageDealt;
    if (d > 0) {
        const GameLinks& links = Links();
        const bool local = links.localVehicle && links.localVehicle() == this;
        if (local) {
            if (const char* name = DamageSoundFor(d))
                if (SoundManager* sound = SoundManager::Instance())
                    sound->PlaySound(name, &GetPosition(), nullptr, sound->GetVehicleVolume(), false, false, nullptr,
                                     nullptr);
        } else if (!m_controller) {
            const int level = DamageLevelFor(d);
            if (level >= 0 && links.sendDamage) links.sendDamage(*this, level);
        }
    }
    // Cleared whether or not anything was reported, so each update covers only its own hits.
    m_damageDealt = 0;

    ItemClock clock = ItemClock::Now();
    // The items must age by the frame time given to this call, not by the one the clock read.
    clock.frameMs = dt;
    for (std::size_t i = 0; i < m_activeItems.size();) {
        const bool done = m_itemManager.UpdateItem(m_activeItems[i], clock);
        // Erasing moves the next item into slot i, so the index stays put; otherwise that item
        // would miss its update.
        if (done) m_activeItems.erase(m_activeItems.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
    UpdateEffects();
}

void Vehicle::UpdateRemote() { UpdateRemoteFor(GameFrameTime()); }

void Vehicle::UpdateRemoteFor(float frameMs)
{
    const float dt = std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    AdvanceContactStep(dt);
    // Positive health, as a received record can bring, makes the car alive again without a call to
    // Respawn.
    if (m_health > 0) m_alive = true;
    UpdateMatrix();
    m_hitSoundTimer += dt;
    UpdateEffects();
}

const char* Vehicle::DamageSoundFor(int damage)
{
    if (damage >= 50) return "misc/HighDamage.wav";
    if (damage >= 25) return "misc/Meddamage.wav";
    if (damage >= 1 && damage <= 19) return "misc/LowDamage.wav";
    return nullptr;
}

// Uses the same bounds as DamageSoundFor, with 2, 1 and 0 for its high, medium and low sounds, so
// the two must change together.
int Vehicle::DamageLevelFor(int damage)
{
    if (damage >= 50) return 2;
    if (damage >= 25) return 1;
    if (damage >= 1 && damage <= 19) return 0;
    return -1;
}

void Vehicle::UpdateEffects()
{
    SoundManager* sound = SoundManager::Instance();
    const Vector3 spin = m_car.GetChassis().GetAngularVelocity();
    // A screech needs a fast turn and ground contact since the last update. It starts once and
    // then goes on, with m_screeching keeping the sound from being started anew every frame.
    if (!m_inTheAir && spin.Length() > ScreechAngularSpeed) {
        if (!m_screeching) {
            const Vector3 velocity = GetVelocity();
            m_screechChannel = sound ? sound->PlaySound(ScreechSound, &GetPosition(), &velocity,
                                                        sound->GetVehicleVolume(), true, true, this, SoundFollowEntity)
                                     : -1;
            m_screeching = true;
            for (DirectedEmitter* dust : m_dust)
                if (DirectedEmitter* live = Live(dust)) live->SetInterval(DustInterval);
        }
        // Refreshed in every frame of the screech so that the dust keeps flying up and against the
        // heading: facing (0, 0, 1) gives (0, 5, -1).
        const Vector3& d = GetDirection();
        for (DirectedEmitter* dust : m_dust)
            if (DirectedEmitter* live = Live(dust)) live->GetParams()->localDirection = {-d.x, 5.0f - d.y, -d.z};
    } else if (m_screeching) {
        StopScreech();
        for (DirectedEmitter* dust : m_dust)
            if (DirectedEmitter* live = Live(dust)) live->SetInterval(0.0f);
    }

    DirectedEmitter* smoke = Live(m_smoke);
    DirectedEmitter* fire = Live(m_fire);
    const Vector3 v = GetVelocity();
    const float speed = v.Length();
    // Points upwards and against the motion: velocity (3, 0, 4) has speed 5 and gives (-0.6, 1,
    // -0.8). A car at rest would divide by zero, so it gets straight up.
    const Vector3 away = speed > 1e-6f && std::isfinite(speed) ? Vector3{-v.x / speed, 1.0f, -v.z / speed} : UnitY;
    // Health picks the effect: none from 600 up, smoke from 300 to 599, and fire below 300.
    if (m_health >= 600) {
        if (smoke) smoke->SetInterval(0.0f);
        if (fire) fire->SetInterval(0.0f);
    } else if (m_health >= 300) {
        if (smoke) {
            smoke->SetInterval(SmokeInterval);
            smoke->GetParams()->localOffset = {Flicker(), 3.2f, 6.0f + Flicker()};
            smoke->GetParams()->localDirection = away;
        }
        if (fire) fire->SetInterval(0.0f);
    } else {
        if (fire) {
            fire->SetInterval(FireInterval);
            fire->GetParams()->localOffset = {Flicker(), 3.2f, 6.0f + Flicker()};
            fire->GetParams()->localDirection = away;
        }
        // The smoke's interval is left as it was, so smoke begun in the middle band goes on beside
        // the fire.
        if (smoke) {
            smoke->GetParams()->localDirection = away;
            smoke->GetParams()->localOffset = {Flicker(), 3.2f, 6.0f + Flicker()};
        }
    }
    // Assumes flight until Touch reports the ground again before the next update. It must come
    // after the screech test, which reads the flag.
    m_inTheAir = true;
}

int Vehicle::AddHealth(int amount)
{
    // Added in 64 bits so that extreme amounts cannot overflow. Health above FullHealth is lost,
    // while it may fall below zero. Death is not handled here but by CheckDeath at the end of
    // Touch.
    const long long sum = static_cast<long long>(m_health) + amount;
    m_health = static_cast<std::int32_t>(std::clamp<long long>(sum, std::numeric_limits<std::int32_t>::min(), FullHealth));
    return m_health;
}

void Vehicle::AddDamageDealt(int amount)
{
    // The amount is limited before the addition to keep the int from overflowing, and the sum
    // again to fit 16 bits: 32000 + 1000 stays at 32767.
    const int sum = int(m_damageDealt) + std::clamp(amount, -65536, 65536);
    m_damageDealt = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
}

int Vehicle::ComputeImpactDamage(const BEntity& other, const Vector3& p) const
{
    const Vector3& position = GetPosition();
    // A car more than 5 units above the other takes no harm from landing on it.
    if (position.y > other.GetPosition().y + 5.0f) return 0;
    const float closing = (GetVelocity() - other.GetVelocity()).Length();
    if (!std::isfinite(closing) || closing < float(HarmlessClosingSpeed)) return 0;
    // The cap keeps the conversion to int within range.
    const int s = static_cast<int>(std::min(closing, 1.0e6f));
    const Vector3 n = Normalize(p - position);
    const Vector3 f = Normalize(GetDirection());
    // Negative results are harm. The divisor runs from 1 for a hit square on the side to 2 for one
    // in line with the heading. With s = 45, a side hit gives -20 and a head-on one -10.
    return static_cast<int>(float(25 - s) / (std::fabs(Dot(n, f)) + 1.0f));
}

Vehicle::ContactKind Vehicle::NoteContact(const BEntity& other)
{
    // Keyed by serial, so a new entity that reuses an id counts as a new contact. An existing
    // entry is left alone here, since its old step is still needed. A first touch in step 7 is
    // New, another in step 7 is Repeat, one in step 8 is Continued, and one in step 10 after a gap
    // is New again.
    auto [it, added] = m_contacts.try_emplace(other.GetSerial(), m_contactStep);
    if (added) return ContactKind::New;
    const std::uint64_t last = it->second;
    it->second = m_contactStep;
    if (last == m_contactStep) return ContactKind::Repeat;
    return last + 1 == m_contactStep ? ContactKind::Continued : ContactKind::New;
}

void Vehicle::Touch(NetObject* other, const Vector3& position, const Vector3& normal)
{
    // Null stands for a contact with no entity behind it. It does no harm, puts the car back on
    // the ground and reaches the controller under id -1.
    if (!other) {
        if (m_controller) m_controller->OnContact(*this, -1, position, normal);
        m_inTheAir = false;
        return;
    }
    auto* entity = dynamic_cast<BEntity*>(other);
    const std::int32_t type = other->GetType();
    if (entity && (type == TypeVehicle || type == TypeProp)) {
        // Every pair of shapes that touches reports the same crash, in every step the two stay
        // together: only the first touch of a crash does harm.
        if (NoteContact(*entity) == ContactKind::New) {
            const int d = ComputeImpactDamage(*entity, position);
            if (d != 0) {
                // The timer grows in both updates, so crashes in quick succession still do their
                // harm but share one sound.
                if (m_hitSoundTimer > HitSoundGap) {
                    if (SoundManager* sound = SoundManager::Instance())
                        sound->PlaySound(HitSound, &GetPosition(), nullptr, sound->GetEffectsVolume(), false, false,
                                         nullptr, nullptr);
                    m_hitSoundTimer = 0.0f;
                }
                // The harm is negative, so the other car is credited with its opposite. This call
                // lowers only this car's health.
                if (Vehicle* car = AsVehicle(other)) car->AddDamageDealt(-d);
                AddHealth(d);
            }
        }
        if (m_controller) m_controller->OnContact(*this, entity->GetId(), position, normal);
    } else if (entity && type == TypeProjectile) {
        const auto* impact = dynamic_cast<const ShotImpact*>(other);
        // A shot overlapping several of the car's shapes hits it once a step.
        if (!impact || NoteContact(*entity) == ContactKind::Repeat) return;
        // An explosion pushes outwards from its centre, any other shot along its direction of
        // travel.
        const Vector3 push = impact->GetKind() >= ShotImpact::FirstExplosionKind &&
                                     impact->GetKind() <= ShotImpact::LastExplosionKind
                                 ? position - entity->GetPosition()
                                 : entity->GetDirection();
        TouchedByShot(*entity, *impact, position);
        if (push.LengthSquared() == 0.0f || !odeconv::IsFinite(push)) return;
        // One step's force: scaled so the push is as strong at any frame time.
        const PhysicsWorld* world = PhysicsWorld::Instance();
        const float scale = world ? world->OneStepForceScale() : 1.0f;
        // Applied at the point of contact, so a hit off the centre also turns the car.
        m_car.GetChassis().AddForceAtPos(Normalize(push) * (impact->GetPushForce() * scale), position);
        if (m_controller) m_controller->OnContact(*this, entity->GetId(), position, normal);
    }
    CheckDeath(other);
}

void Vehicle::TouchedByShot(BEntity&, const ShotImpact& impact, const Vector3&)
{
    // A wreck takes no more damage, so it earns the shooter no further credit.
    if (!m_alive) return;
    EntityManager* manager = EntityManager::Instance();
    const std::int32_t shooterId = impact.GetShooterId();
    // The shooter is found by id because it may have left since firing; the damage then still
    // counts but nobody is credited.
    Vehicle* shooter = manager && shooterId != 0 ? AsVehicle(manager->GetEntity(shooterId)) : nullptr;
    const int d = TruncateDamage(-impact.GetDamage() * m_damageFactor);
    AddHealth(d);
    if (shooter) shooter->AddDamageDealt(-d);
    // Damage 40 with factor 0.5 makes d = -20, and a reflect factor of 0.25 then costs the shooter
    // 5. A car hitting itself is not charged a second time.
    if (m_reflectFactor != 0.0f && shooter && shooter != this) shooter->AddHealth(TruncateDamage(m_reflectFactor * float(d)));
}

void Vehicle::CheckDeath(NetObject* other)
{
    // Clearing m_alive below makes a death count once, until the car is made alive again. The
    // other object may not be null, which Touch ensures by returning early.
    if (!m_alive || m_health >= 1) return;
    m_car.GetChassis().SetLinearVelocity(GetVelocity() + Vector3{0.0f, DeathJump, 0.0f});
    m_alive = false;
    if (SoundManager* sound = SoundManager::Instance()) {
        char name[32];
        std::snprintf(name, sizeof name, "Weapons/Explosion%d.wav", std::rand() % 5 + 1);
        sound->PlaySound(name, &GetPosition(), nullptr, sound->GetVehicleVolume(), false, false, nullptr, nullptr);
    }
    // Credit depends on what touched the car last: another vehicle gets the frag, a shot counts
    // for its shooter, and a prop counts as a suicide.
    switch (other->GetType()) {
    case TypeVehicle:
        if (Vehicle* killer = AsVehicle(other)) killer->m_frags = AddClamped(killer->m_frags, 1);
        break;
    case TypeProjectile: {
        const auto* impact = dynamic_cast<const ShotImpact*>(other);
        EntityManager* manager = EntityManager::Instance();
        const std::int32_t shooterId = impact ? impact->GetShooterId() : 0;
        Vehicle* shooter = manager && shooterId != 0 ? AsVehicle(manager->GetEntity(shooterId)) : nullptr;
        if (!shooter) break;
        // Killing oneself with a shot costs a frag as well as counting as a suicide, unlike death
        // against a prop.
        if (shooter == this) {
            m_suicides = AddClamped(m_suicides, 1);
            m_frags = AddClamped(m_frags, -1);
        } else {
            shooter->m_frags = AddClamped(shooter->m_frags, 1);
        }
        break;
    }
    case TypeProp: m_suicides = AddClamped(m_suicides, 1); break;
    default: break;
    }
}

void Vehicle::SetPosition(const Vector3& position)
{
    // The physics car and the entity each hold a position, so both are set to keep them in step.
    m_car.SetPosition(position);
    BEntity::SetPosition(position);
}

void Vehicle::SetMatrix(const Matrix4& matrix)
{
    m_car.SetChassisRotation(matrix);
    BEntity::SetMatrix(matrix);
}

Vector3 Vehicle::GetVelocity() const { return m_car.GetChassis().GetLinearVelocity(); }

Geom* Vehicle::GetGeom() const { return const_cast<Geom*>(m_car.GetFirstShape()); }

bool Vehicle::GetCullingBox(Vector3& min, Vector3& max) const
{
    // GetAABB would report an empty space as a box at the origin, so the car is said to have none.
    if (!m_car.GetSpace().GetId() || m_car.GetSpace().GetGeomCount() == 0) return false;
    m_car.GetSpace().GetAABB(min, max);
    return true;
}

void Vehicle::SyncPoseFromChassis()
{
    const Matrix4 r = m_car.GetChassis().GetRotation();
    // The base setter is called by name, because the car's own would push the position back into
    // the physics body.
    BEntity::SetPosition(m_car.GetChassis().GetPosition());
    // The third column is where the rotation takes the z axis, the car's forward, and the second
    // where it takes y. An unturned car faces (0, 0, 1) with up (0, 1, 0).
    SetDirection({r._13, r._23, r._33});
    SetUp({r._12, r._22, r._32});
}

void Vehicle::Teleport(const Vector3& position, const Matrix4& rotation)
{
    m_car.SetPosition(position);
    m_car.SetRotation(rotation);
    // The car leaves along its new heading at TeleportSpeed, whatever speed it came with. The
    // entity's own pose is not set here; SyncPoseFromChassis copies it over.
    m_car.SetVelocity(Vector3{rotation._13, rotation._23, rotation._33} * TeleportSpeed);
}

void Vehicle::Respawn()
{
    // Restores health and life only: the lives left and the car's place are not touched.
    m_health = FullHealth;
    m_alive = true;
}

// --- the record -----------------------------------------------------------------------------

void Vehicle::Write(ByteStreamWriter& writer)
{
    // Read takes the fields back in exactly this order, so a change here needs the same change
    // there.
    BEntity::Write(writer);
    writer.WriteInt32(m_health);
    writer.WriteInt32(m_lives);
    writer.WriteInt8(m_frags);
    writer.WriteUInt8(m_shieldFlags);
    m_car.Write(writer);
    for (std::int16_t count : m_weapons.Ammunition()) writer.WriteInt16(count);
    for (std::int16_t count : m_itemManager.Counts()) writer.WriteInt16(count);
    // The count travels as one byte, so at most 255 uses are sent.
    const std::size_t used = std::min<std::size_t>(m_itemsToSend.size(), 255);
    writer.WriteUInt8(static_cast<std::uint8_t>(used));
    for (std::size_t i = 0; i < used; ++i) writer.WriteUInt8(m_itemsToSend[i]);
}

void Vehicle::Read(ByteStreamReader& reader)
{
    BEntity::Read(reader);
    std::int32_t health = 0, lives = 0;
    std::int8_t frags = 0;
    std::uint8_t shields = 0;
    // The chain stops at the first failed read, and the later reads are skipped through ok.
    bool ok = reader.ReadInt32(health) && reader.ReadInt32(lives) && reader.ReadInt8(frags) &&
              reader.ReadUInt8(shields);
    // Read into a copy: the received state changes only when the whole record is good.
    BodyStateSet state = m_received;
    if (ok) {
        state.Read(reader);
        ok = reader.Ok();
    }
    std::array<std::int16_t, WeaponSlots> ammo{};
    std::array<std::int16_t, ItemKinds> items{};
    for (std::int16_t& count : ammo) ok = ok && reader.ReadInt16(count);
    for (std::int16_t& count : items) ok = ok && reader.ReadInt16(count);
    std::uint8_t usedCount = 0;
    ok = ok && reader.ReadUInt8(usedCount);
    // The count came from one byte, so the list holds at most 255 entries whatever the record
    // says.
    std::vector<std::uint8_t> used(usedCount);
    for (std::uint8_t& id : used) ok = ok && reader.ReadUInt8(id);
    if (!ok) {
        qlog::Line("ERROR: Vehicle::Read refused a vehicle record that is cut short or malformed");
        reader.SetFailed();
        return;
    }
    // The ids are all checked before the fields below are assigned, so a bad one at the end of the
    // list cannot leave them half updated.
    for (std::uint8_t id : used) {
        if (id >= ItemKinds) {
            qlog::Printf("ERROR: Vehicle::Read refused a vehicle record naming item %u, which does not exist\n",
                         unsigned(id));
            // The bytes themselves were readable, so the reader has to be told that the record is
            // bad.
            reader.SetFailed();
            return;
        }
    }
    m_health = health;
    m_lives = lives;
    m_frags = frags;
    m_shieldFlags = shields;
    m_received = state;
    m_weapons.Ammunition() = ammo;
    m_itemManager.Counts() = items;
    const ItemClock clock = ItemClock::Now();
    // Comes after the new counts are in place.
    for (std::uint8_t id : used) m_itemManager.ShowUse(id, clock);
}

void Vehicle::ApplyNetworkState(const Vehicle& source)
{
    // Only the ammunition of the weapon in hand is taken over; the other slots keep their local
    // counts. It is copied even when the chassis state turns out to be invalid.
    const std::size_t slot = static_cast<std::size_t>(m_weapons.GetCurrentWeapon());
    if (slot < WeaponSlots) m_weapons.Ammunition()[slot] = source.m_weapons.Ammunition()[slot];
    const BodyState& chassis = source.m_received.chassis;
    if (!chassis.IsValid()) return;
    m_car.SetPosition(chassis.position);
    m_car.SetChassisQuaternion(chassis.orientation);
    m_car.GetChassis().SetAngularVelocity(chassis.angularVelocity);
    m_car.GetChassis().SetLinearVelocity(chassis.linearVelocity);
    // The smaller count is used, as the received state and this car may differ in wheels. Wheels
    // come after the chassis so that their own states stand, whatever placing the car did to them.
    const std::size_t n = std::min<std::size_t>(source.m_received.wheelCount, m_car.GetWheelCount());
    for (std::size_t i = 0; i < n; ++i) {
        const BodyState& wheel = source.m_received.wheels[i];
        // SetState refuses a bad wheel as a whole, and the remaining wheels are still set.
        m_car.GetWheel(i).body.SetState(wheel.position, wheel.orientation, wheel.angularVelocity, wheel.linearVelocity);
    }
}

void Vehicle::CopyFrom(BEntity& other)
{
    if (auto* car = dynamic_cast<Vehicle*>(&other)) ApplyNetworkState(*car);
    else qlog::Line("ERROR: Vehicle::CopyFrom was given an entity that is no vehicle");
    // The other entity is given up in either case, so the caller must not use it afterwards.
    other.Release();
}

// --- drawing ----------------------------------------------------------------------------------

Vector3 Vehicle::ChassisPosition() const { return m_car.GetChassis().GetPosition(); }

Matrix4 Vehicle::ChassisRotation() const { return m_car.GetChassis().GetRotation(); }

Vector3 Vehicle::TurretPosition() const
{
    return ChassisPosition() + ChassisRotation().RotateVector(m_weapons.GetTurretOffset());
}

Vector3 Vehicle::FiringPosition() const
{
    // Where the car is now, which may be after the inputs placed the muzzle.
    const Matrix4 r = ChassisRotation();
    Vector3 direction, up;
    WeaponManager::AimBasis(m_weapons.GetDirection(), r.RotateVector(UnitY), r.RotateVector(UnitZ), direction, up);
    Matrix4 aim;
    aim.SetBasis(direction, up);
    // The muzzle offset turns with the aim, the turret offset with the chassis. For an unturned
    // car at (0, 10, 0), with offsets (0, 2, 0) and (0, 0, 3) and an aim straight ahead, the shot
    // starts at (0, 12, 3).
    return TurretPosition() + aim.RotateVector(m_weapons.GetMuzzleOffset());
}

void Vehicle::Draw()
{
    if (!m_model || !m_model->Get()) return;
    GraphicsDevice* gd = GraphicsDevice::Instance();
    const bool shielded = gd && (m_shieldFlags & (AbsorbingShield | ReflectingShield)) && gd->GetShieldEffect();
    if (shielded) {
        // When both shields are up, the reddish glow of the reflecting one wins.
        const Vector4 glow = (m_shieldFlags & ReflectingShield) ? Vector4(0.7f, 0.1f, 0.1f, 1.0f)
                                                                 : Vector4(0.1f, 0.1f, 0.7f, 1.0f);
        gd->GetShieldEffect()->SetVector("GlowColor", glow);
        gd->SetCurrentEffect(&gd->GetShieldEffect());
    }
    m_model->Draw(m_car);
    m_weapons.Draw();
    // The shield effect must not carry over to the name tag or whatever is drawn next.
    if (gd) gd->SetCurrentEffect(&gd->GetDefaultEffect());
    DrawNameTag();
}

void Vehicle::DrawNameTag() const
{
    const GameLinks& links = Links();
    std::string name;
    // A car for which no driver is found has no name to show.
    if (!links.findDriver || !links.findDriver(GetId(), name)) return;
    if (links.localVehicle && links.localVehicle() == this) return;
    const Camera* camera = Camera::Current();
    GraphicsDevice* gd = GraphicsDevice::Instance();
    if (!camera || !gd || !DefaultFont) return;
    // Squared distances are compared, which spares a square root.
    if ((camera->GetEye() - GetPosition()).LengthSquared() >= NameTagDistanceSquared) return;
    // Starting from the camera's rotation turns the text to face the viewer; the fourth row then
    // places it 8 units above the car.
    Matrix4 world = gd->CameraRotation();
    const Vector3 at = GetPosition() + Vector3{0.0f, 8.0f, 0.0f};
    world._41 = at.x;
    world._42 = at.y;
    world._43 = at.z;
    SetWorldMatrix(world);
    DefaultFont->DrawText3D(name.c_str(), Font::kCenterX | Font::kCenterY | Font::kDepth3D | Font::kFiltered);
}
