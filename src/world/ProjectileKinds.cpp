/*
 * Supplies the launch, update and hit routines that a prototype plugs into a projectile. A launch
 * builds what the kind needs (geom, trail, sound, body or vision), an update moves the projectile
 * by straight flight or by copying its physics body, and a hit answers contacts as well as the end
 * of the lifetime. The state of each shot sits in the Projectile passed in, so the order inside a
 * launch matters: model, then matrix, then geom, then body or trail. Effects run in whichever
 * process calls the routine, while follow-up explosions and removals are left to the host.
 */
#include "world/ProjectileKinds.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "render/FlareEmitter.h"
#include "render/ParticleSystem.h"
#include "render/ScrapEmitter.h"
#include "render/SmokeEmitter.h"
#include "render/SparkEmitter.h"
#include "session/net/Server.h"
#include "sound/SoundFollowEntity.h"
#include "sound/SoundManager.h"
#include "world/CollisionCategory.h"
#include "world/CreateGeomForModel.h"
#include "world/EntityManager.h"
#include "world/HomingVision.h"
#include "world/PhysicsWorld.h"
#include "world/Projectile.h"
#include "world/RayGeom.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace projectile_rules;

// --- sounds ---------------------------------------------------------------------------------------

void PlayAt(const char* name, const Vector3& at)
{
    // Without a sound manager nothing plays, so launches and hits can call this without a check of
    // their own.
    if (SoundManager* sound = SoundManager::Instance())
        sound->PlaySound(name, &at, nullptr, sound->GetEffectsVolume(), false, false, nullptr, nullptr);
}

void PlayExplosionAt(const Vector3& at)
{
    char name[32];
    // rand() % 5 + 1 gives 1 to 5, so the names run from Explosion1.wav to Explosion5.wav; the
    // longest needs 23 bytes with its terminator and fits the buffer.
    std::snprintf(name, sizeof name, "Weapons/Explosion%d.wav", std::rand() % 5 + 1);
    PlayAt(name, at);
}

// A loop that follows the projectile; its channel is the projectile's.
void PlayLoop(Projectile& self, const char* name)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    const Vector3 velocity = self.GetVelocity();
    // The channel is kept on the projectile because FollowSound needs it each frame to move the
    // loop. When there is no sound manager the channel is left as it was.
    self.SetSoundChannel(sound->PlaySound(name, &self.GetPosition(), &velocity, sound->GetEffectsVolume(), true, true,
                                          &self, SoundFollowEntity));
}

// --- particles --------------------------------------------------------------------------------------

struct Emission {
    float lifetime;  // of the emitter, ms
    float interval;  // ms
    float spread;
    float speedMin;
    float speedRange;
    float life;  // of each particle, ms
};

constexpr Emission kRocketTrail{kEndlessLife, 7.0f, 0.8f, -0.029f, 0.0005f, 180.0f};
constexpr Emission kHomingTrail{kEndlessLife, 20.0f, 0.8f, -0.029f, 0.0005f, 180.0f};
constexpr Emission kMortarTrail{kEndlessLife, 40.0f, 100.0f, 0.0005f, 0.0005f, 2000.0f};
// The one trail with a limited emitter life: at one interval per 50 ms over 2000 ms it gets about
// 40 intervals, then ends even if the grenade is still in play.
constexpr Emission kGrenadeTrail{2000.0f, 50.0f, 100.0f, 0.0005f, 0.00005f, 2000.0f};
constexpr Emission kClusterTrail{kEndlessLife, 25.0f, 100.0f, 0.0005f, 0.0005f, 2000.0f};
constexpr Emission kBulletStrike{150.0f, 10.0f, 1.0f, 0.015f, 0.0005f, 100.0f};
constexpr Emission kBlastSparks{1000.0f, 10.0f, 1.0f, 0.015f, 0.0005f, 200.0f};
constexpr Emission kBlastSmoke{2000.0f, 50.0f, 1.0f, 0.0002f, 0.005f, 2500.0f};
constexpr Emission kGrenadeScrap{150.0f, 9.0f, 10.0f, 0.03f, 0.05f, 250.0f};
constexpr float kGrenadeScrapSize = 1.5f;

