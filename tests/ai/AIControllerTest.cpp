// The computer driver without a graphics device: its sensors in a physics world of their own, its
// blocks' decisions on small hand-made meshes (a strip, a fork) with a race around them, and what
// it sends to its car's player.
#include "NavMeshTestSupport.h"

#include "ai/AIBlocks.h"
#include "ai/AIController.h"
#include "ai/RouteTable.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "support/StillEntity.h"
#include "world/EntityManager.h"
#include "world/PhysicsTestSupport.h"
#include "world/Space.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr std::int32_t kCarId = 7;

// The car as the driver sees it, where the test puts it.
class FakeCar : public AICar {
public:
    std::int32_t GetId() const override { return kCarId; }
    Vector3 GetPosition() const override { return position; }
    Vector3 GetDirection() const override { return direction; }
    Vector3 GetUp() const override { return UnitY; }
    Vector3 GetVelocity() const override { return velocity; }
    Vector3 FiringPosition() const override { return position + Vector3{0, 3, 0}; }
    Vector3 AimDirection() const override { return aim; }
    void SetAimDirection(const Vector3& a) override { aim = a; }
    void SetCurrentWeapon(int slot) override { weapon = slot; }
    int GetNextCheckpoint() const override { return nextCheckpoint; }
    float GetFinishTime() const override { return finishTime; }

    Vector3 position{0, 1, 5};
    Vector3 direction{0, 0, 1};
    Vector3 velocity;
    Vector3 aim{0, 0, 1};
    int weapon = 0;
    int nextCheckpoint = 0;
    float finishTime = 0.0f;
};

// A shot in view: who fired it and its kind (0 is a bullet).
class FakeShot : public testsupport::StillEntity, public ShotImpact {
public:
    FakeShot(std::int32_t shooter, std::int32_t kind) : StillEntity(TypeProjectile), m_shooter(shooter), m_kind(kind) {}
    std::int32_t GetShooterId() const override { return m_shooter; }
    float GetDamage() const override { return 10.0f; }
    float GetPushForce() const override { return 0.0f; }
    std::int32_t GetKind() const override { return m_kind; }

private:
    std::int32_t m_shooter;
    std::int32_t m_kind;
};

// A four-cornered cell of its own corners, flat at y = 0, between x0..x1 and z0..z1.
void AddQuad(NavMesh& mesh, float x0, float x1, float z0, float z1, std::vector<std::uint16_t> neighbours)
{
    const auto first = static_cast<std::uint16_t>(mesh.vertices.size());
    const auto index = static_cast<std::uint16_t>(mesh.cells.size());
    for (const Vector3& p : {Vector3{x0, 0, z0}, Vector3{x0, 0, z1}, Vector3{x1, 0, z1}, Vector3{x1, 0, z0}})
        mesh.vertices.push_back(navtest::Vertex(p, {index}));
    mesh.cells.push_back(navtest::Cell({first, std::uint16_t(first + 1), std::uint16_t(first + 2), std::uint16_t(first + 3)},
                                       std::move(neighbours), {(x0 + x1) / 2, 0, (z0 + z1) / 2}));
}

// Six cells along +z, 10 wide and 10 long: cell i covers z from 10 i to 10 i + 10.
NavMesh Strip()
{
    NavMesh mesh;
    for (int i = 0; i < 6; ++i) {
        std::vector<std::uint16_t> n;
        if (i > 0) n.push_back(std::uint16_t(i - 1));
        if (i < 5) n.push_back(std::uint16_t(i + 1));
        AddQuad(mesh, -5, 5, 10.0f * i, 10.0f * i + 10, n);
    }
    return mesh;
}

// A stem of three cells along +z; from its end one branch goes left (-x: cells 3, 5), one right
// (cells 4, 6).
NavMesh Fork()
{
    NavMesh mesh;
    AddQuad(mesh, -5, 5, 0, 10, {1});
    AddQuad(mesh, -5, 5, 10, 20, {0, 2});
    AddQuad(mesh, -5, 5, 20, 30, {1, 3, 4});
    AddQuad(mesh, -15, -5, 20, 30, {2, 5});
    AddQuad(mesh, 5, 15, 20, 30, {2, 6});
    AddQuad(mesh, -25, -15, 20, 30, {3});
    AddQuad(mesh, 15, 25, 20, 30, {4});
    return mesh;
}

class AIControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
        m_world = std::make_unique<PhysicsWorld>();
        m_events = std::make_unique<EventManager>();
        m_entities = std::make_unique<EntityManager>();
        m_entities->Init();
        m_players = std::make_unique<PlayerManager>();
        m_players->Init();
        m_player = m_players->CreatePlayer(kCarId, 1, "Computer");
        NewRace();
        auto car = std::make_unique<FakeCar>();
        m_car = car.get();
        m_ai = std::make_unique<AIController>();
        m_ai->Init(std::move(car), nullptr);
        m_ai->SetRandom([this] { return m_draws.empty() ? 0 : Next(); });
    }

    void TearDown() override
    {
        m_ai.reset();
        m_race.reset();
        m_players.reset();
        m_entities.reset();
        m_events.reset();
        m_world.reset();
        qlog::SetLogStream(nullptr);
    }

    int Next()
    {
        const int r = m_draws.front();
        m_draws.pop_front();
        return r;
    }

    void NewRace()
    {
        m_race.reset();
        m_race = std::make_unique<RaceLevel>();
        m_race->SetRaceStarted(true);
    }

    // The race's drivers' mesh, its route table when asked, and its collision copy.
    void UseMesh(NavMesh mesh, bool routes = true)
    {
        if (routes) BuildRouteTable(mesh);
        m_race->GetNavMesh() = std::move(mesh);
        ASSERT_TRUE(m_race->GetNavigationGeom().BuildFromNavMesh(m_world->GetSpace(), m_race->GetNavMesh()));
    }

    // Frames of the game as the host runs them: the driver thinks (aiming its rays), then the
    // physics steps; the second frame's decisions read what the rays met in the first step.
    void Frames(int n = 2, float ms = 16.0f)
    {
        for (int i = 0; i < n; ++i) {
            m_ai->Think(ms);
            m_world->StepFrame(ms);
            m_events->Dispatch();
        }
        m_ai->Think(ms);
    }

    std::int32_t BlockValue(int graph, int kind) const { return m_ai->Graph(graph).Find(kind)->Output()->value; }

    template <class T = testsupport::StillEntity, class... Args>
    T& AddEntity(std::int32_t id, const Vector3& at, Args&&... args)
    {
        auto entity = std::make_unique<T>(std::forward<Args>(args)...);
        entity->SetPosition(at);
        EXPECT_TRUE(m_entities->AddEntity(id, entity.get()));
        T& kept = *entity;
        m_kept.push_back(std::move(entity));
        return kept;
    }

    std::ostringstream m_log;
    std::vector<std::unique_ptr<BEntity>> m_kept;  // outlive the manager that maps them
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<PlayerManager> m_players;
    std::unique_ptr<RaceLevel> m_race;
    std::unique_ptr<AIController> m_ai;
    Player* m_player = nullptr;
    FakeCar* m_car = nullptr;
    std::deque<int> m_draws;
    Vehicle m_someCar;  // what the contacts name; the driver does not look at it
};

