// Weapons, projectiles and blasts in a small world of the real physics: a floor, walls and cars
// made and removed through the host as the game does it, with the game clock driven by hand.
#include "CarScene.h"

#include "PhysicsTestSupport.h"
#include "ai/VisionSensor.h"
#include "app/EventManager.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "platform/Clock.h"
#include "render/DebrisEmitter.h"
#include "render/ParticleSystem.h"
#include "session/game/Player.h"
#include "session/net/Server.h"
#include "world/BoxGeom.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Projectile.h"
#include "world/ProjectileKinds.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"
#include "world/Vehicle.h"
#include "world/WeaponManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr std::uint32_t FireBit = 1u << 5;

class WeaponsTest : public worldtest::CarSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(StartWithModels({"caddy", "turret", "rocket", "small_rocket", "grenade", "mine", "dirt"}));
        platform::SetClockSource([this] { return m_clock; });
        m_timer = std::make_unique<Timer>();
        m_timer->SetRunning(true);
        m_events = std::make_unique<EventManager>();
        m_world = std::make_unique<PhysicsWorld>();
        m_world->SetGravity(0, -58.8f, 0);
        m_floor = physics_test::MakeFloor(m_world->GetSpace(), 1000.0f);
        m_entities = std::make_unique<EntityManager>();
        m_server = std::make_unique<Server>();
        Vehicle::SetGameLinks({});
    }

    void TearDown() override
    {
        m_entities.reset();
        m_server.reset();
        m_walls.clear();
        m_floor.reset();
        m_world.reset();
        m_events.reset();
        m_timer.reset();
        platform::ResetClockSource();
        CarSceneTest::TearDown();
    }

    // One frame of a hosted game: the clock, the events (adds and removals), the step, every
    // car's pose from its chassis, every entity's update.
    void Frame(std::uint32_t ms = 20)
    {
        m_clock += ms;
        m_timer->Update();
        m_events->Dispatch();
        m_world->Step();
        for (const auto& [id, entity] : m_entities->GetEntities())
            if (auto* car = dynamic_cast<Vehicle*>(entity)) car->SyncPoseFromChassis();
        m_entities->UpdateAll();
        NoteKinds();
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Which projectiles have been in the world, by id.
    void NoteKinds()
    {
        for (const auto& [id, entity] : m_entities->GetEntities())
            if (const auto* shot = dynamic_cast<const Projectile*>(entity)) m_seen[id] = shot->GetKind();
    }
    int SeenOfKind(std::int32_t kind) const
    {
        int n = 0;
        for (const auto& [id, k] : m_seen) n += k == kind;
        return n;
    }
    std::vector<const Projectile*> LiveOfKind(std::int32_t kind) const
    {
        std::vector<const Projectile*> out;
        for (const auto& [id, entity] : m_entities->GetEntities())
            if (const auto* shot = dynamic_cast<const Projectile*>(entity); shot && shot->GetKind() == kind)
                out.push_back(shot);
        return out;
    }

    // A car standing at a place, facing along forward, added as the host adds entities.
    Vehicle* Car(const Vector3& at, const Vector3& forward = UnitZ)
    {
        Vehicle* car = m_entities->NewVehicle();
        EXPECT_NE(car, nullptr);
        const std::int32_t id = m_server->GetNextEntityId();
        m_server->RegisterEntity(car);
        m_events->Dispatch();
        EXPECT_EQ(m_entities->GetEntity(id), car);
        Matrix4 r;
        r.SetBasis(forward, UnitY);
        car->GetCar().SetPosition(at);
        car->GetCar().SetRotation(r);
        car->GetCar().SetVelocity(ZeroVector);
        car->SyncPoseFromChassis();
        return car;
    }

    // A projectile of a kind set off from a point, registered with the host; it enters the world
    // at the next frame.
    Projectile* Shoot(std::int32_t kind, const Vector3& from, const Vector3& direction, float speed,
                      std::int32_t owner = Projectile::NoOwner)
    {
        Projectile* shot = m_entities->NewProjectile();
        EXPECT_NE(shot, nullptr);
        shot->CopyPrototype(*FindProjectilePrototype(kind));
        shot->SetPosition(from);
        shot->SetDirection(direction);
        shot->SetUp(UnitY);
        shot->SetSpeed(speed);
        shot->SetOwnerId(owner);
        m_server->RegisterEntity(shot);
        return shot;
    }

    // A wall of the level (nobody's): a box of the given size centred at a point.
    void Wall(const Vector3& centre, const Vector3& size)
    {
        auto wall = std::make_unique<BoxGeom>();
        ASSERT_TRUE(wall->Create(m_world->GetSpace(), size.x, size.y, size.z));
        wall->SetPosition(centre);
        m_walls.push_back(std::move(wall));
    }

    // The remote driver of a car, whose controls the host applies.
    Player Driver(const Vehicle& car, const Vector3& aim, std::uint8_t weapon) const
    {
        Player p(car.GetId(), 7, "driver");
        p.aim = aim;
        p.weaponSlot = weapon;
        return p;
    }

    std::uint32_t m_clock = 1000;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<LevelTriMeshGeom> m_floor;
    std::vector<std::unique_ptr<BoxGeom>> m_walls;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<Server> m_server;
    std::map<std::int32_t, std::int32_t> m_seen;
};

