// The race on its own, without a graphics device: gates counted in order, laps and the finish,
// the progress key, the standings and places, fetching back a fallen car, the start grid, and a
// race set up from the shipped race file.
#include <gtest/gtest.h>

#include "RaceFixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "render/Camera.h"
#include "render/CameraWorld.h"
#include "render/ModelFile.h"
#include "session/game/PlayerManager.h"
#include "sound/SoundManager.h"
#include "session/game/LevelFile.h"
#include "session/game/RaceLevel.h"
#include "support/GfxTestWindow.h"
#include "support/LevelData.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

namespace fs = std::filesystem;

// Drives a race by hand: the tests feed gate touches with chosen times, or step the physics, then
// read the counts, times and places back from the cars and the race. Gate touches change a car's
// own counters and the finishers; UpdateStandings afterwards turns those into sorted keys, decides
// whether the race is over and books the fetch of fallen or dead cars. Cars and gates must
// therefore be in place before it is called. The loading tests add a temporary data folder as
// working directory and a level manager made before the race.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A physics world with a race in it, the log captured, and cars of one box on four wheels.
class RaceLevelTest : public racetest::RaceFixture {
protected:
    // Hides the fixture's version so that a car made without a position is placed at the origin.
    // The fixture's own default would leave the position unset, and the standings and placing
    // tests compare exact positions.
    Vehicle& NewCar(const Vector3& at = ZeroVector) { return RaceFixture::NewCar(at); }
};

// Lap times are differences between touches of the last gate, so the expected values follow from
// the times passed in: 10000 - 1000 = 9000 for the first lap, 16000 - 10000 = 6000 for the second,
// and 16000 - 1000 = 15000 for the whole race.
TEST_F(RaceLevelTest, GatesInOrderCountLapsAndTheFinish)
{
    AddGates(3);
    m_race->SetLaps(2);
    m_race->SetRaceStartTime(1000.0f);
    Vehicle& car = NewCar();
    car.SetLapStartTime(1000.0f);

    // First lap 9000 ms, second 6000 ms; the finish comes with gate 2 touched the second time.
    const double times[] = {2000, 4000, 10000, 12000, 14000};
    // Touches gates 0, 1, 2, 0, 1. The third touch closes lap one, and the last two leave the car
    // waiting for gate 2, one touch short of the finish.
    for (int i = 0; i < 5; ++i) m_race->CheckpointHit(car, i % 3, times[i]);
    EXPECT_EQ(car.GetLapsCompleted(), 1);
    EXPECT_EQ(car.GetNextCheckpoint(), 2);
    EXPECT_FLOAT_EQ(car.GetBestLapTime(), 9000.0f);
    EXPECT_TRUE(m_race->GetFinishers().empty());

    // The closing touch wraps the next gate to 0 and lowers the best lap from 9000 to 6000, since
    // the shorter lap replaces the longer one.
    m_race->CheckpointHit(car, 2, 16000);
    EXPECT_EQ(car.GetLapsCompleted(), 2);
    EXPECT_EQ(car.GetNextCheckpoint(), 0);
    EXPECT_FLOAT_EQ(car.GetBestLapTime(), 6000.0f);
    EXPECT_FLOAT_EQ(car.GetFinishTime(), 15000.0f);
    ASSERT_EQ(m_race->GetFinishers().size(), 1u);
    EXPECT_EQ(m_race->GetFinishers()[0].vehicle, &car);

    // Driving on past the line does not finish the car again.
    for (int i = 0; i < 6; ++i) m_race->CheckpointHit(car, i % 3, 20000 + i);
    // The six touches above were in the right order from gate 0, so they would pass the order
    // check. The list stays at one because a car already in it is not added again.
    EXPECT_EQ(m_race->GetFinishers().size(), 1u);
}

