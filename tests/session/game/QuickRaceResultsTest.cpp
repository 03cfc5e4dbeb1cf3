// What the results screen is given when a quick race ends: the place and its points only for a
// race that is over, the times of the local car, averages over the laps run.
#include <gtest/gtest.h>

#include "RaceFixture.h"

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

class QuickRaceResults : public racetest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        AddGates(3);
        m_race->SetFinishersNeeded(QuickRaceState::FinishersNeeded);
        m_race->SetRaceOver(false);
    }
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