TEST_F(WeaponsTest, TheGunFiresOnlyWhenMoreThanItsIntervalHasPassed)
{
    Vehicle* car = Car({0, 3, 0});
    Frames(5);
    Player driver = Driver(*car, UnitZ, 0);
    std::vector<double> shots;
    for (int i = 0; i < 30; ++i) {
        Frame();
        const std::int16_t before = car->Ammunition()[0];
        m_server->ApplyPlayerInput(FireBit, driver);
        if (car->Ammunition()[0] != before) shots.push_back(m_timer->GameTime());
    }
    // At 20 ms a frame, 100 ms is not enough: every sixth frame, 120 ms apart.
    ASSERT_GE(shots.size(), 4u);
    for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_DOUBLE_EQ(shots[i] - shots[i - 1], 120.0);
    EXPECT_EQ(car->Ammunition()[0], 999 - int(shots.size()));
    Frame();
    EXPECT_EQ(SeenOfKind(KindBullet), int(shots.size()));
    EXPECT_EQ(car->GetCurrentWeapon(), 0) << "a weapon that is not due does not switch";

    // Without the fire bit, or once the car is dead, nothing leaves.
    const std::int16_t left = car->Ammunition()[0];
    for (int i = 0; i < 10; ++i) {
        Frame();
        m_server->ApplyPlayerInput(0, driver);
    }
    car->SetAlive(false);
    for (int i = 0; i < 10; ++i) {
        Frame();
        m_server->ApplyPlayerInput(FireBit, driver);
    }
    EXPECT_EQ(car->Ammunition()[0], left);
}

TEST_F(WeaponsTest, AWeaponThatCannotFireHandsOverToTheNextWithAmmunition)
{
    Vehicle* car = Car({0, 3, 0});
    WeaponManager& weapons = car->GetWeapons();
    struct Case {
        const char* what;
        int current;
        std::array<std::int16_t, 8> ammunition;
        int after;
        bool fires;
    } cases[] = {
        {"empty rocket launcher to the mortar", 1, {5, 0, 0, 3, 0, 0, 0, 0}, 3, false},
        {"the search wraps round", 6, {5, 0, 0, 0, 0, 0, 0, 0}, 0, false},
        {"nothing anywhere: back to the same", 4, {0, 0, 0, 0, 0, 0, 0, 0}, 4, false},
        {"the last grenade is fired", 5, {0, 0, 0, 0, 0, 1, 0, 0}, 5, true},
        {"the last cluster rocket is fired", 7, {0, 0, 0, 0, 0, 0, 0, 1}, 7, true},
    };
    double now = 100000.0;
    for (const Case& c : cases) {
        weapons.Ammunition() = c.ammunition;
        weapons.SetCurrentWeapon(c.current);
        EXPECT_EQ(weapons.FireAt(now += 5000.0), c.fires) << c.what;
        EXPECT_EQ(weapons.GetCurrentWeapon(), c.after) << c.what;
        if (c.fires) {
            EXPECT_EQ(weapons.GetAmmunition(c.current), 0) << c.what;
        }
    }

    // The game states' keys step through all eight, empty or not.
    weapons.SetCurrentWeapon(7);
    weapons.NextWeapon();
    EXPECT_EQ(weapons.GetCurrentWeapon(), 0);
    weapons.PreviousWeapon();
    EXPECT_EQ(weapons.GetCurrentWeapon(), 7);
    weapons.SetCurrentWeapon(-1);
    EXPECT_EQ(weapons.GetCurrentWeapon(), 7);
    weapons.SetCurrentWeapon(10);
    EXPECT_EQ(weapons.GetCurrentWeapon(), 2);

    // Ammunition stays within what 16 bits carry, whatever a crate gives.
    weapons.SetAmmunition(2, 32000);
    EXPECT_EQ(weapons.AddAmmunition(2, 5000), WeaponManager::MaxAmmunition);
    EXPECT_EQ(weapons.AddAmmunition(2, -40000), 0);
    EXPECT_EQ(weapons.AddAmmunition(9, 5), 0);
    EXPECT_STREQ(WeaponManager::Label(0), "M. GUN");
    EXPECT_STREQ(WeaponManager::Label(7), "HELLFIRE");
    EXPECT_STREQ(WeaponManager::Label(8), "");

    // A client never fires: only the host makes projectiles.
    m_server.reset();
    weapons.Ammunition() = {5, 5, 5, 5, 5, 5, 5, 5};
    weapons.SetCurrentWeapon(1);
    EXPECT_FALSE(weapons.FireAt(now += 5000.0));
    EXPECT_EQ(weapons.GetAmmunition(1), 5);
    EXPECT_EQ(weapons.GetCurrentWeapon(), 1);
}