// Covers both ways in: Touch on the gate object, as the physics would report it, and CheckpointHit
// on the race. With gate 1 due, a later gate (2) and an earlier one (0) both leave the counter
// alone; then gate 1 moves it to 2.
TEST_F(RaceLevelTest, AGateTouchedOutOfOrderCountsNothing)
{
    AddGates(3);
    Vehicle& car = NewCar();
    car.SetNextCheckpoint(1);
    m_race->GetCheckpoint(2)->Touch(&car, ZeroVector, UnitY);
    m_race->CheckpointHit(car, 0, 100);
    EXPECT_EQ(car.GetNextCheckpoint(), 1);
    m_race->GetCheckpoint(1)->Touch(&car, ZeroVector, UnitY);
    EXPECT_EQ(car.GetNextCheckpoint(), 2);
}

TEST_F(RaceLevelTest, OnlyTheNextGateChimes)
{
    testsupport::TempDir dir;
    const fs::path oldDir = fs::current_path();
    fs::create_directories(dir.Path() / "data" / "Sounds" / "misc");
    // The sample is copied under the temporary folder before the working directory moves there, so
    // that the relative data path finds it when the chime is first played.
    fs::copy_file(testsupport::kGeneratedData / "Sounds" / "misc" / "checkhit.wav",
                  dir.Path() / "data" / "Sounds" / "misc" / "checkhit.wav");
    fs::current_path(dir.Path());
    {
        SoundManager sound;
        ASSERT_TRUE(sound.Initialize(44100, platform::audio::Output::Loopback));
        AddGates(3);
        Vehicle& car = NewCar();
        car.SetNextCheckpoint(1);
        // The chime's sample is loaded by its first play.
        m_race->GetCheckpoint(2)->Touch(&car, ZeroVector, UnitY);
        // An empty sample list proves that the wrong gate played nothing; a wrong chime would
        // already have loaded the sample here.
        EXPECT_TRUE(sound.GetSamples().empty());
        m_race->GetCheckpoint(1)->Touch(&car, ZeroVector, UnitY);
        EXPECT_EQ(sound.GetSamples().size(), 1u);
        // The cars go while the sound manager still exists. Left to TearDown, they would be
        // destroyed after this scope had ended it.
        m_cars.clear();
    }
    // Leaves the temporary folder before its owner, declared first and so destroyed last, goes out
    // of scope.
    fs::current_path(oldDir);
}

TEST_F(RaceLevelTest, ACarInsideTheNextGatesSphereIsCountedByThePhysics)
{
    AddGates(2);
    ASSERT_NE(m_race->GetCheckpoint(0)->GetGeom()->GetId(), nullptr);
    EXPECT_FLOAT_EQ(m_race->GetCheckpoint(0)->GetGeom()->GetRadius(), 20.0f);
    // Three units from the centre of gate 0, well within its radius of 20, while the other car is
    // 500 away. Gate 1 stands at x = 100, out of reach of both, so one step can advance the near
    // car by one gate at most.
    Vehicle& car = NewCar({3.0f, 5.0f, 0.0f});
    Vehicle& far = NewCar({0.0f, 5.0f, 500.0f});
    m_world->StepFrame(16.0);
    EXPECT_EQ(car.GetNextCheckpoint(), 1);
    EXPECT_EQ(far.GetNextCheckpoint(), 0);
    // Several contacts in the next steps count once: the car now needs gate 1.
    m_world->StepFrame(16.0);
    EXPECT_EQ(car.GetNextCheckpoint(), 1);
}

// 127 is the largest value of a signed 8-bit counter, so one more touch must give 128 and not a
// negative number. The lap count gets the same check from 200 to 201.
TEST_F(RaceLevelTest, CountsPast127DoNotWrap)
{
    AddGates(200);
    Vehicle& car = NewCar();
    car.SetNextCheckpoint(127);
    m_race->CheckpointHit(car, 127, 0);
    EXPECT_EQ(car.GetNextCheckpoint(), 128);
    car.SetLapsCompleted(200);
    car.SetNextCheckpoint(199);
    // More laps than the car will have completed, so that closing lap 201 is not also a finish.
    m_race->SetLaps(300);
    m_race->CheckpointHit(car, 199, 0);
    EXPECT_EQ(car.GetLapsCompleted(), 201);
}