TEST_F(AIControllerTest, TheGraphsAreBuiltInTheirLayouts)
{
    struct Row {
        int kind;
        int priority;
        std::size_t inputs;
    };
    const std::vector<Row> targeting{{0, 0, 0}, {1, 1, 1}, {1, 0, 1}, {3, 0, 2}, {5, 0, 1}, {4, 0, 1}};
    const std::vector<Row> path{{6, 2, 0}, {7, 2, 1}, {8, 2, 1}, {9, 2, 1}, {10, 2, 1}};
    for (int g = 0; g < 2; ++g) {
        const auto& rows = g == 0 ? targeting : path;
        const auto& blocks = m_ai->Graph(g).Blocks();
        ASSERT_EQ(blocks.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(blocks[i]->GetKind(), rows[i].kind) << g << "/" << i;
            EXPECT_EQ(blocks[i]->GetPriority(), rows[i].priority) << g << "/" << i;
            EXPECT_EQ(blocks[i]->Inputs().size(), rows[i].inputs) << g << "/" << i;
        }
    }
    // The target takes the car before the threat: higher priority first.
    const auto& selected = m_ai->Graph(0).Blocks()[3]->Inputs();
    EXPECT_NE(dynamic_cast<VehicleTarget*>(selected[0]), nullptr);
    EXPECT_NE(dynamic_cast<ThreatTarget*>(selected[1]), nullptr);

    // A block without its inputs says so and stops the build there.
    AIGraph lonely;
    lonely.Add(std::make_unique<TurnToCell>());
    lonely.Add(std::make_unique<DriveToCell>());
    std::ostringstream log;
    qlog::SetLogStream(&log);
    EXPECT_FALSE(lonely.ConstructAll());
    EXPECT_EQ(log.str(), "<AIBlock::SetupInputs> No Inputs!\n<TurnToCell::Construct> No inputs\n");
    qlog::SetLogStream(&m_log);
}

TEST_F(AIControllerTest, NothingIsSentDuringTheCountdown)
{
    UseMesh(Strip());
    m_race->AddCheckpoint({0, 0, 55}, 0);
    m_race->SetRaceStarted(false);
    m_player->inputBits = 0;
    m_ai->OnContact(m_someCar, -1, ZeroVector, UnitY);
    Frames(3);
    EXPECT_EQ(m_player->inputBits, 0u);
    EXPECT_EQ(m_player->aim, (Vector3{1, 0, 0}));
    EXPECT_EQ(m_car->aim, (Vector3{0, 0, 1}));
    EXPECT_TRUE(m_ai->Contacts().empty()) << "what the car touched while waiting is not kept";
    EXPECT_EQ(m_events->QueuedCount(), 0u) << "the vision box is not even asked for";

    m_race->SetRaceStarted(true);
    Frames(2);
    EXPECT_EQ(m_player->inputBits & AIController::BitAccelerate, AIController::BitAccelerate);
}

// On the strip, from cell 0 to the checkpoint over cell 5: the route's next cell is cell 1, and
// the car turns towards its centre, slowing for a sharp turn.
TEST_F(AIControllerTest, ItSteersAndSpeedsForTheNextCellOfTheRoute)
{
    // The level lies just above the drivers' mesh: the cell rays must not take it for a cell.
    auto level = physics_test::MakeFloor(m_world->GetSpace(), 40.0f, 0.2f);
    m_race->AddCheckpoint({0, 0, 55}, 0);
    UseMesh(Strip());
    struct Case {
        const char* what;
        Vector3 position, direction, velocity;
        std::uint32_t bits;
        float throttle;
    };
    constexpr std::uint32_t Right = AIController::BitTurnRight, Left = AIController::BitTurnLeft;
    constexpr std::uint32_t Go = AIController::BitAccelerate;
    const float across = 100.0f - 65.0f - 20.0f;  // at a right angle
    const Case cases[] = {
        {"left of the line", {-1, 1, 5}, {0, 0, 1}, {}, Right | Go, 100.0f},
        {"right of the line", {1, 1, 5}, {0, 0, 1}, {}, Left | Go, 100.0f},
        {"at speed on a straight", {1, 1, 5}, {0, 0, 1}, {0, 0, 100}, Left, 100.0f},
        {"facing across the road", {0, 1, 5}, {1, 0, 0}, {}, Left | Go, across},
        {"facing across, faster than the turn allows", {0, 1, 5}, {-1, 0, 0}, {20, 0, 0}, Right, across},
    };
    for (const Case& c : cases) {
        m_car->position = c.position;
        m_car->direction = c.direction;
        m_car->velocity = c.velocity;
        Frames();
        EXPECT_EQ(BlockValue(1, aikind::CurrentCell), 0) << c.what;
        EXPECT_EQ(BlockValue(1, aikind::PickPathCell), 1) << c.what;
        EXPECT_EQ(m_player->inputBits, c.bits) << c.what;
        EXPECT_NEAR(m_ai->Controls().throttle, c.throttle, 0.01f) << c.what;
    }

    // Further on, the route is walked cell by cell.
    m_car->position = {0.5f, 1, 33};
    m_car->direction = {0, 0, 1};
    Frames();
    EXPECT_EQ(BlockValue(1, aikind::CurrentCell), 3);
    EXPECT_EQ(BlockValue(1, aikind::PickPathCell), 4);
}