// Copies only the values the table holds. Sizes and lifeRange are left alone, so a caller may set
// them on the emitter before this runs and they survive; BlastAt and FireballAt rely on that.
void Fill(DirectedEmitter& emitter, const Emission& e)
{
    EmissionParams* p = emitter.GetParams();
    p->spread = e.spread;
    p->speedMin = e.speedMin;
    p->speedRange = e.speedRange;
    p->lifeMin = e.life;
    emitter.SetLifetime(e.lifetime);
    emitter.SetInterval(e.interval);
}

// An emitter at a point, sending along a direction.
void EmitAt(std::unique_ptr<DirectedEmitter> emitter, const Emission& e, const Vector3& at, const Vector3& direction)
{
    ParticleSystem* particles = ParticleSystem::Instance();
    // The emitter is owned by the parameter, so returning here simply destroys it.
    if (!particles) return;
    Fill(*emitter, e);
    emitter->GetParams()->position = at;
    emitter->GetParams()->direction = direction;
    particles->AddEmitter(std::move(emitter));
}

// A trail that follows the projectile, streaming out behind it.
void AttachTrail(Projectile& self, std::unique_ptr<DirectedEmitter> emitter, const Emission& e)
{
    ParticleSystem* particles = ParticleSystem::Instance();
    if (!particles) return;
    Fill(*emitter, e);
    EmissionParams* p = emitter->GetParams();
    p->localOffset = ZeroVector;
    p->localDirection = UnitZ;
    // The world position and direction are worked out here from the same zero offset and z axis as
    // the local pair, so the trail starts at the projectile and not at the emitter's defaults.
    p->position = self.GetPosition();
    p->direction = self.GetMatrix().RotateVector(UnitZ);
    emitter->SetOwner(&self);
    // The raw pointer has to be taken before the move below, which leaves the unique_ptr empty and
    // hands ownership to the particle system. The projectile only refers to its trail.
    self.SetTrail(emitter.get());
    particles->AddEmitter(std::move(emitter));
}

// The sizes of the blast's sparks and of an explosion's fireball, which the emission table
// leaves to the look of the game.
constexpr float kBlastSparkSize = 5.0f;
constexpr float kBlastSparkSizeRange = 3.0f;
constexpr Emission kFireball{220.0f, 4.0f, 3.1f, 0.004f, 0.012f, 420.0f};

// Sparks and smoke where something blew up.
void BlastAt(const Vector3& at, const Vector3& direction)
{
    auto sparks = std::make_unique<SparkEmitter>();
    sparks->GetParams()->sizeMin = kBlastSparkSize;
    sparks->GetParams()->sizeRange = kBlastSparkSizeRange;
    EmitAt(std::move(sparks), kBlastSparks, at, direction);
    EmitAt(std::make_unique<SmokeEmitter>(), kBlastSmoke, at, direction);
}

// The flash of an explosion: a short burst of flame all round, as large as the blast is wide.
void FireballAt(const Vector3& at, float radius)
{
    auto flames = std::make_unique<FlareEmitter>();
    // Sizes scale with the blast: a radius of 10 gives a sizeMin of 3.5 and a sizeRange of 2.5.
    flames->GetParams()->sizeMin = 0.35f * radius;
    flames->GetParams()->sizeRange = 0.25f * radius;
    flames->GetParams()->lifeRange = 200.0f;
    EmitAt(std::move(flames), kFireball, at, UnitY);
}

// --- geometry -----------------------------------------------------------------------------------------

// The up vector of a rocket flying along d: level across its path (h x d with h = (-d.z, 0, d.x)).
// Straight up or down that has no level side; a side across x stands in, so the basis never
// degenerates.
Vector3 UpAcross(const Vector3& d)
{
    // The product works out to (-d.x*d.y, d.x*d.x + d.z*d.z, -d.y*d.z), whose y is never negative,
    // so the result does not point downwards. For d = (0, 0, 1), h is (-1, 0, 0) and up is (0, 1,
    // 0).
    const Vector3 h{-d.z, 0.0f, d.x};
    Vector3 up = Cross(h, d);
    if (up.LengthSquared() < 1e-10f) up = Cross(UnitX, d);
    up = Normalize(up);
    // A zero d makes both products vanish; the length test then falls back to UnitY.
    return up.LengthSquared() > 0.0f ? up : UnitY;
}