// The key packs three parts so that a plain integer comparison ranks cars: laps in the top byte,
// gates in the next, and the way to the next gate in the low bits, up to 16383. A lap thus
// outweighs any number of gates, and a gate outweighs any distance.
TEST(RaceProgressKeyTest, KeysAreGuardedAndOrdered)
{
    const Vector3 a{0, 0, 0}, b{100, 0, 0};
    // The fields follow the argument order of ProgressKey: laps completed, laps in the race, next
    // gate, number of gates, then the car's position between the previous and the next gate.
    struct Case {
        const char* what;
        int laps, of, next, count;
        Vector3 p, previous, nextGate;
        std::uint32_t key;
    };
    // In the first row one lap of two gives 127 * 1 / 2 = 63.5, cut to 63, and gate 1 of 2 gives
    // 63 again. Half the distance scores 0.75, which fits one minus the square of the remaining
    // share: 1 - 0.5 * 0.5. The row at -300 is four segment lengths from its gate, so that formula
    // would go negative and is held at 0.
    const Case cases[] = {
        {"half way to gate 1 of 2, lap 1 of 2", 1, 2, 1, 2, {50, 0, 0}, a, b,
         (63u << 24) + (63u << 16) + static_cast<std::uint32_t>(0.75f * 16383.0f)},
        {"at the next gate", 0, 3, 1, 4, b, a, b, (31u << 16) + 16383u},
        {"further back than the last gate: no negative way", 0, 3, 1, 4, {-300, 0, 0}, a, b, 31u << 16},
        {"one gate: no segment to measure", 0, 3, 0, 1, {40, 0, 0}, a, a, 0u},
        {"no laps given: the race runs one", 0, 0, 2, 4, b, a, b, (63u << 16) + 16383u},
        {"no gates at all", 0, 3, 0, 0, {5, 0, 0}, ZeroVector, ZeroVector, 0u},
        {"counts past the race are held at the top", 9, 3, 9, 4, b, a, b, (127u << 24) + (127u << 16) + 16383u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceLevel::ProgressKey(c.laps, c.of, c.next, c.count, c.p, c.previous, c.nextGate), c.key) << c.what;
}

// A place is one more than the number of cars with a higher key. Keys 10, 10, 5 therefore give
// places 1, 1, 3: the tie shares first and second place is skipped.
TEST_F(RaceLevelTest, PlacesShareTiesAndFinishersLead)
{
    Vehicle& a = NewCar();
    Vehicle& b = NewCar();
    Vehicle& c = NewCar();
    const std::vector<StandingsEntry> standings{{&a, 10}, {&b, 10}, {&c, 5}};
    EXPECT_EQ(RaceLevel::PlaceIn(standings, &a), 1);
    EXPECT_EQ(RaceLevel::PlaceIn(standings, &b), 1);
    EXPECT_EQ(RaceLevel::PlaceIn(standings, &c), 3);
    // With no standings nobody is ahead, so the answer is 1 rather than an error value.
    EXPECT_EQ(RaceLevel::PlaceIn({}, &a), 1);

    // Three cars on a two-gate lap: c far ahead on the road, b finished (but parked at the
    // start), a and the unplaced d level.
    AddGates(2);
    m_race->SetLaps(1);
    Vehicle& d = NewCar();
    // Waiting for gate 1 of 2 puts 63 in the gate part of the key, while the cars still waiting
    // for gate 0 have 0 there. That alone ranks this car above them, before its position at x = 90
    // counts.
    c.SetNextCheckpoint(1);
    c.GetCar().SetPosition({90, 5, 0});
    m_race->CheckpointHit(b, 0, 10);
    // The second touch completes the single lap and finishes the car. Its next gate is 0 again and
    // it still stands at the origin, so its progress alone would not put it first.
    m_race->CheckpointHit(b, 1, 20);
    m_race->UpdateStandings({&a, &b, &c, &d}, nullptr);
    const auto& s = m_race->GetStandings();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].vehicle, &b);
    EXPECT_EQ(s[0].key, RaceLevel::FinisherKeyBase);
    EXPECT_EQ(s[1].vehicle, &c);
    EXPECT_EQ(s[2].vehicle, &a);  // equal keys keep the registry order
    EXPECT_EQ(s[3].vehicle, &d);
    EXPECT_EQ(m_race->GetPlace(&b), 1);
    EXPECT_EQ(m_race->GetPlace(&c), 2);
    // Level with the car listed before it, so it shares third place although it is fourth in the
    // list.
    EXPECT_EQ(m_race->GetPlace(&d), 3);
    // One finisher was needed.
    EXPECT_TRUE(m_race->IsRaceOver());
}

