// The time trial and the career race played in the game, in this process: a dash of two gates
// down the hill circuit's first straight, driven by the local car's input bits. The time trial
// writes its record in the working directory and hands it to the next run's HUD; the career race
// keeps the stored place when it is left during the countdown, improves the career file when it
// is raced to the end, comes back over the career screen, and its clear colours gain their own
// keys only once over both races.
#include "QuickRaceGame.h"

#include <filesystem>
#include <memory>

#include "app/MenuState.h"
#include "app/ScreenHooks.h"
#include "input/InputTypes.h"
#include "session/game/CareerRaceState.h"
#include "session/game/ColorCycle.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/game/TimeTrialState.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "support/DashRace.h"
#include "support/FileSizeLimit.h"
#include "ui/Desktop.h"
#include "ui/screens/CareerForm.h"
#include "ui/screens/MenuHooks.h"
#include "ui/screens/ResultsForm.h"
#include "world/EntityManager.h"
#include "world/Vehicle.h"

namespace fs = std::filesystem;

namespace racetest {
namespace {

class RaceModesGame : public QuickRaceGame {
protected:
    void SetUp() override
    {
        QuickRaceGame::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteRace("dash", testsupport::kDashRace);
        ScreenHooks::returnToCareer = [this](const RaceResults& results) {
            m_careerResults = results;
            gui::ReturnToCareer(results);
        };
    }
    void TearDown() override
    {
        ScreenHooks::returnToCareer = nullptr;
        QuickRaceGame::TearDown();
    }

    void Host(GameState* state)
    {
        PlayerManager::Instance()->Init();
        EntityManager::Instance()->Init();
        ASSERT_TRUE(NetworkManager::Instance()->SetPort(0));
        auto* server = new Server();
        ASSERT_TRUE(server->Init());
        server->SetMaxPlayers(5);
        ASSERT_TRUE(server->Start());
        m_app->GetStateManager().ChangeState(state);
        Frame();
    }
    GameState* Current() const { return m_app->GetStateManager().Current(); }
    template <class State>
    bool ReachTheRaceOf()
    {
        return RunUntil([this] {
            auto* state = dynamic_cast<State*>(Current());
            return state && state->GetHudStates() && dynamic_cast<RaceHudState*>(state->GetHudStates()->Current());
        }, 400);
    }
    // Throttle and steering until the race is over (or the frames run out).
    bool DriveToTheEnd()
    {
        return RunUntil([] { return RaceLevel::Instance() && RaceLevel::Instance()->IsRaceOver(); }, 3000,
                        [this] { return SteerToNextCheckpoint(); });
    }
    // What the pause menu's quit and the end of "MATCH OVER" both do.
    void BackToTheMenus()
    {
        m_app->GetStateManager().ChangeState(new MenuState());
        Frame();
        Frame();
    }

