// The time trial's record and the career race's update: the record file kept in the working
// directory and replaced only by a faster finished run, the career file improved on a finish and
// on a quit (the stored best kept when the race was left before it began), the points of the
// place on the results.
#include <gtest/gtest.h>

#include "RaceFixture.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "ai/NavMeshTestSupport.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "render/ModelFile.h"
#include "session/game/CareerRaceState.h"
#include "session/game/RaceLevel.h"
#include "session/game/TimeTrialState.h"
#include "support/FileSizeLimit.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace fs = std::filesystem;

namespace {

class RaceEnds : public racetest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        AddGates(3);
        m_race->SetFinishersNeeded(1);
        m_race->SetRaceOver(false);
    }
    void Standings(const Vehicle& local)
    {
        std::vector<Vehicle*> cars;
        for (auto& c : m_cars) cars.push_back(c.get());
        m_race->UpdateStandings(cars, &local);
    }
    static std::string ReadText(const std::string& path) { return testsupport::ReadWholeFile(path); }

    navtest::WorkDir m_dir;
};

TEST_F(RaceEnds, TheTimeTrialRecordIsReplacedOnlyByAFasterFinishedRun)
{
    // No record file: an empty record, and the file lies in the working directory.
    RaceRecord record;
    record.time = 5;
    TimeTrialState::ReadRecord("hill", record);
    EXPECT_EQ(record.time, 0);
    EXPECT_EQ(record.lap, 0);
    EXPECT_EQ(record.position, 0);
    EXPECT_EQ(TimeTrialState::RecordPath("hill"), "hill.stat");

    struct Run {
        bool finished;
        int time, lap;
        int expectTime, expectLap;
    };
    const Run runs[] = {
        {true, 90000, 29000, 90000, 29000},   // the first run sets it
        {true, 95000, 25000, 90000, 29000},   // slower, even with a shorter lap: unchanged
        {false, 40000, 20000, 90000, 29000},  // quit: unchanged
        {true, 85000, 30000, 85000, 30000},   // faster: time and lap, though the old lap was shorter
    };
    for (const Run& run : runs) {
        TimeTrialState::ReadRecord("hill", record);
        TimeTrialState::ApplyRun(record, run.finished, run.time, run.lap);
        ASSERT_TRUE(TimeTrialState::WriteRecord("hill", record));
        RaceRecord back;
        TimeTrialState::ReadRecord("hill", back);
        EXPECT_EQ(back.time, run.expectTime) << run.time;
        EXPECT_EQ(back.lap, run.expectLap) << run.time;
        EXPECT_EQ(back.position, 0);
    }
    EXPECT_EQ(ReadText("hill.stat"), "PLAYER\t\"blah\"\nPOSITION\t0\nTIME\t1:25:000\nLAP\t0:30:000\n");
    EXPECT_FALSE(fs::exists("data/levels/hill.stat"));
}

TEST_F(RaceEnds, TheTimeTrialResultsShowTimesOnly)
{
    m_race->SetLaps(2);
    Vehicle& local = NewCar();
    Drive(local, 2, 1000.0, 30000.0);
    Standings(local);
    ASSERT_TRUE(m_race->IsRaceOver());
    const RaceResults results = TimeTrialState::ResultsFor(&local, m_race.get());
    EXPECT_TRUE(results.roundOver);
    EXPECT_EQ(results.bestTime, int(local.GetFinishTime()));
    EXPECT_EQ(results.averageLap, int(local.GetFinishTime() / 2.0f));
    // The place and scores are not shown.
    EXPECT_EQ(results.place, RaceResults{}.place);
    EXPECT_EQ(results.score, RaceResults{}.score);
    EXPECT_EQ(results.fragCount, RaceResults{}.fragCount);
    // A race file without laps runs one: no division by zero laps.
    m_race->SetLaps(0);
    EXPECT_EQ(TimeTrialState::ResultsFor(&local, m_race.get()).averageLap, int(local.GetFinishTime()));
    EXPECT_EQ(CareerRaceState::ResultsFor(&local, m_race.get()).averageLap, int(local.GetFinishTime()));
}

TEST_F(RaceEnds, AFinishedCareerRaceImprovesEachFieldOnItsOwn)
{
    m_race->SetLaps(1);
    Vehicle& winner = NewCar();
    Vehicle& local = NewCar();
    Drive(winner, 1, 1000.0, 30000.0);
    Drive(local, 1, 1000.0, 31000.0);
    Standings(local);
    ASSERT_TRUE(m_race->IsRaceOver());
    ASSERT_EQ(CareerRaceState::PlaceOf(&local, m_race.get()), 2);

    // Stored: 1st, a slower time, a faster lap.
    CareerRecord record{"hill", 1, int(local.GetFinishTime()) + 500, int(local.GetBestLapTime()) - 500};
    const CareerRecord before = record;
    ASSERT_TRUE(CareerRaceState::UpdateCareerRecord(record, &local, m_race.get()));
    EXPECT_EQ(record.place, 1);
    EXPECT_EQ(record.time, int(local.GetFinishTime()));
    EXPECT_EQ(record.lap, before.lap);
    EXPECT_EQ(ReadText("data/levels/hill.car"), "LEVEL\t\"hill\"\nPLACE\t1\nTIME\t" + FormatRaceTime(record.time) +
                                                      "\nLAP\t" + FormatRaceTime(record.lap) + "\n");

    const RaceResults results = CareerRaceState::ResultsFor(&local, m_race.get());
    EXPECT_EQ(results.place, 2);
    EXPECT_EQ(results.score, 7);
    EXPECT_TRUE(results.roundOver);
}

TEST_F(RaceEnds, ACareerRaceQuitKeepsTheStoredBest)
{
    m_race->SetLaps(3);
    Vehicle& local = NewCar();
    Vehicle& other = NewCar();

    // Left during the countdown: no standings yet, so no place; the stored 3rd stays.
    CareerRecord record{"hill", 3, 0, 0};
    ASSERT_TRUE(CareerRaceState::UpdateCareerRecord(record, &local, m_race.get()));
    EXPECT_EQ(record.place, 3);
    EXPECT_EQ(ReadText("data/levels/hill.car"), "LEVEL\t\"hill\"\nPLACE\t3\nTIME\t0:00:000\nLAP\t0:00:000\n");
    const RaceResults early = CareerRaceState::ResultsFor(&local, m_race.get());
    EXPECT_EQ(early.place, 0);
    EXPECT_EQ(early.score, 0);

    // Quit in 2nd on an untried level: place 2, no time, a lap only once one was run.
    Drive(other, 1, 1000.0, 20000.0);
    Standings(local);
    CareerRecord untried{"fresh", 0, 0, 0};
    ASSERT_TRUE(CareerRaceState::UpdateCareerRecord(untried, &local, m_race.get()));
    EXPECT_EQ(ReadText("data/levels/fresh.car"), "LEVEL\t\"fresh\"\nPLACE\t2\nTIME\t0:00:000\nLAP\t0:00:000\n");

    // No local car: nothing changes and nothing is written.
    CareerRecord none{"gone", 0, 0, 0};
    EXPECT_FALSE(CareerRaceState::UpdateCareerRecord(none, nullptr, m_race.get()));
    EXPECT_FALSE(fs::exists("data/levels/gone.car"));
}

}  // namespace