// Two ways to end a race are kept apart here. Four finishers are asked for, so the other car's
// finish is not enough, and the later end can come only from the local car handed to
// UpdateStandings.
TEST_F(RaceLevelTest, TheRaceIsOverWhenTheLocalCarFinishes)
{
    AddGates(1);
    m_race->SetLaps(1);
    m_race->SetFinishersNeeded(4);
    m_race->SetRaceOver(false);
    Vehicle& other = NewCar();
    Vehicle& local = NewCar();
    // With a single gate each touch closes a lap, so one call finishes the car. The order of these
    // finishes, 500 before 600, later decides places 1 and 2.
    m_race->CheckpointHit(other, 0, 500);
    m_race->UpdateStandings({&other, &local}, &local);
    EXPECT_FALSE(m_race->IsRaceOver());
    m_race->CheckpointHit(local, 0, 600);
    m_race->UpdateStandings({&other, &local}, &local);
    EXPECT_TRUE(m_race->IsRaceOver());
    EXPECT_EQ(m_race->GetPlace(&other), 1);
    EXPECT_EQ(m_race->GetPlace(&local), 2);
}

// The threshold of -80 lies between the cars at -81 and -79, so the test pins the line closely. A
// fall first marks the car dead and books a timer; the respawn itself is a separate, later step.
TEST_F(RaceLevelTest, AFallenCarIsFetchedBackToItsLastGateWithItsWheels)
{
    AddGates(3);
    m_race->SetFallingThreshold(-80.0f);
    m_race->SetStartPosition({0, 1, -50});
    m_race->SetStartDirection({0, 0, 1});
    Vehicle& fallen = NewCar({0, -81, 0});
    Vehicle& early = NewCar({0, -100, 0});
    Vehicle& fine = NewCar({0, -79, 0});
    fallen.SetNextCheckpoint(2);
    // Read before the fall, so the later check shows that fall and respawn together cost one life,
    // not two.
    const int lives = fallen.GetLives();

    // Two of the three cars are below the line, hence two game-clock timers. The pending flag set
    // here is what keeps the next update from booking a second pair.
    m_race->UpdateStandings({&fallen, &early, &fine}, nullptr);
    EXPECT_FALSE(fallen.IsAlive());
    EXPECT_TRUE(fallen.IsRespawnPending());
    EXPECT_LE(fallen.GetCar().GetDetachedWheelCount(), 4u);
    EXPECT_TRUE(fine.IsAlive());
    EXPECT_FALSE(fine.IsRespawnPending());
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 2u);
    // Still below the line at the next update: no second fetch.
    m_race->UpdateStandings({&fallen, &early, &fine}, nullptr);
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 2u);

    // The fetch itself (what the respawn event does once it has found the car).
    fallen.GetCar().DetachWheels(4);
    // Called directly instead of waiting for the timer. The car was due at gate 2, so its last
    // gate is gate 1 at (100, 5, 0), and it is set down 2 above that, at height 7.
    m_race->RespawnVehicle(fallen, -1);
    EXPECT_EQ(fallen.GetCar().GetDetachedWheelCount(), 0u);
    EXPECT_TRUE(fallen.IsAlive());
    EXPECT_FALSE(fallen.IsRespawnPending());
    EXPECT_EQ(fallen.GetHealth(), Vehicle::FullHealth);
    EXPECT_EQ(fallen.GetLives(), lives - 1);
    const Vector3 at = fallen.ChassisPosition();
    EXPECT_NEAR(at.x, 100.0f, 1e-3f);
    EXPECT_NEAR(at.y, 7.0f, 1e-3f);
    EXPECT_NEAR(at.z, 0.0f, 1e-3f);
    // Facing the next gate (+x), rolling that way.
    EXPECT_GT(fallen.GetVelocity().x, 7.0f);

    // Before its first gate a car goes back to the start, facing the start direction.
    m_race->RespawnVehicle(early, -1);
    EXPECT_NEAR(early.ChassisPosition().z, -50.0f, 1e-3f);
    EXPECT_NEAR(early.ChassisPosition().y, 3.0f, 1e-3f);
    EXPECT_GT(early.GetVelocity().z, 7.0f);
}