TEST_F(AIControllerTest, AtTheForkTheRouteTakesTheBranchOfTheGoal)
{
    UseMesh(Fork());
    struct Case {
        Vector3 goal;
        std::int32_t next;
        std::uint32_t turn;
    };
    const Case cases[] = {{{-20, 0, 25}, 3, AIController::BitTurnLeft}, {{20, 0, 25}, 4, AIController::BitTurnRight}};
    for (const Case& c : cases) {
        NewRace();
        UseMesh(Fork());
        m_race->AddCheckpoint(c.goal, 0);
        m_car->position = {0, 1, 25};
        m_car->direction = {0, 0, 1};
        Frames();
        EXPECT_EQ(BlockValue(1, aikind::CurrentCell), 2);
        EXPECT_EQ(BlockValue(1, aikind::PickPathCell), c.next);
        EXPECT_EQ(m_player->inputBits & (AIController::BitTurnLeft | AIController::BitTurnRight), c.turn);
        // From the stem, the same route.
        m_car->position = {0, 1, 5};
        Frames();
        EXPECT_EQ(BlockValue(1, aikind::PickPathCell), 1);
    }
}

// No usable route: the car heads for the checkpoint itself. The checkpoint lies right of the
// car, the route's next cell left of it.
TEST_F(AIControllerTest, WithoutARouteItHeadsForTheCheckpoint)
{
    struct Case {
        const char* what;
        bool routes;
        bool staleTable;
        Vector3 position;
        Vector3 checkpoint;
    };
    const Case cases[] = {
        {"no route table", false, false, {2, 1, 5}, {3, 0, 55}},
        {"a table of other cells", false, true, {2, 1, 5}, {3, 0, 55}},
        {"standing in the goal cell", true, false, {2, 1, 52}, {3, 0, 58}},
        {"the goal off the mesh", true, false, {2, 1, 5}, {30, 0, 55}},
    };
    for (const Case& c : cases) {
        NewRace();
        NavMesh mesh = Strip();
        if (c.staleTable) mesh.routes.assign(25, 0);  // a table of a mesh of five cells
        UseMesh(std::move(mesh), c.routes);
        m_race->AddCheckpoint(c.checkpoint, 0);
        m_car->position = c.position;
        m_car->direction = {0, 0, 1};
        Frames();
        EXPECT_EQ(BlockValue(1, aikind::PickPathCell), -1) << c.what;
        EXPECT_EQ(BlockValue(1, aikind::SelectedCell), -1) << c.what;
        EXPECT_EQ(m_player->inputBits & (AIController::BitTurnLeft | AIController::BitTurnRight),
                  AIController::BitTurnRight)
            << c.what;
    }
    // The same car with the route: left, towards cell 1's centre.
    NewRace();
    UseMesh(Strip());
    m_race->AddCheckpoint({3, 0, 55}, 0);
    m_car->position = {2, 1, 5};
    Frames();
    EXPECT_EQ(BlockValue(1, aikind::PickPathCell), 1);
    EXPECT_EQ(m_player->inputBits & AIController::BitTurnLeft, AIController::BitTurnLeft);
}

TEST(AISelectWeapon, TheWeaponForTheDistance)
{
    struct Case {
        float distance;
        int random;
        std::uint8_t weapon;
    };
    const Case cases[] = {{0, 0, 6},  {19.9f, 1, 5}, {20, 2, 4},  {39.9f, 3, 3}, {40, 4, 1},
                          {59.9f, 5, 2}, {60, 6, 0},  {500, 7, 2}, {30, -1, 3}};
    for (const Case& c : cases) EXPECT_EQ(SelectWeapon::Choose(c.distance, c.random), c.weapon) << c.distance;
}