TEST_F(WeaponsTest, ASpawnedCarIsArmedAndItsMuzzleFollowsTheAim)
{
    Vehicle* car = Car({10, 3, 5}, UnitX);
    WeaponManager& weapons = car->GetWeapons();
    EXPECT_EQ(weapons.Ammunition(), (std::array<std::int16_t, 8>{999, 200, 200, 200, 200, 200, 200, 10}));
    EXPECT_EQ(weapons.GetCurrentWeapon(), 0);
    ASSERT_NE(weapons.CurrentModel(), nullptr);
    EXPECT_NE(weapons.GetMuzzleOffset(), ZeroVector) << "the turret model's muzzle";

    // Pitch stops at -85 and +20 degrees; yaw keeps turning.
    weapons.Aim(10.0f, 5.0f);
    EXPECT_FLOAT_EQ(weapons.GetPitch(), WeaponManager::MaxPitch);
    weapons.Aim(10.0f, -50.0f);
    EXPECT_FLOAT_EQ(weapons.GetPitch(), WeaponManager::MinPitch);
    EXPECT_FLOAT_EQ(weapons.GetYaw(), 20.0f);

    // A given aim, turned away from the car's heading and pitched down: the muzzle sits on the
    // aim's own frame, whichever way the car faces.
    const Matrix4 r = car->ChassisRotation();
    const Vector3 p = car->ChassisPosition();
    const Vector3 aim = Normalize(Vector3{0.3f, -0.4f, 1.0f});
    weapons.SetDirection(aim * 3.0f);
    weapons.UpdateMuzzle(r, p, false);
    EXPECT_NEAR(Length(weapons.GetDirection() - aim), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(weapons.GetUp(), aim), 0.0f, 1e-5f);
    Matrix4 basis;
    basis.SetBasis(aim, weapons.GetUp());
    const Vector3 expected = weapons.GetTurretPosition() + basis.RotateVector(weapons.GetMuzzleOffset());
    EXPECT_NEAR(Length(weapons.GetFirePosition() - expected), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(weapons.GetTurretPosition() - car->TurretPosition()), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(weapons.GetFirePosition() - car->FiringPosition()), 0.0f, 1e-3f);

    // By the mouse: pitch and yaw 0 aim along the car.
    weapons.Aim(-weapons.GetYaw(), -weapons.GetPitch());
    weapons.UpdateMuzzle(r, p, true);
    EXPECT_NEAR(Length(weapons.GetDirection() - UnitX), 0.0f, 1e-4f);

    // No aim at all (a broken message) still gives a basis, never NaN.
    for (const Vector3& bad : {ZeroVector, Vector3{NAN, 0, 1}, UnitY}) {
        weapons.SetDirection(bad);
        weapons.UpdateMuzzle(r, p, false);
        EXPECT_NEAR(Length(weapons.GetDirection()), 1.0f, 1e-5f);
        EXPECT_NEAR(Length(weapons.GetUp()), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(weapons.GetUp(), weapons.GetDirection()), 0.0f, 1e-5f);
    }
}