// The routines here move the entity and its geom separately, so after a change of position or
// matrix this must run, or contacts are tested at the old place.
void PlaceGeom(Projectile& self)
{
    if (Geom* geom = self.GetGeom()) {
        geom->SetPosition(self.GetPosition());
        geom->SetRotation(self.GetMatrix());
    }
}

// Used by the hit routines to stop further contacts at once, since the projectile itself may stay
// around until its removal is carried out.
void DisableGeom(Projectile& self)
{
    if (Geom* geom = self.GetGeom()) geom->Disable();
}

// The kind's collision geom from its model's bounding volume: placed, turned, with the
// category and mask given. Null (nothing logged) when the model or the world gives none.
bool MakeModelGeom(Projectile& self, std::int32_t geomKind, CollisionBits category, CollisionBits mask)
{
    BoundingVolume volume;
    std::unique_ptr<Geom> geom = CreateGeomForModel(self.GetModel(), volume);
    if (!geom) return false;
    // CreateBody builds the body from this volume and fails without one, so a launch with a body
    // has to make its geom first.
    self.SetVolume(volume);
    geom->SetData(geomKind, &self);
    geom->SetCollisionBits(category, mask);
    self.SetGeom(std::move(geom));
    PlaceGeom(self);
    return true;
}

// The position one frame of straight flight further on.
void FlyStraight(Projectile& self)
{
    const float dt = self.GetFrameTime();
    // Speed is in units per second and dt in milliseconds: at speed 50 a 20 ms frame moves 50 * 20
    // * 0.001 = 1 unit, provided the direction has unit length.
    self.SetPosition(self.GetPosition() + self.GetDirection() * (self.GetSpeed() * dt * 0.001f));
}

void FollowSound(Projectile& self)
{
    // A negative channel means no loop was started, as with a plain rocket, which shares
    // StraightFlight_U with kinds that may have one.
    if (self.GetSoundChannel() < 0) return;
    if (SoundManager* sound = SoundManager::Instance()) {
        const Vector3 velocity = self.GetDirection() * self.GetSpeed();
        sound->UpdateSound(self.GetSoundChannel(), &self.GetPosition(), &velocity, 0);
    }
}

// Does nothing on a client, where HomingRocket_I makes no vision.
void PlaceVision(Projectile& self)
{
    if (HomingVision* vision = self.GetVision())
        vision->Place(self.GetPosition() + Normalize(self.GetDirection()) * VisionAhead, self.GetMatrix());
}

// Everything a flying projectile needs of its launch before its geom: the model, the basis.
bool LoadKindModel(Projectile& self)
{
    return self.LoadModel(self.GetModelName());
}

// MakeModelGeom places the geom with the matrix as it stood before the launch. The matrix is
// therefore rebuilt and the geom placed again before CreateBody, which takes its position and turn
// from the entity. The failure text covers only the geom; CreateBody logs its own failures, and
// the geom then stays on the projectile.
bool BodyLaunch(Projectile& self, const char* failure, std::int32_t geomKind, CollisionBits category,
                CollisionBits mask, bool autoDisable, float threshold)
{
    if (!MakeModelGeom(self, geomKind, category, mask)) {
        qlog::Write(failure);
        return false;
    }
    self.UpdateMatrix();
    PlaceGeom(self);
    return self.CreateBody(autoDisable, threshold);
}

}  // namespace

// --- launch -----------------------------------------------------------------------------------------

bool Bullet_I(Projectile& self)
{
    self.SetUp(UnitY);
    PhysicsWorld* world = PhysicsWorld::Instance();
    auto ray = std::make_unique<RayGeom>();
    // A shot with no direction (a broken aim) has no ray to cast.
    if (!world || !ray->Create(world->GetSpace()) || !ray->Set(self.GetPosition(), self.GetDirection())) {
        qlog::Write("<Rocket_I> Failed to get geom.\n");
        return false;
    }
    ray->SetData(GeomSensor, &self);
    ray->SetCollisionBits(CatShot, MaskBullet);
    // The bullet strikes what it meets first along its path; checkpoints and sensors let it by.
    ray->SetNearestTouchOnly([](const NetObject* other) {
        // A null other is the level itself, which stops the bullet like a solid entity does.
        return !other || (other->GetType() != NetObject::TypeCheckpoint && other->GetType() != NetObject::TypeSensor);
    });
    self.SetGeom(std::move(ray));
    PlayAt("Weapons/bulletfire.wav", self.GetPosition());
    return true;
}