TEST_F(RaceLevelTest, OnARaceOfOneGateAFetchedBackCarFacesAlongTheStart)
{
    // Its last and its next gate are the same: "towards the next gate" is straight down.
    AddGates(1);
    m_race->SetStartDirection({1, 0, 0});
    Vehicle& car = NewCar({0, -600, 0});
    // A completed lap tells this car apart from one that has not yet reached its first gate: both
    // are due at gate 0, but this one goes back to the gate at (0, 5, 0) and not to the start.
    car.SetLapsCompleted(1);
    m_race->RespawnVehicle(car, -1);
    EXPECT_TRUE(Finite(car.ChassisPosition()));
    EXPECT_NEAR(car.ChassisPosition().y, 7.0f, 1e-3f);
    // The start direction is set to +x here so that the fallback shows in the velocity.
    EXPECT_GT(car.GetVelocity().x, 7.0f);
}

// Death alone is enough for a fetch: the car stands at height 10 and the test sets no falling
// threshold.
TEST_F(RaceLevelTest, AWreckIsFetchedBackToo)
{
    AddGates(2);
    Vehicle& wreck = NewCar({0, 10, 0});
    wreck.SetAlive(false);
    m_race->UpdateStandings({&wreck}, nullptr);
    EXPECT_TRUE(wreck.IsRespawnPending());
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 1u);
}

TEST_F(RaceLevelTest, TheGridStandsAbreastAcrossTheStartDirection)
{
    m_race->SetStartPosition({10, 2, 20});
    // A length of 5 shows that the direction is normalised; otherwise the cars would stand 50
    // apart for each step instead of 10.
    m_race->SetStartDirection({0, 0, 5});
    std::vector<Vehicle*> cars;
    // The addresses stay valid as more cars are made, because the fixture's list holds owning
    // pointers and growing it does not move the cars themselves.
    for (int i = 0; i < 5; ++i) cars.push_back(&NewCar());
    m_race->PlaceVehiclesAtStart(cars);
    // The step (FACE.z, 0, -FACE.x) is +x for a start facing +z.
    const float steps[] = {1, -2, 2, -3, 3};
    // With the start at x = 10 the cars stand at 20, -10, 30, -20 and 40, so they alternate sides
    // and none takes the start point itself. The height stays at 2, without the lift a respawn
    // adds.
    for (int i = 0; i < 5; ++i) {
        const Vector3 p = cars[static_cast<std::size_t>(i)]->ChassisPosition();
        EXPECT_NEAR(p.x, 10.0f + 10.0f * steps[i], 1e-3f) << i;
        EXPECT_NEAR(p.y, 2.0f, 1e-3f) << i;
        EXPECT_NEAR(p.z, 20.0f, 1e-3f) << i;
        EXPECT_GT(cars[static_cast<std::size_t>(i)]->GetVelocity().z, 7.0f) << i;
    }

    // A start direction straight up (or none) still lines the grid up, without NaNs.
    for (const Vector3& face : {Vector3{0, 1, 0}, ZeroVector}) {
        // Both directions have no horizontal part, so the sideways step would be zero and
        // normalising it would divide by zero.
        m_race->SetStartDirection(face);
        m_race->PlaceVehiclesAtStart(cars);
        for (Vehicle* car : cars) EXPECT_TRUE(Finite(car->ChassisPosition()) && Finite(car->GetVelocity()));
        // Finite positions would also result from stacking the cars on one spot; this checks that
        // they are still spread out along x.
        EXPECT_NE(cars[0]->ChassisPosition().x, cars[1]->ChassisPosition().x);
    }
}

