// A quick race played in the game as the application runs it: the help over the stopped clock,
// the countdown, the race with the HUD, the local car steered through every checkpoint by its
// input bits, the end banner and the results; with screenshots under the build folder.
#include "QuickRaceGame.h"

#include <algorithm>
#include <iostream>
#include <regex>
#include <set>

#include "app/EventManager.h"
#include "app/MenuState.h"
#include "app/Timer.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/HudText.h"
#include "session/game/PlayerManager.h"
#include "session/game/QuickRaceState.h"
#include "session/game/RaceLevel.h"
#include "session/net/Server.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudGeometry.h"
#include "ui/screens/ResultsForm.h"
#include "ui/hud/HelpScreen.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace racetest {
namespace {

// The HUD's texts drawn through the race's camera as always, and written down as well.
class RecordingCanvas : public HudCanvas {
public:
    explicit RecordingCanvas(Camera* camera) : m_camera(camera) {}
    void DrawText(const HudTextItem& item, const std::string& text) override
    {
        m_camera.DrawText(item, text);
        seen.insert(text);
    }
    bool Saw(const std::string& text) const { return seen.count(text) != 0; }
    bool SawMatching(const std::string& pattern) const
    {
        const std::regex re(pattern);
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return std::regex_match(t, re); });
    }
    std::set<std::string> seen;

private:
    CameraCanvas m_camera;
};

// The HUD's own panels on the last frame, at 640 by 480: the health bar in the colour of the
// car's health, the red bar of the selected weapon (the first) and the own car's green mark at
// the radar's centre.
void CheckHudPixels(int health)
{
    platform::gfx::Device* device = GraphicsDevice::Instance()->GetDevice();
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(device->ReadBackBuffer(pixels));
    const int w = device->BackBufferWidth();
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
    auto red = [](std::uint32_t c) { return int((c >> 16) & 255); };
    auto green = [](std::uint32_t c) { return int((c >> 8) & 255); };
    ASSERT_GT(health, 30);
    const std::uint32_t bar = at(18, 480 - 24);
    const std::uint32_t colour = hud::HealthBarColor(health);
    EXPECT_NEAR(red(bar), red(colour), 24) << health;
    EXPECT_NEAR(green(bar), green(colour), 24) << health;
    const float line = HUD::Instance()->GetLineHeight();
    const std::uint32_t selected = at(640 - 74 + 16, 480 - 96 + 2 + int(line / 2.0f));
    EXPECT_GT(red(selected), 120);
    EXPECT_LT(green(selected), 60);
    EXPECT_GT(green(at(76, 76)), 200);
    EXPECT_LT(red(at(76, 76)), 60);
}

template <typename S>
S* SubState(const QuickRaceState* race)
{
    return race && race->GetHudStates() ? dynamic_cast<S*>(race->GetHudStates()->Current()) : nullptr;
}