bool Rocket_I(Projectile& self)
{
    if (!LoadKindModel(self)) return false;
    // The matrix must be current before the geom and the trail are made, because both take their
    // rotation from it.
    self.UpdateMatrix();
    if (!MakeModelGeom(self, GeomSensor, CatShot, MaskProjectile)) {
        qlog::Write("<Rocket_I> Failed to get geom.\n");
        return false;
    }
    AttachTrail(self, std::make_unique<FlareEmitter>(), kRocketTrail);
    return true;
}

bool Stinger_I(Projectile& self)
{
    if (!Rocket_I(self)) return false;
    PlayLoop(self, "Weapons/stinger.wav");
    return true;
}

bool HomingRocket_I(Projectile& self)
{
    if (!LoadKindModel(self)) return false;
    // The up vector comes from the direction, so whoever creates the rocket need not set one;
    // SplitClusterRocket depends on this. It has to precede UpdateMatrix.
    self.SetUp(UpAcross(self.GetDirection()));
    self.UpdateMatrix();
    if (!MakeModelGeom(self, GeomSensor, CatShot, MaskProjectile)) {
        qlog::Write("<Rocket_I> Failed to get geom.\n");
        return false;
    }
    AttachTrail(self, std::make_unique<FlareEmitter>(), kHomingTrail);
    PlayLoop(self, "Weapons/homingfly.wav");
    // Target search runs only on the host, so a vision elsewhere would serve nothing. If Attach
    // fails the launch still succeeds.
    if (Projectile::IsHost()) {
        HomingVision& vision = self.MakeVision();
        if (vision.Attach(self.GetOwnerId(), VisionWidth, VisionHeight, VisionLength)) {
            vision.Enable();
            PlaceVision(self);
        }
    }
    return true;
}

bool RigidRocket_I(Projectile& self)
{
    if (!LoadKindModel(self)) return false;
    if (!BodyLaunch(self, "<RigidRocket_I>failed alloc\n", GeomSensor, CatShot, MaskProjectile, false, 0.0f))
        return false;
    AttachTrail(self, std::make_unique<SmokeEmitter>(), kMortarTrail);
    return true;
}

bool ClusterRocket_I(Projectile& self)
{
    if (!LoadKindModel(self)) return false;
    if (!BodyLaunch(self, "<RigidRocket_I>failed alloc\n", GeomSensor, CatShot, MaskProjectile, false, 0.0f))
        return false;
    AttachTrail(self, std::make_unique<SmokeEmitter>(), kClusterTrail);
    return true;
}

bool Grenade_I(Projectile& self)
{
    LoadKindModel(self);  // a grenade without its model still flies (its geom then fails)
    // This geom is solid while the other body launches use sensors, which goes with Grenade_H
    // ignoring the level so that the grenade can bounce.
    if (!BodyLaunch(self, "<Grenade_I> Failed to get geom.\n", GeomSolid, CatShot, MaskProjectile, false, 0.0f))
        return false;
    AttachTrail(self, std::make_unique<SmokeEmitter>(), kGrenadeTrail);
    return true;
}

bool ProxyMine_I(Projectile& self)
{
    LoadKindModel(self);
    // Of the launches with a body only this one asks for auto-disable, with a threshold of 0.01.
    // The launch mask is temporary: MineArmEvent swaps it for the armed one.
    return BodyLaunch(self, "<ProxyMine_I> Failed to get geom.\n", GeomSensor, CatMine, MaskMineLaunched, true, 0.01f);
}

