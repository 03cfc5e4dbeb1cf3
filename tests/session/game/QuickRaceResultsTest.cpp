// What the results screen is given when a quick race ends: the place and its points only for a
// race that is over, the times of the local car, averages over the laps run.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "app/EventManager.h"
#include "app/Log.h"
#include "render/ModelFile.h"
#include "session/game/QuickRaceState.h"
#include "session/game/RaceLevel.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

BoundingVolume Volume(BoundingVolume::Kind kind, const Vector3& centre, float x, float y, float z)
{
    BoundingVolume v;
    v.kind = kind;
    v.size = {x, y, z};
    v.centre = centre;
    return v;
}

class QuickRaceResults : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
        m_world = std::make_unique<PhysicsWorld>();
        m_events = std::make_unique<EventManager>();
        m_race = std::make_unique<RaceLevel>();
        for (int i = 0; i < 3; ++i) m_race->AddCheckpoint({100.0f * float(i), 5.0f, 0.0f}, i);
        m_race->SetFinishersNeeded(QuickRaceState::FinishersNeeded);
        m_race->SetRaceOver(false);
    }
    void TearDown() override
    {
        m_race.reset();
        m_cars.clear();
        m_events.reset();
        m_world.reset();
        qlog::SetLogStream(nullptr);
    }
    // A car of one box on four wheels.
    Vehicle& NewCar()
    {
        auto car = std::make_unique<Vehicle>();
        std::vector<BoundingVolume> wheels;
        for (const Vector3& w : {Vector3{-2, -1.5f, 4}, Vector3{2, -1.5f, 4}, Vector3{-2, -1.5f, -4}, Vector3{2, -1.5f, -4}})
            wheels.push_back(Volume(BoundingVolume::Sphere, w, 1.0f, 1.0f, 1.0f));
        const std::vector<BoundingVolume> shapes{Volume(BoundingVolume::Box, ZeroVector, 5.0f, 3.0f, 13.0f)};
        EXPECT_TRUE(car->GetCar().Build(shapes, wheels, car.get()));
        car->Respawn();
        m_cars.push_back(std::move(car));
        return *m_cars.back();
    }
    // Laps of the three gates from time start, each lapMs long.
    void Drive(Vehicle& car, int laps, double start, double lapMs)
    {
        for (int lap = 0; lap < laps; ++lap)
            for (int gate = 0; gate < 3; ++gate)
                m_race->CheckpointHit(car, gate, start + lapMs * lap + lapMs * (gate + 1) / 3.0);
    }

    std::ostringstream m_log;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<RaceLevel> m_race;
    std::vector<std::unique_ptr<Vehicle>> m_cars;
};

TEST_F(QuickRaceResults, SecondPlaceScoresSeven)
{
    m_race->SetLaps(2);
    Vehicle& winner = NewCar();
    Vehicle& local = NewCar();
    Drive(winner, 2, 0.0, 20000.0);
    Drive(local, 2, 0.0, 25000.0);
    local.SetFrags(2);
    local.SetSuicides(1);
    m_race->UpdateStandings({&winner, &local}, &local);
    ASSERT_TRUE(m_race->IsRaceOver());

    const RaceResults r = QuickRaceState::ResultsFor(&local, m_race.get());
    EXPECT_TRUE(r.roundOver);
    EXPECT_EQ(r.place, 2);
    EXPECT_EQ(r.score, 7);
    EXPECT_EQ(r.bestTime, 50000);
    EXPECT_EQ(r.bestLap, 25000);
    EXPECT_EQ(r.averageLap, 25000);
    EXPECT_EQ(r.fragCount, 2);
    EXPECT_EQ(r.suicideCount, 1);
}

TEST_F(QuickRaceResults, AQuitBeforeTheEndHasNoPlaceAndNoScore)
{
    m_race->SetLaps(3);
    Vehicle& local = NewCar();
    Vehicle& other = NewCar();
    Drive(local, 1, 0.0, 30000.0);
    m_race->UpdateStandings({&local, &other}, &local);
    ASSERT_FALSE(m_race->IsRaceOver());
    ASSERT_EQ(m_race->GetPlace(&local), 1);

    const RaceResults r = QuickRaceState::ResultsFor(&local, m_race.get());
    EXPECT_FALSE(r.roundOver);
    EXPECT_EQ(r.place, 0);
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(r.bestTime, 0);
    EXPECT_EQ(r.bestLap, 30000);
    EXPECT_EQ(r.averageLap, 0);
}

TEST_F(QuickRaceResults, ARaceWithoutLapsAveragesOverItsOneLap)
{
    // A race file without LAPS runs one lap: the average must not divide by none.
    m_race->SetLaps(0);
    Vehicle& local = NewCar();
    Drive(local, 1, 0.0, 41000.0);
    m_race->UpdateStandings({&local}, &local);
    const RaceResults r = QuickRaceState::ResultsFor(&local, m_race.get());
    EXPECT_EQ(r.place, 1);
    EXPECT_EQ(r.score, 10);
    EXPECT_EQ(r.averageLap, 41000);
    EXPECT_EQ(r.bestTime, 41000);
}

TEST(QuickRacePoints, ByPlaceThenNone)
{
    for (const auto& [place, points] : {std::pair{1, 10}, {2, 7}, {3, 4}, {4, 1}, {5, 0}, {0, 0}, {-1, 0}})
        EXPECT_EQ(QuickRaceState::PointsFor(place), points) << place;
    // Without a car the results stay at the values the screen does not show.
    const RaceResults none = QuickRaceState::ResultsFor(nullptr, nullptr);
    EXPECT_FALSE(none.roundOver);
    EXPECT_EQ(none.place, 0);
    EXPECT_EQ(none.fragCount, -1);
    EXPECT_EQ(none.score, RaceResults{}.score);
}

}  // namespace