TEST_F(WeaponsTest, EachWeaponFiresItsKindFromOneUnitBeforeTheMuzzle)
{
    Vehicle* car = Car({0, 3, 0});
    Frames(10);
    for (int weapon = 0; weapon < 8; ++weapon) {
        Player driver = Driver(*car, Normalize(Vector3{0, 0.3f, 1}), std::uint8_t(weapon));
        std::int32_t id = -1;
        for (int i = 0; i < 100 && id < 0; ++i) {
            Frame();
            const std::int32_t next = m_server->GetNextEntityId();
            m_server->ApplyPlayerInput(FireBit, driver);
            if (m_server->GetNextEntityId() == next + 1) id = next;
        }
        ASSERT_GE(id, 0) << "weapon " << weapon;
        m_events->Dispatch();
        const auto* shot = dynamic_cast<const Projectile*>(m_entities->GetEntity(id));
        ASSERT_NE(shot, nullptr) << "weapon " << weapon;
        EXPECT_EQ(shot->GetKind(), weapon);
        EXPECT_EQ(shot->GetOwnerId(), car->GetId());
        EXPECT_EQ(shot->GetSpeed(), WeaponTable()[std::size_t(weapon)].speed);
        const WeaponManager& weapons = car->GetWeapons();
        EXPECT_NEAR(Length(shot->GetPosition() - (weapons.GetFirePosition() + weapons.GetDirection())), 0.0f, 1e-3f)
            << "weapon " << weapon;
        EXPECT_NE(shot->GetGeom(), nullptr) << "weapon " << weapon;
    }
}

TEST_F(WeaponsTest, ABulletStrikesTheNearestThingAlongItsPath)
{
    // Two cars in line and walls of the level; whichever the physics finds first, the bullet
    // strikes what is nearest to its muzzle.
    struct Case {
        const char* what;
        bool farCarFirst;
        bool wallInFront;
    } cases[] = {{"near car made first", false, false},
                 {"far car made first", true, false},
                 {"a wall in front of both", false, true}};
    for (const Case& c : cases) {
        m_walls.clear();
        Wall({0, 5, 120}, {40, 20, 2});  // behind everything
        if (c.wallInFront) Wall({0, 5, 15}, {40, 20, 2});
        Vehicle* farCar = c.farCarFirst ? Car({0, 2, 60}) : nullptr;
        Vehicle* nearCar = Car({0, 2, 30});
        if (!farCar) farCar = Car({0, 2, 60});
        Frames(15);
        const Vector3 from{0, nearCar->ChassisPosition().y, 0};
        Shoot(KindBullet, from, UnitZ, 0.0f);
        Frames(3);
        EXPECT_EQ(nearCar->GetHealth(), c.wallInFront ? 1000 : 990) << c.what;
        EXPECT_EQ(farCar->GetHealth(), 1000) << c.what;
        EXPECT_TRUE(LiveOfKind(KindBullet).empty()) << c.what << ": one step and gone";
        m_entities->RemoveEntity(nearCar->GetId());
        m_entities->RemoveEntity(farCar->GetId());
    }
}

TEST_F(WeaponsTest, ARocketBlowsUpOnAWallAndItsBlastReachesOnlyWhatIsNear)
{
    Wall({0, 5, 42}, {40, 20, 2});
    Vehicle* nearCar = Car({7, 2, 35});
    Vehicle* farCar = Car({30, 2, 35});
    Frames(15);
    const Vector3 nearBefore = nearCar->ChassisPosition();
    Shoot(KindRocket, {0, 4, 0}, UnitZ, 120.0f, 99);
    Vector3 blastAt;
    for (int i = 0; i < 40 && SeenOfKind(KindExplosion10) == 0; ++i) Frame();
    ASSERT_EQ(SeenOfKind(KindExplosion10), 1);
    blastAt = LiveOfKind(KindExplosion10).at(0)->GetPosition();
    EXPECT_NEAR(blastAt.z, 41.0f - 1.6f, 2.5f) << "where the rocket met the wall";
    EXPECT_EQ(LiveOfKind(KindExplosion10).at(0)->GetOwnerId(), 99);
    Frames(2);
    EXPECT_TRUE(LiveOfKind(KindRocket).empty());
    EXPECT_TRUE(LiveOfKind(KindExplosion10).empty());
    EXPECT_EQ(SeenOfKind(KindExplosion10), 1) << "one blast";
    EXPECT_EQ(nearCar->GetHealth(), 990);
    EXPECT_EQ(farCar->GetHealth(), 1000);
    Frames(5);
    // Pushed away from the blast (towards +x), not dragged towards it.
    EXPECT_GT(nearCar->ChassisPosition().x - nearBefore.x, 0.05f);
}