bool Explosion_I(Projectile& self)
{
    PhysicsWorld* world = PhysicsWorld::Instance();
    auto sphere = std::make_unique<SphereGeom>();
    // The radius follows the kind's name and not its number: KindExplosion15 has the value 11 and
    // gets a radius of 15. The checks short-circuit, so the sphere is positioned only once it
    // exists.
    if (!world || !sphere->Create(world->GetSpace(), ExplosionRadius(self.GetKind())) ||
        !sphere->SetPosition(self.GetPosition())) {
        qlog::Write("<Explosion_I> Failed to get geom.\n");
        return false;
    }
    sphere->SetData(GeomSensor, &self);
    sphere->SetCollisionBits(CatExplosion, MaskExplosion);
    self.SetGeom(std::move(sphere));
    PlayExplosionAt(self.GetPosition());
    BlastAt(self.GetPosition(), UnitY);
    FireballAt(self.GetPosition(), ExplosionRadius(self.GetKind()));
    return true;
}

// The false is only passed on as Spawn's result; the projectile stays in the world regardless.
bool VoidFuncB(Projectile&)
{
    qlog::Write("void funcb called\n");
    return false;
}

// --- update -------------------------------------------------------------------------------------------

void SingleStep_U(Projectile& self)
{
    // Asked for in the very first update, so the projectile gets no further than one frame on the
    // host. RequestRemoval does nothing on a client.
    self.RequestRemoval();
}

void StraightFlight_U(Projectile& self)
{
    FlyStraight(self);
    PlaceGeom(self);
    FollowSound(self);
}

void FollowBody_U(Projectile& self)
{
    // Physics owns the motion here: the entity copies the body's position, and without a body it
    // stays where it is.
    if (RigidBody* body = self.GetBody()) self.SetPosition(body->GetPosition());
}

void Mine_U(Projectile& self)
{
    FollowBody_U(self);
    if (Geom* geom = self.GetGeom()) geom->SetRotation(self.GetMatrix());
}

// Setting the lifetime to zero is how the split is triggered: on the host the next UpdateLifetime
// sees it end and calls the hit routine with the projectile as its own other, which
// SplitClusterRocket takes as the order to split.
void ClusterFlight_U(Projectile& self)
{
    FollowBody_U(self);
    // Once it has flown half a second and is falling, it splits at its next update.
    if (self.GetLifetime() < 2500.0f && self.GetVelocity().y < 0.0f) self.SetLifetime(0.0f);
}

void HomingFlight_U(Projectile& self)
{
    const float dt = self.GetFrameTime();
    // A client gets -1 here and so flies straight on between updates from the host; the host does
    // the same while no car is in view.
    const std::int32_t targetId = Projectile::IsHost() ? FindHomingTarget(self) : -1;
    const EntityManager* entities = EntityManager::Instance();
    const BEntity* target = targetId >= 0 && entities ? entities->GetEntity(targetId) : nullptr;
    if (!target) {
        FlyStraight(self);
        PlaceGeom(self);
        FollowSound(self);
        PlaceVision(self);
        return;
    }
    const Vector3 aim = target->GetPosition() + target->GetUp() * HomingAimAbove + target->GetDirection() * HomingAimAhead;
    const Vector3 v = aim - self.GetPosition();
    // The old heading keeps a weight of 0.5 to the power 0.0075 * dt, so its share halves about
    // every 133 ms whatever the frame rate. A 20 ms frame keeps about 0.90 and gives t of about
    // 0.10.
    const float t = 1.0f - std::pow(0.5f, 0.0075f * dt);
    const Vector3& d = self.GetDirection();
    // d has length 1 but v is as long as the distance to the aim point, so a distant target pulls
    // harder: with t = 0.1 and v 50 long, 0.9 of the old heading meets 5 of the new.
    const Vector3 turned = Normalize(Lerp(d, v, t));
    // A blend that cancels out keeps the old heading rather than stopping the rocket.
    if (turned.LengthSquared() > 0.0f) self.SetDirection(turned);
    FlyStraight(self);
    // The new direction needs a new up vector and then a new matrix, in that order, before
    // PlaceGeom copies the rotation to the geom.
    self.SetUp(UpAcross(self.GetDirection()));
    self.UpdateMatrix();
    PlaceGeom(self);
    FollowSound(self);
}

void VoidFunc(Projectile&)
{
    qlog::Write("void func called\n");
}