TEST_F(RaceLevelTest, CheckpointPositionsWrapBothWays)
{
    // Without gates there is nothing to wrap around, and a remainder by zero must be avoided; the
    // zero vector is the answer.
    EXPECT_EQ(m_race->GetCheckpointPosition(0), ZeroVector);
    EXPECT_EQ(m_race->DrawCheckpoint(0), 0);
    AddGates(3);
    // In C++ the remainder of -1 by 3 is -1, so a negative index needs more than a plain remainder
    // to reach the last gate at x = 200.
    EXPECT_EQ(m_race->GetCheckpointPosition(-1), (Vector3{200, 5, 0}));
    EXPECT_EQ(m_race->GetCheckpointPosition(3), (Vector3{0, 5, 0}));
    // Drawing does not wrap as positions do: index 3 is out of range and gives back the gate
    // count.
    EXPECT_EQ(m_race->DrawCheckpoint(3), 3);
}

TEST_F(RaceLevelTest, TheCameraSeesTheRunningRace)
{
    // Clears any world set earlier, so that Camera::World() answers from the running race.
    Camera::SetWorld(nullptr);
    AddGates(3);
    CameraWorld& world = Camera::World();
    EXPECT_TRUE(world.IsRaceRunning());
    EXPECT_EQ(world.CheckpointCount(), 3);
    EXPECT_EQ(world.CheckpointPosition(1), (Vector3{100, 5, 0}));
    EXPECT_EQ(world.LevelMesh(), nullptr);  // no level loaded
    world.DrawCheckpoint(2);                // no device: nothing drawn, nothing broken

    PlayerManager players;
    players.Init();
    Player* local = players.CreatePlayer(1, Player::HostId, "Blah");
    ASSERT_NE(local, nullptr);
    players.SetLocalPlayer(local);
    // The mode goes to the player registered as local, so the player manager and its local player
    // must exist first.
    world.SetLocalAimMode(2);
    EXPECT_EQ(local->aimMode, 2);

    m_race.reset();
    // The reference obtained before the race was deleted still works and reports no race, so it
    // looks the race up at each call instead of holding on to it.
    EXPECT_FALSE(world.IsRaceRunning());
    EXPECT_EQ(world.CheckpointCount(), 0);
}

TEST_F(RaceLevelTest, ShutDownDeletesARaceStillRunning)
{
    AddGates(2);
    NewCar();
    auto app = std::make_unique<Application>();
    // The application deletes these through their instance pointers now.
    m_race.release();
    m_events.release();
    // Because both pointers were released, the fixture's TearDown finds them empty and does not
    // delete the race and the events a second time.
    app->DestroySubsystems();
    EXPECT_EQ(RaceLevel::Instance(), nullptr);
    EXPECT_EQ(EventManager::Instance(), nullptr);
}

// The shipped test race in a data folder of the test's own, with the generated Test_Big.
class RaceLoadTest : public RaceLevelTest {
protected:
    // The working directory is moved and the level files are copied before any manager is made.
    // The base SetUp, which creates the race, comes last, once the level manager exists.
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::current_path(m_dir.Path());
        testsupport::CopyGeneratedLevel("Test_Big", m_dir.Path() / "data");
        fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data" / "levels" / "test.lvl",
                      m_dir.Path() / "data" / "levels" / "test.lvl");
        m_levels = std::make_unique<LevelManager>();
        RaceLevelTest::SetUp();
    }
    // Undoes SetUp in reverse: the race goes before the level manager, and the old working
    // directory is restored before the temporary folder is destroyed along with the fixture's
    // members.
    void TearDown() override
    {
        RaceLevelTest::TearDown();
        m_levels.reset();
        fs::current_path(m_oldDir);
    }

    testsupport::TempDir m_dir;
    fs::path m_oldDir;
    std::unique_ptr<LevelManager> m_levels;
};