TEST_F(WeaponsTest, OnAClientARocketStrikesButMakesAndRemovesNothing)
{
    // A client's copy, as a snapshot brings it: no server in this process.
    Wall({0, 5, 30}, {40, 20, 2});
    Frame();
    m_server.reset();
    Projectile* rocket = m_entities->NewProjectile();
    ASSERT_NE(rocket, nullptr);
    rocket->CopyPrototype(*FindProjectilePrototype(KindRocket));
    rocket->SetPosition({0, 4, 0});
    rocket->SetSpeed(120.0f);
    m_entities->HandleAddEvent(40, rocket);
    ASSERT_EQ(m_entities->GetEntity(40), rocket);
    const std::size_t emitters = m_particles->EmitterCount();
    for (int i = 0; i < 20 && rocket->GetGeom()->IsEnabled(); ++i) {
        m_clock += 20;
        m_timer->Update();
        m_events->Dispatch();
        m_world->Step();
        m_entities->UpdateAllRemote();
    }
    EXPECT_FALSE(rocket->GetGeom()->IsEnabled()) << "it struck the wall";
    EXPECT_EQ(m_entities->GetEntityCount(), 1u) << "no blast made, nothing removed";
    EXPECT_FALSE(rocket->IsRemovalPending());
    // Sparks and smoke, but no dirt thrown up: that is the host's.
    EXPECT_EQ(m_particles->EmitterCount(), emitters + 2);
    for (std::size_t i = 0; i < m_particles->EmitterCount(); ++i)
        EXPECT_EQ(dynamic_cast<DebrisEmitter*>(m_particles->GetEmitter(i)), nullptr);
}

TEST_F(WeaponsTest, BlastsReachAsFarAsTheirRadius)
{
    struct Case {
        std::int32_t kind;
        int damage;  // taken by a car whose side is 11 from the centre
    } cases[] = {{KindExplosion5, 0}, {KindExplosion10, 0}, {KindExplosion15, 15}, {KindExplosion20, 20}};
    for (const Case& c : cases) {
        Vehicle* car = Car({0, 2, 0});
        Frames(10);
        // The caddy's chassis is narrower than 5 either side of its middle.
        const Vector3 centre = car->ChassisPosition() + Vector3{-13.5f, 0, 0};
        ASSERT_NE(CreateExplosion(4, centre, c.kind), nullptr);
        Frames(3);
        EXPECT_EQ(car->GetHealth(), 1000 - c.damage) << "kind " << c.kind;
        m_entities->RemoveEntity(car->GetId());
    }
    EXPECT_EQ(CreateExplosion(4, ZeroVector, KindRocket), nullptr) << "only blasts are made here";
}

TEST_F(WeaponsTest, ABlastPushesAsHardAtAnyFrameRate)
{
    std::vector<float> speeds;
    for (std::uint32_t ms : {10u, 25u}) {
        // In the air, so nothing but the blast moves it sideways.
        Vehicle* car = Car({0, 60, 0});
        Frame(ms);
        ASSERT_NE(CreateExplosion(4, car->ChassisPosition() + Vector3{-6, 0, 0}, KindExplosion20), nullptr);
        Frame(ms);  // added, and its one step
        // The wheels take their share through the suspension: measured once they go together.
        for (std::uint32_t t = 0; t < 100; t += ms) Frame(ms);
        speeds.push_back(car->GetVelocity().x);
        m_entities->RemoveEntity(car->GetId());
        Frame(ms);
    }
    EXPECT_GT(speeds[0], 1.0f) << "pushed away from the blast";
    // Unscaled, the longer step would push two and a half times as hard.
    EXPECT_NEAR(speeds[1], speeds[0], 0.05f * speeds[0]);
}