// --- hit -----------------------------------------------------------------------------------------------

void Bullet_H(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal)
{
    // The end of the lifetime arrives as a hit on itself; a bullet that met nothing leaves no
    // mark. Damage is not dealt here either: the struck side reads it through ShotImpact.
    if (other == &self) return;
    // One bullet strikes once.
    DisableGeom(self);
    EmitAt(std::make_unique<FlareEmitter>(), kBulletStrike, position, -normal);
    char name[32];
    std::snprintf(name, sizeof name, "Weapons/ricochet%d.wav", std::rand() % 7 + 1);
    PlayAt(name, position);
}

// The other is ignored, so a rocket explodes alike on the level, on an entity and when its time
// runs out.
void Rocket_H(Projectile& self, NetObject*, const Vector3& position, const Vector3& normal)
{
    DisableGeom(self);
    BlastAt(position, normal);
    if (!Projectile::IsHost()) return;
    // The blast inherits the owner, so whatever it strikes still sees who fired the rocket. It is
    // centred on the rocket, while the sparks above sit at the contact point.
    CreateExplosion(self.GetOwnerId(), self.GetPosition(), KindExplosion10);
    self.RequestRemoval();
}

// Goes off on an entity, and also at the end of its lifetime, when the other is the grenade
// itself.
void Grenade_H(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal)
{
    if (!other) return;  // the level: it bounces
    DisableGeom(self);
    if (ParticleSystem* particles = ParticleSystem::Instance()) {
        auto scrap = std::make_unique<ScrapEmitter>();
        scrap->GetParams()->sizeMin = kGrenadeScrapSize;
        Fill(*scrap, kGrenadeScrap);
        scrap->GetParams()->position = position;
        scrap->GetParams()->direction = normal;
        particles->AddEmitter(std::move(scrap));
    }
    if (!Projectile::IsHost()) return;
    CreateExplosion(self.GetOwnerId(), self.GetPosition(), KindExplosion15);
    self.RequestRemoval();
}

void ProxyMine_H(Projectile& self, NetObject* other, const Vector3&, const Vector3&)
{
    if (other) {
        // A car within reach, a blast, a shot, or the end of its time: it goes off.
        DisableGeom(self);
        BlastAt(self.GetPosition(), self.GetUp());
        if (!Projectile::IsHost()) return;
        CreateExplosion(self.GetOwnerId(), self.GetPosition(), KindExplosion15);
        self.RequestRemoval();
        return;
    }
    RigidBody* body = self.GetBody();
    // Sleep below leaves the body disabled, so later contacts with the level stop here and the
    // arming event is not scheduled again.
    if (!body || !body->IsEnabled()) return;
    // Its first landing: it stays where it came down and arms a second later.
    DisableGeom(self);
    body->Sleep();
    if (!Projectile::IsHost()) return;
    EventManager* events = EventManager::Instance();
    const Timer* timer = Timer::Instance();
    if (!events || !timer) return;
    TimerSpec when;
    when.due = timer->GameTime() + MineArmDelay;
    when.repeat = 1;
    // The event carries id and serial instead of a pointer, because the mine may be gone before
    // the event is due.
    events->Schedule(std::make_unique<MineArmEvent>(self.GetId(), self.GetSerial()), when, EventClock::Game);
}