TEST_F(AIControllerTest, ACarThirtyAwayGetsAMortarOrHomingRocketEveryThreeSeconds)
{
    AddEntity(20, m_car->FiringPosition() + Vector3{0, 0, 30}, NetObject::TypeVehicle);
    m_draws = {0, 1, 2};
    std::vector<int> slots;
    for (int i = 0; i < 9; ++i) {
        m_ai->VisionIds() = {20};
        m_ai->Think(1000.0f);
        slots.push_back(m_player->weaponSlot);
        EXPECT_EQ(m_player->inputBits & AIController::BitFire, AIController::BitFire);
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 0, 4, 4, 4, 3, 3, 3, 4}));
    EXPECT_EQ(m_car->weapon, 4);
    EXPECT_TRUE(m_draws.empty());
}

TEST_F(AIControllerTest, TheTargetIsACarBeforeAShotAndNeverItsOwnShot)
{
    AddEntity(20, {0, 1, 60}, NetObject::TypeVehicle);
    AddEntity<FakeShot>(21, {0, 2, 40}, 99, 1);   // another's rocket
    AddEntity<FakeShot>(22, {0, 2, 40}, kCarId, 1);  // its own
    struct Case {
        const char* what;
        std::vector<std::int32_t> seen;
        std::int32_t target;
    };
    const Case cases[] = {
        {"a car and a rocket", {21, 20}, 20},
        {"a rocket", {21}, 21},
        {"only its own rocket", {22}, 0},
        {"somebody gone", {40}, 0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        const Vector3 aimBefore = m_ai->Controls().aim;
        m_ai->VisionIds() = c.seen;
        m_ai->Think(16.0f);
        EXPECT_EQ(m_ai->Controls().targetId, c.target) << c.what;
        EXPECT_EQ((m_player->inputBits & AIController::BitFire) != 0, c.target != 0) << c.what;
        if (c.target == 0) {
            // The turret sweeps round, level and of unit length.
            const Vector3 aim = m_ai->Controls().aim;
            EXPECT_EQ(aim.y, 0.0f) << c.what;
            EXPECT_NEAR(aim.Length(), 1.0f, 1e-5f) << c.what;
            EXPECT_NE(aim, aimBefore) << c.what;
        }
        EXPECT_TRUE(m_ai->VisionIds().empty()) << c.what;
    }
    // The turret eases towards the car it aims at, and the player and car get that aim.
    for (int i = 0; i < 200; ++i) {
        m_ai->VisionIds() = {20};
        m_ai->Think(16.0f);
    }
    const Vector3 wanted = Normalize(Vector3{0, 4, 60} - m_car->FiringPosition());
    EXPECT_NEAR((m_ai->Controls().aim - wanted).Length(), 0.0f, 1e-3f);
    EXPECT_EQ(m_player->aim, m_ai->Controls().aim);
    EXPECT_EQ(m_car->aim, m_ai->Controls().aim);

    // Without a race nothing is in view.
    m_race.reset();
    m_ai->VisionIds() = {20};
    m_ai->Think(16.0f);
    EXPECT_EQ(m_ai->Controls().targetId, 0);
}

TEST_F(AIControllerTest, AFinishedCarAimsAndFiresButDrivesNoMore)
{
    UseMesh(Strip());
    m_race->AddCheckpoint({0, 0, 55}, 0);
    AddEntity(20, {0, 1, 60}, NetObject::TypeVehicle);
    m_car->finishTime = 90000.0f;
    m_car->position = {-1, 1, 5};
    m_ai->VisionIds() = {20};
    Frames(0);
    EXPECT_EQ(m_player->inputBits, AIController::BitFire);
}

TEST_F(AIControllerTest, WithoutAPlayerTheDecisionsAreMadeButNotSent)
{
    m_players->RemovePlayer(1);
    m_ai->VisionIds() = {1, 2, 3};
    m_ai->OnContact(m_someCar, 5, ZeroVector, UnitY);
    m_ai->Think(16.0f);
    EXPECT_TRUE(m_ai->VisionIds().empty());
    EXPECT_TRUE(m_ai->Contacts().empty());
    EXPECT_EQ(m_car->aim, (Vector3{0, 0, 1}));
}

TEST(VisionSensorTest, ItCollectsCarsShotsCratesAndPropsButNotItsOwnerOrBullets)
{
    VisionSensor sensor;
    testsupport::StillEntity owner(NetObject::TypeVehicle), car(NetObject::TypeVehicle), crate(NetObject::TypeCrate),
        prop(NetObject::TypeProp), leaving(NetObject::TypeVehicle), sensorThing(NetObject::TypeSensor);
    FakeShot bullet(99, 0), rocket(99, 1);
    EntityManager entities;
    entities.Init();
    std::int32_t id = 1;
    for (BEntity* e : std::initializer_list<BEntity*>{&owner, &car, &crate, &prop, &leaving, &sensorThing, &bullet, &rocket})
        entities.AddEntity(id++, e);
    leaving.SetRemovalPending(true);
    PhysicsWorld world;
    ASSERT_TRUE(sensor.Attach(&owner, 80, 48, 200));
    for (NetObject* other : std::initializer_list<NetObject*>{nullptr, &owner, &car, &bullet, &crate, &prop, &leaving,
                                                              &sensorThing, &rocket, &car})
        sensor.Touch(other, ZeroVector, UnitY);
    EXPECT_EQ(sensor.Ids(), (std::vector<std::int32_t>{car.GetId(), crate.GetId(), prop.GetId(), rocket.GetId(), car.GetId()}));
    sensor.Detach();
    EXPECT_TRUE(sensor.Ids().empty());
    EXPECT_EQ(sensor.GetBox(), nullptr);
}

// The box is on for one step: enabled at one dispatch, off at the next. It sees what lies in it
// then, and a driver that goes while the events wait leaves them nothing to do.
TEST_F(AIControllerTest, TheVisionBoxIsOnForTheStepAfterItIsAskedFor)
{
    VisionSensor* box = m_ai->GetVision();
    ASSERT_NE(box->GetBox(), nullptr);
    EXPECT_FALSE(box->IsEnabled());
    m_car->aim = {0, 0, 1};
    m_ai->Sense();
    EXPECT_EQ(box->GetBox()->GetPosition(), (Vector3{0, 1, 105}));
    m_events->Dispatch();
    EXPECT_TRUE(box->IsEnabled());
    m_events->Dispatch();
    EXPECT_FALSE(box->IsEnabled());

    m_ai->Sense();
    m_ai.reset();
    m_events->Dispatch();
    m_events->Dispatch();
    EXPECT_EQ(m_events->QueuedCount(), 0u);
}

}  // namespace