TEST_F(WeaponsTest, ARocketThatMeetsNothingEndsInOneBlastWhereItIs)
{
    Shoot(KindRocket, {0, 50, 0}, UnitY, 120.0f);
    Frame();
    ASSERT_EQ(LiveOfKind(KindRocket).size(), 1u);
    // 10000 ms at 20 ms a frame.
    Frames(499);
    ASSERT_EQ(LiveOfKind(KindRocket).size(), 1u);
    const Vector3 at = LiveOfKind(KindRocket)[0]->GetPosition();
    EXPECT_NEAR(at.y, 50.0f + 120.0f * 9.98f, 3.0f);
    Frames(3);
    EXPECT_TRUE(LiveOfKind(KindRocket).empty());
    EXPECT_EQ(SeenOfKind(KindExplosion10), 1);
}

TEST_F(WeaponsTest, AMineLandsArmsASecondLaterAndGoesOffUnderACar)
{
    Vehicle* car = Car({12, 2, 0});
    Frames(10);
    Projectile* mine = Shoot(KindMine, {0, 3, 0}, UnitY, 5.0f, 77);
    const std::int32_t id = m_server->GetNextEntityId() - 1;
    for (int i = 0; i < 60; ++i) {
        Frame();
        if (mine->GetBody() && !mine->GetBody()->IsEnabled()) break;
    }
    ASSERT_EQ(m_entities->GetEntity(id), mine);
    ASSERT_NE(mine->GetBody(), nullptr);
    EXPECT_FALSE(mine->GetBody()->IsEnabled()) << "it came to rest where it met the ground";
    EXPECT_FALSE(mine->GetGeom()->IsEnabled());
    const double landed = m_timer->GameTime();
    // Harmless for a second, though the car is within its reach.
    while (m_timer->GameTime() < landed + 960.0) Frame();
    EXPECT_EQ(car->GetHealth(), 1000);
    EXPECT_EQ(m_entities->GetEntity(id), mine);
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(m_entities->GetEntity(id), nullptr) << "armed, it went off";
    EXPECT_EQ(SeenOfKind(KindExplosion15), 1);
    EXPECT_EQ(car->GetHealth(), 1000 - 35 - 15) << "the mine and its blast";
}

TEST_F(WeaponsTest, AnArmingEventForAMineThatIsGoneDoesNothing)
{
    Projectile* mine = Shoot(KindMine, {0, 3, 0}, UnitY, 0.0f);
    Frame();
    const std::int32_t id = mine->GetId();
    MineArmEvent stale(id, mine->GetSerial() + 1);
    stale.HandleEvent();
    EXPECT_TRUE(mine->GetGeom()->IsEnabled());
    EXPECT_EQ(dynamic_cast<SphereGeom*>(mine->GetGeom())->GetRadius(), 0.8f) << "not armed";
    m_entities->RemoveEntity(id);
    MineArmEvent gone(id, 0);
    gone.HandleEvent();
}

TEST_F(WeaponsTest, AClusterRocketSplitsIntoAGridCentredWhereItFell)
{
    Shoot(KindCluster, {0, 300, 0}, UnitX, 60.0f, 5);
    Vector3 last;
    int frames = 0;
    while (SeenOfKind(KindHoming) == 0 && frames < 100) {
        if (!LiveOfKind(KindCluster).empty()) last = LiveOfKind(KindCluster)[0]->GetPosition();
        Frame();
        ++frames;
    }
    // Half a second flown (and falling from the start): split at the next update.
    EXPECT_NEAR(frames * 20, 540, 40);
    const auto rockets = LiveOfKind(KindHoming);
    ASSERT_EQ(rockets.size(), 25u);
    EXPECT_TRUE(LiveOfKind(KindCluster).empty());
    Vector3 mean;
    std::set<std::pair<int, int>> cells;
    for (const Projectile* r : rockets) {
        const Vector3 offset = r->GetPosition() - last;
        mean += offset;
        cells.insert({int(std::lround(offset.x / 10.0f)), int(std::lround(offset.z / 10.0f))});
        EXPECT_EQ(r->GetOwnerId(), 5);
        EXPECT_EQ(r->GetSpeed(), 100.0f);
        EXPECT_LT(r->GetDirection().y, -0.5f) << "they head down";
        EXPECT_GE(Dot(r->GetDirection(), Vector3{offset.x, 0, offset.z}), 0.0f) << "and outwards";
    }
    mean = mean / 25.0f;
    EXPECT_NEAR(mean.x, -60.0f * 0.02f, 0.3f) << "centred under the split (the rocket moved on one frame)";
    EXPECT_NEAR(mean.z, 0.0f, 1e-3f);
    EXPECT_EQ(cells.size(), 25u) << "a 5 by 5 grid 10 apart";
}