// Three cases: its own timeout on the host splits it into a grid of homing rockets, its own
// timeout on a client does nothing, and a real contact makes it explode like a rocket without
// splitting.
void SplitClusterRocket(Projectile& self, NetObject* other, const Vector3& position, const Vector3& normal)
{
    Server* server = Server::Instance();
    if (other == &self && server) {
        const Vector3 p = self.GetPosition();
        EntityManager* entities = EntityManager::Instance();
        const ProjectilePrototype* homing = FindProjectilePrototype(KindHoming);
        // Centres the grid on the rocket. With a grid of 3 and a spacing of 10, for example, half
        // is 10 and the offsets are -10, 0 and 10.
        const float half = ClusterSpacing * float(ClusterGrid - 1) * 0.5f;
        for (int i = 0; i < ClusterGrid; ++i) {
            for (int j = 0; j < ClusterGrid; ++j) {
                Projectile* rocket = entities ? entities->NewProjectile() : nullptr;
                // When the pool runs dry midway, the rockets already registered fly on and the
                // cluster rocket is still removed.
                if (!rocket) {
                    qlog::Write("<V_Rocket> Failed to alloc a projectile.\n");
                    server->RemoveEntity(&self);
                    return;
                }
                const float x = -half + ClusterSpacing * float(j);
                const float z = -half + ClusterSpacing * float(i);
                // The lookup cannot be null, since KindHoming lies within the valid range. The
                // copy resets the owner to none, so it must come before SetOwnerId below.
                rocket->CopyPrototype(*homing);
                rocket->SetPosition({p.x + x, p.y, p.z + z});
                rocket->SetDirection(Normalize(Vector3{x, -ClusterDrop, z}));
                rocket->SetSpeed(ClusterRocketSpeed);
                rocket->SetOwnerId(self.GetOwnerId());
                // Registered last, once position, direction, speed and owner are all set, so the
                // server never receives a half-filled rocket.
                server->RegisterEntity(rocket);
            }
        }
        server->RemoveEntity(&self);
        return;
    }
    if (other == &self) return;  // a client's copy does not split; the host's rockets arrive
    DisableGeom(self);
    BlastAt(position, normal);
    PlayExplosionAt(position);
    if (!server) return;
    CreateExplosion(self.GetOwnerId(), self.GetPosition(), KindExplosion10);
    self.RequestRemoval();
}

void VoidHit(Projectile&, NetObject*, const Vector3&, const Vector3&)
{
    qlog::Write("void func called\n");
}

void NoHit(Projectile&, NetObject*, const Vector3&, const Vector3&) {}

// --- shared rules ----------------------------------------------------------------------------------------

float projectile_rules::ExplosionRadius(std::int32_t kind)
{
    switch (kind) {
    case KindExplosion5: return 5.0f;
    case KindExplosion10: return 10.0f;
    case KindExplosion15: return 15.0f;
    case KindExplosion20: return 20.0f;
    default: return 0.0f;
    }
}

std::int32_t projectile_rules::FindHomingTarget(const Projectile& self)
{
    const HomingVision* vision = self.GetVision();
    const EntityManager* entities = EntityManager::Instance();
    if (!vision || !entities) return -1;
    const Vector3 ahead = Normalize(self.GetDirection());
    std::int32_t best = -1;
    // Starting from 0 rules out cars at 90 degrees or more from the heading. Distance plays no
    // part: a car 10 degrees off (0.98) beats a nearer one 40 degrees off (0.77), and on a tie the
    // first id stays.
    float bestCosine = 0.0f;
    for (std::int32_t id : vision->GetIds()) {
        // The vision hands out ids, not entities, so each one is looked up again and skipped if it
        // no longer exists or is not a vehicle.
        const BEntity* entity = entities->GetEntity(id);
        if (!entity || entity->GetType() != NetObject::TypeVehicle) continue;
        const float c = Dot(Normalize(entity->GetPosition() - self.GetPosition()), ahead);
        if (c > bestCosine) {
            bestCosine = c;
            best = id;
        }
    }
    return best;
}

// --- arming ------------------------------------------------------------------------------------------------

MineArmEvent::MineArmEvent(std::int32_t id, std::uint64_t serial) : id(id), serial(serial) {}

void MineArmEvent::HandleEvent()
{
    EntityManager* entities = EntityManager::Instance();
    BEntity* entity = entities ? entities->GetEntity(id) : nullptr;
    // An id can pass to another entity during the delay; the serial tells the mine that scheduled
    // this event from a newcomer. A mine already awaiting removal is left alone.
    if (!entity || entity->GetSerial() != serial || entity->IsRemovalPending()) return;
    auto* mine = dynamic_cast<Projectile*>(entity);
    Geom* geom = mine ? mine->GetGeom() : nullptr;
    if (!geom || !geom->GetId()) return;
    geom->SetCollisionBits(CatMine, MaskMineArmed);
    // Only a sphere is resized; a geom of another shape keeps its size and gets just the new mask.
    if (auto* sphere = dynamic_cast<SphereGeom*>(geom)) sphere->SetRadius(ArmedMineRadius);
}