TEST_F(RaceLoadTest, TheTestRaceSetsUpOnTestBig)
{
    // One cell is enough for the drivers' collision mesh to be made.
    NavMesh cells;
    // Three corners of one triangle, each naming cell 0 as its neighbour, while the cell below
    // lists the vertices 0, 1, 2 in return. The loaded mesh must then show one cell and one
    // triangle.
    for (const Vector3& p : {Vector3{0, 0, 0}, Vector3{10, 0, 0}, Vector3{0, 0, 10}}) {
        NavVertex v;
        v.position = p;
        v.cells = {0};
        cells.vertices.push_back(v);
    }
    NavCell cell;
    cell.vertices = {0, 1, 2};
    cell.normal = UnitY;
    cells.cells.push_back(cell);
    // Saved relative to the working directory, which is the temporary folder, and before Load so
    // that the race picks it up.
    ASSERT_TRUE(cells.Save("navMesh.mesh"));

    // Reads the same race file separately, so the expected values come from the file and the test
    // need not repeat its numbers.
    const LevelFile file("test");
    ASSERT_TRUE(m_race->Load("test")) << m_log.str();
    EXPECT_FALSE(m_race->IsRaceOver());
    ASSERT_EQ(m_race->GetCheckpointCount(), static_cast<int>(file.Checkpoints().size()));
    for (int i = 0; i < m_race->GetCheckpointCount(); ++i) {
        EXPECT_EQ(m_race->GetCheckpoint(i)->GetIndex(), i);
        EXPECT_EQ(m_race->GetCheckpointPosition(i), file.Checkpoints()[static_cast<std::size_t>(i)]);
        // The physics sphere is checked as well as the stored position, since a gate whose sphere
        // stood elsewhere would be drawn in one place and touched in another.
        EXPECT_EQ(m_race->GetCheckpoint(i)->GetGeom()->GetPosition(), file.Checkpoints()[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(m_race->GetLaps(), *file.Laps());
    EXPECT_EQ(m_race->GetGoal(), LevelFile::kGoalFirstPlace);
    EXPECT_EQ(m_race->GetStartPosition(), *file.StartPosition());
    EXPECT_FLOAT_EQ(m_race->GetFallingThreshold(), *file.FallingThreshold());
    EXPECT_EQ(m_levels->GetName(), "Test_Big");
    ASSERT_NE(m_race->GetLevelMesh(), nullptr);
    Camera::SetWorld(nullptr);
    EXPECT_EQ(Camera::World().LevelMesh(), m_race->GetLevelMesh());
    EXPECT_EQ(m_race->GetNavMesh().cells.size(), 1u);
    EXPECT_EQ(m_race->GetNavigationGeom().TriangleCount(), 1u);
    EXPECT_EQ(m_race->Colors().GetKeys().size(), file.ColorKeys().size());
    EXPECT_FLOAT_EQ(m_race->Colors().GetSpeed(), file.ColorSpeed());
}

TEST_F(RaceLoadTest, ARaceThatCannotRunDoesNotStart)
{
    // Each stream is a temporary, closed at the end of its statement, so the file is complete
    // before Load reads it. This one has a map but no gates; the next has a gate but names a level
    // that was not copied.
    std::ofstream(m_dir.Path() / "data" / "levels" / "nogates.lvl") << "MAP \"Test_Big\"\nLAPS 2\n";
    std::ofstream(m_dir.Path() / "data" / "levels" / "nolevel.lvl") << "MAP \"Nowhere\"\nCHECK 1\n1 2 3\n";
    for (const char* name : {"missing", "nogates", "nolevel"}) {
        // One race object takes all three failures in turn, so a failed load must leave it fit for
        // another try.
        RaceLevel* race = m_race.get();
        EXPECT_FALSE(race->Load(name)) << name;
        EXPECT_TRUE(race->IsRaceOver()) << name;
        // Matters most for the third name: its file lists a gate, yet none may remain once the
        // level fails to load.
        EXPECT_EQ(race->GetCheckpointCount(), 0) << name;
    }
    EXPECT_NE(m_log.str().find("cannot be run"), std::string::npos);
}

}  // namespace