    std::optional<RaceResults> m_careerResults;
};

TEST_F(RaceModesGame, ATimeTrialKeepsItsRecordForTheNextRun)
{
    Host(new TimeTrialState("dash"));
    auto* trial = dynamic_cast<TimeTrialState*>(Current());
    ASSERT_NE(trial, nullptr);
    ASSERT_TRUE(trial->IsRunning()) << Log();
    EXPECT_EQ(trial->GetRecord().time, 0);
    EXPECT_EQ(Race(), nullptr);
    EXPECT_EQ(PlayerManager::Instance()->GetPlayers().size(), 1u);  // no opponents
    for (int i = 0; i < 30; ++i) Frame();
    Shot("timetrial_countdown.png");
    ASSERT_TRUE(ReachTheRaceOf<TimeTrialState>());
    ASSERT_NE(dynamic_cast<TimeTrialHudState*>(trial->GetHudStates()->Current()), nullptr);
    for (int i = 0; i < 5; ++i) Frame(1u << ActionAccelerate);
    Shot("timetrial_first_run.png");
    ASSERT_TRUE(DriveToTheEnd()) << "the dash was not finished";
    const int raceTime = int(LocalCar()->GetFinishTime());
    const int bestLap = int(LocalCar()->GetBestLapTime());
    ASSERT_GT(raceTime, 0);
    BackToTheMenus();

    ASSERT_TRUE(fs::exists("dash.stat"));
    EXPECT_FALSE(fs::exists("data/levels/dash.stat"));
    EXPECT_EQ(testsupport::ReadWholeFile("dash.stat"), "PLAYER\t\"blah\"\nPOSITION\t0\nTIME\t" + FormatRaceTime(raceTime) +
                                                           "\nLAP\t" + FormatRaceTime(bestLap) + "\n");
    ASSERT_TRUE(m_results);
    EXPECT_TRUE(m_results->roundOver);
    EXPECT_EQ(m_results->bestTime, raceTime);
    EXPECT_EQ(m_results->place, 0);
    EXPECT_EQ(m_resultsLevel, "dash");
    EXPECT_NE(dynamic_cast<gui::ResultsForm*>(gui::Desktop::Instance()->GetTopWindow()), nullptr);

    // The next run shows it, and a quit through the pause menu writes it back unchanged.
    Host(new TimeTrialState("dash"));
    trial = dynamic_cast<TimeTrialState*>(Current());
    ASSERT_NE(trial, nullptr);
    EXPECT_EQ(trial->GetRecord().time, raceTime);
    EXPECT_EQ(trial->GetRecord().lap, bestLap);
    ASSERT_TRUE(ReachTheRaceOf<TimeTrialState>());
    for (int i = 0; i < 20; ++i) Frame(1u << ActionAccelerate);
    Shot("timetrial_hud.png");
    const std::string before = testsupport::ReadWholeFile("dash.stat");
    BackToTheMenus();
    EXPECT_EQ(testsupport::ReadWholeFile("dash.stat"), before);
    EXPECT_FALSE(m_results->roundOver);
}

TEST_F(RaceModesGame, ACareerRaceKeepsTheBestAndComesBackOverTheCareerScreen)
{
    const std::size_t builtIn = ColorCycle().GetKeys().size();

    // Left during the countdown: no place was run, so the stored 3rd stays.
    Host(new CareerRaceState(CareerRecord{"dash", 3, 0, 0}));
    auto* career = dynamic_cast<CareerRaceState*>(Current());
    ASSERT_NE(career, nullptr);
    ASSERT_TRUE(career->IsRunning()) << Log();
    EXPECT_EQ(PlayerManager::Instance()->GetPlayers().size(), 5u);
    EXPECT_EQ(CareerRaceState::Colors().GetKeys().size(), builtIn + 4);
    BackToTheMenus();
    EXPECT_EQ(testsupport::ReadWholeFile("data/levels/dash.car"), "LEVEL\t\"dash\"\nPLACE\t3\nTIME\t0:00:000\nLAP\t0:00:000\n");
    ASSERT_TRUE(m_careerResults);
    EXPECT_EQ(m_careerResults->place, 0);
    EXPECT_EQ(m_careerResults->score, 0);

    // Raced to the end: the first car home ends it, and the career screen lies under the results.
    Host(new CareerRaceState(CareerRecord{"dash", 3, 0, 0}));
    EXPECT_EQ(CareerRaceState::Colors().GetKeys().size(), builtIn + 4);
    ASSERT_TRUE(ReachTheRaceOf<CareerRaceState>());
    ASSERT_TRUE(DriveToTheEnd()) << "nobody finished the dash";
    Vehicle* car = LocalCar();
    ASSERT_NE(car, nullptr);
    const int place = RaceLevel::Instance()->GetPlace(car);
    const int finish = int(car->GetFinishTime());
    Shot("career_race.png");
    BackToTheMenus();
    ASSERT_TRUE(m_careerResults);
    EXPECT_TRUE(m_careerResults->roundOver);
    EXPECT_EQ(m_careerResults->place, place);
    EXPECT_EQ(m_careerResults->score, CareerPoints(place));
    CareerRecord stored;
    std::FILE* file = std::fopen("data/levels/dash.car", "r");
    ASSERT_NE(file, nullptr);
    ReadCareerRecord(file, stored);
    std::fclose(file);
    EXPECT_EQ(stored.place, std::min(place, 3));
    EXPECT_EQ(stored.time, finish);

    gui::Desktop* desktop = gui::Desktop::Instance();
    ASSERT_EQ(desktop->GetWindowCount(), 4);
    ASSERT_NE(dynamic_cast<gui::ResultsForm*>(desktop->GetTopWindow()), nullptr);
    desktop->PopWindow(true, true);
    auto* screen = dynamic_cast<gui::CareerForm*>(desktop->GetTopWindow());
    ASSERT_NE(screen, nullptr);
    const CareerRecord* row = FindCareerRecord("dash", screen->GetCareerTable().records);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->place, stored.place);
    EXPECT_EQ(row->time, stored.time);
}

}  // namespace
}  // namespace racetest