TEST_F(WeaponsTest, AHomingRocketTurnsToACarAheadAndNeverToOneBehind)
{
    Vehicle* shooter = Car({0, 2, -20});
    Vehicle* ahead = Car({70, 2, 140});  // out of the box at first
    Vehicle* behind = Car({0, 2, -60});
    Frames(10);
    Projectile* rocket = Shoot(KindHoming, {0, 5, 0}, UnitZ, 90.0f, shooter->GetId());
    Frame();
    ASSERT_NE(rocket->GetVision(), nullptr);
    // The car behind, as if the box had seen it (the shooter, behind too, is never collected).
    rocket->GetVision()->Touch(shooter, {}, {});
    rocket->GetVision()->Touch(behind, {}, {});
    EXPECT_EQ(rocket->GetVision()->GetIds(), std::vector<std::int32_t>{behind->GetId()});
    EXPECT_EQ(projectile_rules::FindHomingTarget(*rocket), -1);
    Frame();
    EXPECT_NEAR(rocket->GetDirection().x, 0.0f, 1e-6f) << "flies straight on";
    // The car ahead comes into the box: the rocket turns to it.
    ahead->GetCar().SetPosition({25, 2, 140});
    ahead->SyncPoseFromChassis();
    Frame();
    EXPECT_EQ(projectile_rules::FindHomingTarget(*rocket), ahead->GetId());
    EXPECT_GT(rocket->GetDirection().x, 0.0f);
    float nearest = 1e9f;
    for (int i = 0; i < 100 && ahead->GetHealth() == 1000; ++i) {
        Frame();
        if (!rocket->IsRemovalPending())
            nearest = std::min(nearest, Length(rocket->GetPosition() - ahead->ChassisPosition()));
    }
    EXPECT_LT(nearest, 8.0f);
    EXPECT_LT(ahead->GetHealth(), 1000) << "struck";
    EXPECT_EQ(behind->GetHealth(), 1000);
}

TEST_F(WeaponsTest, AHomingRocketSeesThroughTheDriversVisionBoxButNeverItsShooter)
{
    // Both cars stand inside the box from the start: only the one that did not fire is seen.
    Vehicle* shooter = Car({0, 2, 100});
    Vehicle* other = Car({20, 2, 150});
    Frames(10);
    Projectile* rocket = Shoot(KindHoming, {0, 5, 0}, UnitZ, 90.0f, shooter->GetId());
    Frame();
    const VisionSensor* vision = rocket->GetVision();
    ASSERT_NE(vision, nullptr);
    ASSERT_NE(vision->GetBox(), nullptr);
    EXPECT_EQ(vision->GetOwner(), shooter);
    EXPECT_TRUE(vision->IsEnabled());
    const Vector3 lengths = vision->GetBox()->GetLengths();
    EXPECT_FLOAT_EQ(lengths.x, 82.0f);
    EXPECT_FLOAT_EQ(lengths.y, 82.0f);
    EXPECT_FLOAT_EQ(lengths.z, 200.0f);
    // Set 120 ahead at the launch; the car seen in the first step locks the rocket on, and the
    // box stays where it was.
    EXPECT_NEAR(Length(vision->GetBox()->GetPosition() - Vector3{0, 5, 120}), 0.0f, 1e-3f);
    Frame();
    EXPECT_NEAR(Length(vision->GetBox()->GetPosition() - Vector3{0, 5, 120}), 0.0f, 1e-3f);
    ASSERT_FALSE(vision->GetIds().empty());
    for (std::int32_t id : vision->GetIds()) EXPECT_EQ(id, other->GetId());
    EXPECT_EQ(projectile_rules::FindHomingTarget(*rocket), other->GetId());
    EXPECT_GT(rocket->GetDirection().x, 0.0f) << "turning to it";
}