namespace {

// The car owns the driver it adopts: its sensors are in the world while it drives, and go with
// the car's physics when the car is released, before the world does.
TEST(AIControllerOwnership, TheDriversSensorsGoWithTheCar)
{
    PhysicsWorld world;
    EntityManager entities;
    entities.Init();
    Space& space = *world.GetSpace();
    const int empty = space.GetGeomCount();
    Vehicle* car = entities.NewVehicle();
    ASSERT_NE(car, nullptr);
    BoundingVolume chassis;
    chassis.kind = BoundingVolume::Box;
    chassis.size = {5, 3, 13};
    ASSERT_TRUE(car->GetCar().Build(std::vector<BoundingVolume>{chassis}, std::vector<BoundingVolume>{}, car));
    const int withCar = space.GetGeomCount();
    auto driver = std::make_unique<AIController>();
    ASSERT_TRUE(driver->Init(*car));
    AIController* kept = driver.get();
    car->AdoptController(std::move(driver));
    EXPECT_EQ(car->GetController(), kept);
    EXPECT_EQ(space.GetGeomCount(), withCar + 3) << "the vision box and the two cell rays";
    ASSERT_TRUE(entities.AddEntity(1, car));
    entities.Shutdown();
    EXPECT_EQ(space.GetGeomCount(), empty);
}

}  // namespace
