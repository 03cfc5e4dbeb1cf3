// The quick race's rules around the race itself, in the game as the application runs it: the
// results of a race quit from the pause menu, the weapon keys round the eight slots, a stopped
// clock that freezes the race while the frame goes on drawing, a race that cannot start, and the
// results of a finished race by place.
#include "QuickRaceGame.h"

#include <memory>
#include <vector>

#include "app/EventManager.h"
#include "app/MenuState.h"
#include "input/InputTypes.h"
#include "app/Timer.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/PlayerManager.h"
#include "session/game/QuickRaceState.h"
#include "session/game/RaceLevel.h"
#include "ui/Desktop.h"
#include "ui/Form.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HelpScreen.h"
#include "ui/screens/PauseMenuForm.h"
#include "ui/screens/ResultsForm.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace racetest {
namespace {

TEST_F(QuickRaceGame, QuitFromThePauseMenuGivesNoPlaceAndNoScore)
{
    StartQuickRace("test");
    ASSERT_TRUE(ReachTheRace());
    QuickRaceState* race = Race();
    for (int i = 0; i < 100; ++i) Frame(1u << ActionAccelerate);
    Vehicle* car = LocalCar();
    ASSERT_NE(car, nullptr);
    EXPECT_GT(car->GetVelocity().Length(), 10.0f);

    // Escape in the HUD: the pause menu over the race, owned by it.
    Press(1);
    ASSERT_EQ(m_pauseOwners.size(), 1u);
    EXPECT_EQ(m_pauseOwners[0], race);
    auto* pause = dynamic_cast<gui::PauseMenuForm*>(gui::Desktop::Instance()->GetTopWindow());
    ASSERT_NE(pause, nullptr);
    // And a chat line begun over it: the game ends with the chat open.
    HUD::Instance()->ToggleChat();
    ASSERT_TRUE(HUD::Instance()->IsChatOpen());
    gui::Widget* quit = pause->FindChild("Quit");
    ASSERT_NE(quit, nullptr);
    quit->Click();
    Frame();
    Frame();

    ASSERT_NE(dynamic_cast<MenuState*>(m_app->GetStateManager().Current()), nullptr);
    ASSERT_TRUE(m_results.has_value());
    EXPECT_FALSE(m_results->roundOver);
    EXPECT_EQ(m_results->place, 0);
    EXPECT_EQ(m_results->score, 0);
    EXPECT_EQ(m_results->bestTime, 0);
    EXPECT_EQ(m_resultsLevel, "test");
    EXPECT_EQ(RaceLevel::Instance(), nullptr);
    EXPECT_EQ(HUD::Instance(), nullptr);
    EXPECT_NE(dynamic_cast<gui::ResultsForm*>(gui::Desktop::Instance()->GetTopWindow()), nullptr);
    // Nothing of the race keeps the menus' keys, mouse or clock.
    EXPECT_FALSE(m_app->GetActionFreeze());
    EXPECT_FALSE(m_app->GetMouseFreeze());
    EXPECT_EQ(Timer::Instance()->Scale(), 1.0);
}

TEST_F(QuickRaceGame, TheWeaponKeysGoRoundTheEightSlots)
{
    StartQuickRace("test");
    ASSERT_TRUE(ReachTheRace());
    Vehicle* car = LocalCar();
    ASSERT_NE(car, nullptr);
    car->SetCurrentWeapon(7);
    Frame(0, {}, std::vector<std::uint8_t>{ActionNextWeapon});
    EXPECT_EQ(car->GetCurrentWeapon(), 0);
    Frame(0, {}, std::vector<std::uint8_t>{ActionPreviousWeapon});
    EXPECT_EQ(car->GetCurrentWeapon(), 7);
    Frame(0, {}, std::vector<std::uint8_t>{ActionPreviousWeapon, ActionPreviousWeapon, ActionNextWeapon});
    EXPECT_EQ(car->GetCurrentWeapon(), 6);
    // The camera mode key cycles the race camera; the chat key opens the chat.
    const std::int32_t mode = Race()->GetCamera().GetMode();
    Frame(0, {}, std::vector<std::uint8_t>{ActionCameraMode, ActionChat});
    EXPECT_NE(Race()->GetCamera().GetMode(), mode);
    EXPECT_TRUE(HUD::Instance()->IsChatOpen());
    EXPECT_TRUE(m_app->GetActionFreeze());
    // While chatting the game's actions are frozen: a weapon key does nothing.
    Frame(0, {}, std::vector<std::uint8_t>{ActionNextWeapon});
    EXPECT_EQ(car->GetCurrentWeapon(), 6);
}

TEST_F(QuickRaceGame, AStoppedClockFreezesTheRaceWhileTheFrameGoesOnDrawing)
{
    StartQuickRace("test");
    ASSERT_TRUE(ReachTheRace());
    for (int i = 0; i < 60; ++i) Frame(1u << ActionAccelerate);
    Vehicle* car = LocalCar();
    ASSERT_NE(car, nullptr);
    const QuickRaceState* race = Race();

    // F1: the help over the race stops the game clock.
    Press(59);
    ASSERT_NE(dynamic_cast<HelpScreen*>(gui::Desktop::Instance()->GetTopWindow()), nullptr);
    const double gameTime = Timer::Instance()->GameTime();
    const Vector3 position = car->ChassisPosition();
    const float lapStart = car->GetLapStartTime();
    const std::size_t gameTimers = EventManager::Instance()->TimerCount(EventClock::Game);
    const std::uint64_t presented = GraphicsDevice::Instance()->GetDevice()->PresentCount();
    for (int i = 0; i < 100; ++i) Frame(1u << ActionAccelerate);
    EXPECT_EQ(Timer::Instance()->GameTime(), gameTime);
    EXPECT_EQ(car->ChassisPosition().x, position.x);
    EXPECT_EQ(car->ChassisPosition().z, position.z);
    EXPECT_EQ(car->GetLapStartTime(), lapStart);
    EXPECT_EQ(EventManager::Instance()->TimerCount(EventClock::Game), gameTimers);
    EXPECT_NE(dynamic_cast<RaceHudState*>(race->GetHudStates()->Current()), nullptr);
    EXPECT_EQ(GraphicsDevice::Instance()->GetDevice()->PresentCount(), presented + 100);
    Shot("quickrace-paused-help.png");

    // Closed: the clock, the car and the race go on from where they stood.
    Press(28);
    for (int i = 0; i < 30; ++i) Frame(1u << ActionAccelerate);
    EXPECT_GT(Timer::Instance()->GameTime(), gameTime + 500.0);
    EXPECT_GT((car->ChassisPosition() - position).Length(), 5.0f);
}

TEST_F(QuickRaceGame, ARaceThatCannotStartGoesBackToTheMenus)
{
    StartQuickRace("nowhere");
    ASSERT_NE(Race(), nullptr);
    EXPECT_FALSE(Race()->IsRunning());
    EXPECT_NE(Log().find("The race \"nowhere\" cannot start; back to the menus."), std::string::npos) << Log();
    Frame();
    Frame();
    EXPECT_NE(dynamic_cast<MenuState*>(m_app->GetStateManager().Current()), nullptr);
    EXPECT_EQ(RaceLevel::Instance(), nullptr);
    EXPECT_EQ(PhysicsWorld::Instance(), nullptr);
    ASSERT_TRUE(m_results.has_value());
    EXPECT_EQ(m_results->place, 0);
    EXPECT_GT(gui::Desktop::Instance()->GetWindowCount(), 0);
}

}  // namespace
}  // namespace racetest