TEST_F(WeaponsTest, AGrenadeBouncesOnTheGroundAndBlowsUpAfterThreeSeconds)
{
    // Lobbed from a turret's height at the launcher's speed, at 60 frames a second.
    Projectile* grenade = Shoot(KindGrenade, {0, 4, 0}, Normalize(Vector3{0, 0.1f, 1}), 120.0f);
    Frame(16);
    const std::int32_t id = grenade->GetId();
    ASSERT_NE(grenade->GetBody(), nullptr);
    float lowest = 1e9f;
    bool bounced = false;
    for (int i = 0; i < 180; ++i) {
        Frame(16);
        lowest = std::min(lowest, grenade->GetPosition().y);
        bounced = bounced || grenade->GetVelocity().y > 1.0f;
    }
    EXPECT_EQ(m_entities->GetEntity(id), grenade);
    EXPECT_GT(lowest, -0.1f) << "the ground holds it";
    EXPECT_TRUE(bounced);
    EXPECT_EQ(SeenOfKind(KindExplosion15), 0);
    for (int i = 0; i < 15; ++i) Frame(16);
    EXPECT_EQ(m_entities->GetEntity(id), nullptr);
    EXPECT_EQ(SeenOfKind(KindExplosion15), 1);
}

TEST_F(WeaponsTest, ProjectileRecordsRoundTripAndHostileOnesAreRefused)
{
    Projectile* shot = Shoot(KindStinger, {1, 2, 3}, Normalize(Vector3{0, 1, 1}), 180.0f);
    ByteStreamWriter writer;
    shot->Write(writer);
    ASSERT_EQ(writer.Size(), 1u + 3 * 12 + 4);
    EXPECT_EQ(writer.Buffer()[0], KindStinger);

    // A client's copy: the record, then its kind's prototype.
    Projectile* copy = m_entities->NewProjectile();
    ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
    copy->Read(reader);
    ASSERT_TRUE(reader.Ok());
    copy->CopyPrototype(*FindProjectilePrototype(copy->GetKind()));
    EXPECT_EQ(copy->GetKind(), KindStinger);
    EXPECT_EQ(copy->GetPosition(), shot->GetPosition());
    EXPECT_EQ(copy->GetDirection(), shot->GetDirection());
    EXPECT_EQ(copy->GetUp(), shot->GetUp());
    EXPECT_EQ(copy->GetSpeed(), 180.0f);
    EXPECT_EQ(copy->GetDamage(), 25.0f);

    const std::vector<std::uint8_t> good = writer.Buffer();
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } cases[] = {
        {"kind 13", [](auto& b) { b[0] = 13; }},
        {"kind 255", [](auto& b) { b[0] = 255; }},
        {"another kind than the copy's", [](auto& b) { b[0] = KindRocket; }},
        {"a position that is no number", [](auto& b) { std::memset(&b[1], 0xFF, 4); }},
        {"an infinite speed", [](auto& b) {
             const std::uint8_t inf[4] = {0x7F, 0x80, 0, 0};
             std::memcpy(&b[37], inf, 4);
         }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.spoil(bytes);
        ByteStreamReader bad(bytes.data(), std::uint32_t(bytes.size()));
        testing::internal::CaptureStdout();
        copy->Read(bad);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(bad.Ok()) << c.what;
        EXPECT_NE(log.find("Projectile::Read refused"), std::string::npos) << c.what;
        EXPECT_EQ(copy->GetKind(), KindStinger) << c.what;
        EXPECT_EQ(copy->GetPosition(), shot->GetPosition()) << c.what;
        EXPECT_EQ(copy->GetSpeed(), 180.0f) << c.what;
    }
    // Cut short: the reader throws, as every short record does, and the copy keeps its state.
    ByteStreamReader cut(good.data(), std::uint32_t(good.size() - 2));
    EXPECT_ANY_THROW(copy->Read(cut));
    EXPECT_EQ(copy->GetSpeed(), 180.0f);
    m_entities->Delete(copy);

    EXPECT_EQ(FindProjectilePrototype(-1), nullptr);
    EXPECT_EQ(FindProjectilePrototype(13), nullptr);
    EXPECT_EQ(ProjectilePrototypes()[KindCluster].startAmmunition, 10);
}

}  // namespace