TEST_F(QuickRaceGame, OneLapOfTheTestRaceFromTheCountdownToTheResults)
{
    WriteRace("test", TestRaceWithLaps(1));
    StartQuickRace("test");
    QuickRaceState* race = Race();
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(race->IsRunning()) << Log();
    RecordingCanvas canvas(&race->GetCamera());
    race->GetHudStates()->SetCanvas(&canvas);
    ASSERT_EQ(PlayerManager::Instance()->GetPlayers().size(), 4u);
    Frame();
    Frame();

    // The help opens over the start and stops the clock: nothing counts down under it.
    ASSERT_NE(HUD::Instance(), nullptr);
    ASSERT_NE(dynamic_cast<HelpScreen*>(gui::Desktop::Instance()->GetTopWindow()), nullptr);
    Vehicle* car = LocalCar();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(race->GetCamera().GetTarget(), car);
    const double stopped = Timer::Instance()->GameTime();
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(Timer::Instance()->GameTime(), stopped);
    EXPECT_TRUE(canvas.Saw("2"));
    EXPECT_FALSE(canvas.Saw("1"));
    Shot("quickrace-0-help.png");
    Press(28);
    Frame();
    EXPECT_EQ(gui::Desktop::Instance()->GetWindowCount(), 1);
    EXPECT_FALSE(m_app->GetActionFreeze());

    ASSERT_TRUE(RunUntil([&] { return SubState<RaceCountdownState>(race) && SubState<RaceCountdownState>(race)->GetCount() == 1; },
                         100));
    Frame();
    Shot("quickrace-1-countdown.png");
    ASSERT_TRUE(RunUntil([&] { return SubState<RaceHudState>(race) != nullptr; }, 150));
    EXPECT_TRUE(canvas.Saw("GO!"));
    EXPECT_TRUE(RaceLevel::Instance()->IsRaceStarted());

    // The local car through every gate of the lap, steered by its input bits alone, with the
    // three computer drivers racing it.
    RaceLevel* level = RaceLevel::Instance();
    const int gates = level->GetCheckpointCount();
    ASSERT_EQ(gates, 16);
    int passed = 0;
    int last = car->GetNextCheckpoint();
    bool pictured = false;
    const bool finished = RunUntil(
        [&] {
            if (car->GetNextCheckpoint() != last) {
                ++passed;
                last = car->GetNextCheckpoint();
            }
            if (!pictured && car->GetNextCheckpoint() == gates - 1 && car->ChassisPosition().x > 70.0f) {
                Shot("quickrace-2-racing.png");
                pictured = true;
                CheckHudPixels(car->GetHealth());
            }
            return car->GetFinishTime() != 0.0f;
        },
        6000, [&] { return SteerToNextCheckpoint(); });
    const Vector3 at = car->ChassisPosition();
    ASSERT_TRUE(finished) << "through " << passed << " of " << gates << " gates, stopped at " << at.x << ", "
                          << at.y << ", " << at.z << " alive " << car->IsAlive() << " pending " << car->IsRespawnPending() << " hp "
                          << car->GetHealth() << " v " << car->GetVelocity().Length() << " up " << car->GetUp().y << " bits " << SteerToNextCheckpoint();
    EXPECT_TRUE(pictured);
    EXPECT_EQ(passed, gates);
    EXPECT_EQ(car->GetLapsCompleted(), 1);
    EXPECT_GT(car->GetFinishTime(), 20000.0f);
    // The lap ran from the race clock's start, one second after "GO!".
    EXPECT_NEAR(car->GetBestLapTime(), car->GetFinishTime(), 1.0f);
    EXPECT_TRUE(canvas.Saw("Lap 1 of 1"));
    EXPECT_TRUE(canvas.Saw("Checkpoint 1 of 16"));
    EXPECT_TRUE(canvas.Saw("Checkpoint 16 of 16"));
    EXPECT_TRUE(canvas.SawMatching("[1-4](st|nd|rd|th) Place"));
    EXPECT_TRUE(canvas.Saw("Best Lap Time: 00:00.000"));
    EXPECT_TRUE(canvas.SawMatching("This Lap Time: 00:[1-5][0-9]\\.[0-9]{3}"));
    EXPECT_TRUE(canvas.SawMatching("0[0-9]:[0-5][0-9]\\.[0-9]{3}"));

    // The standings see the finish at their next update; then the banner for 5000 ms of game time.
    ASSERT_TRUE(RunUntil([&] { return SubState<RaceOverState>(race) != nullptr; }, 60));
    const double bannerFrom = Timer::Instance()->GameTime();
    EXPECT_TRUE(level->IsRaceOver());
    const int place = level->GetPlace(car);
    EXPECT_GE(place, 1);
    EXPECT_LE(place, 4);
    for (int i = 0; i < 25; ++i) Frame();
    EXPECT_TRUE(canvas.Saw("MATCH OVER"));
    EXPECT_TRUE(canvas.Saw("Race completed at: " + hudtext::ClockText(car->GetFinishTime())));
    Shot("quickrace-3-finished.png");
    ASSERT_TRUE(RunUntil([&] { return dynamic_cast<MenuState*>(m_app->GetStateManager().Current()) != nullptr; }, 400));
    EXPECT_GE(Timer::Instance()->GameTime() - bannerFrom, RaceOverState::BannerMs - FrameMs);

    // The race is torn down and the results go to the free-mode menus.
    ASSERT_TRUE(m_results.has_value());
    EXPECT_EQ(m_resultsLevel, "test");
    EXPECT_TRUE(m_results->roundOver);
    EXPECT_EQ(m_results->place, place);
    EXPECT_EQ(m_results->score, QuickRaceState::PointsFor(place));
    std::cout << "[ race ] finished " << place << " of 4 in " << m_results->bestTime << " ms" << std::endl;
    EXPECT_GT(m_results->bestTime, 20000);
    EXPECT_NEAR(m_results->bestLap, m_results->bestTime, 1);
    EXPECT_EQ(m_results->averageLap, m_results->bestTime);
    EXPECT_EQ(m_results->fragCount, 0);
    EXPECT_EQ(RaceLevel::Instance(), nullptr);
    EXPECT_EQ(Server::Instance(), nullptr);
    EXPECT_EQ(PhysicsWorld::Instance(), nullptr);
    // The free-mode menus with the results on top.
    EXPECT_EQ(gui::Desktop::Instance()->GetWindowCount(), 4);
    EXPECT_NE(dynamic_cast<gui::ResultsForm*>(gui::Desktop::Instance()->GetTopWindow()), nullptr);
    Frame();
    Frame();
    Shot("quickrace-4-results.png");
    EXPECT_EQ(HUD::Instance(), nullptr);
    EXPECT_FALSE(m_app->GetActionFreeze());
    EXPECT_FALSE(m_app->GetMouseFreeze());
}

}  // namespace
}  // namespace racetest
