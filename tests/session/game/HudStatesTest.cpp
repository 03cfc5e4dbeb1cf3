// The in-game sub-states without a graphics device: the countdown on the game clock, the race
// HUD's texts for given counters, the banner and the way back to the menus, and the game's timers
// ending with the HUD. Texts are recorded instead of drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "platform/Clock.h"
#include "render/Camera.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/HudText.h"
#include "session/game/RaceLevel.h"
#include "session/game/RaceRecord.h"
#include "session/game/PlayerManager.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

// One recorded call: the text with its font, position, colour and flags.
struct Drawn {
    HudTextItem item;
    std::string text;
};

// Takes the place of the drawing canvas and keeps the calls in the order they were made.
class RecordingCanvas : public HudCanvas {
public:
    void DrawText(const HudTextItem& item, const std::string& text) override { drawn.push_back({item, text}); }
    // The first text that matches in full, or null. The pointer leads into drawn, so it must not
    // be used after the next Frame(), which clears the list.
    const Drawn* Find(const std::string& text) const
    {
        for (const Drawn& d : drawn)
            if (d.text == text) return &d;
        return nullptr;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Drawn& d : drawn) texts.push_back(d.text);
        return texts;
    }
    std::vector<Drawn> drawn;
};

// The in-game state that owns the HUD manager.
class OwnerState : public GameState {
public:
    void Exit() override
    {
        // The hook is optional, and calling an empty std::function throws.
        if (onExit) onExit();
    }
    std::function<void()> onExit;
};

// A timer that is no game timer: it must outlive the HUD.
class KeptEvent : public Event {
public:
    void HandleEvent() override {}
};

// A match whose answers are plain fields, so a test can change one between two frames. The time
// limit of 300000 ms is five minutes.
class FakeMatch : public MatchStatus {
public:
    double TimeLimitMs() const override { return timeLimit; }
    double StartTimeMs() const override { return startTime; }
    int FragLimit() const override { return fragLimit; }
    int GetPlace(const Vehicle*) const override { return place; }
    bool IsRoundOver() const override { return roundOver; }
    bool IsFragLimitReached() const override { return fragLimitReached; }

    double timeLimit = 300000.0;
    double startTime = 0.0;
    int fragLimit = 10;
    int place = 2;
    bool roundOver = false;
    bool fragLimitReached = false;
};

class HudStatesTest : public ::testing::Test {
protected:
    // The clock source is set before the timer is reset, so the timer starts from the fake time.
    // The race gets three checkpoints and three laps, which the HUD texts below count against, and
    // the camera follows m_car, whose counters they show.
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
        platform::SetClockSource([this] { return m_ms; });
        m_timer = std::make_unique<Timer>();
        m_timer->Reset();
        m_timer->SetRunning(true);
        m_events = std::make_unique<EventManager>();
        m_world = std::make_unique<PhysicsWorld>();
        m_race = std::make_unique<RaceLevel>();
        for (int i = 0; i < 3; ++i) m_race->AddCheckpoint({100.0f * float(i), 5.0f, 0.0f}, i);
        m_race->SetLaps(3);
        m_race->SetRaceOver(false);
        m_app.ChangeState(m_owner);
        // Makes m_owner the current state; ChangeState() alone leaves it pending.
        m_app.Update();
        m_camera = std::make_unique<Camera>();
        m_camera->SetTarget(&m_car);
    }
    // Takes things down from the HUD to the timer, so that the HUD goes while the camera, race and
    // events it works with still exist. The clock source and log stream refer to this fixture and
    // are put back last.
    void TearDown() override
    {
        m_hud.reset();
        m_camera.reset();
        m_race.reset();
        m_world.reset();
        m_events.reset();
        m_timer.reset();
        platform::ResetClockSource();
        qlog::SetLogStream(nullptr);
    }

    // The canvas and the match have to be set before the update, because that update enters the
    // first sub-state. Race tests leave match null.
    void Start(GameState* first, MatchStatus* match = nullptr)
    {
        m_hud = std::make_unique<HudStateManager>(first, m_owner, m_camera.get());
        m_hud->SetCanvas(&m_canvas);
        m_hud->SetMatch(match);
        m_hud->Update();  // enters the first sub-state
    }
    // Game time moves on by ms; then one sub-state frame, whose texts are kept.
    void Frame(std::uint32_t ms = 0)
    {
        m_ms += ms;
        m_timer->Update();
        // Cleared before the update, so a text found afterwards was drawn in this frame.
        m_canvas.drawn.clear();
        m_hud->Update();
    }
    GameState* Current() const { return m_hud->Current(); }

    std::ostringstream m_log;
    std::uint32_t m_ms = 0;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<RaceLevel> m_race;
    StateManager m_app;
    // A raw pointer to the state handed to m_app in SetUp(); a test that makes m_app leave it must
    // not use it afterwards.
    OwnerState* m_owner = new OwnerState();
    std::unique_ptr<Camera> m_camera;
    // Declared after the camera and so destroyed before it; TearDown() drops the camera first, and
    // its target stays valid until then.
    Vehicle m_car;
    RecordingCanvas m_canvas;
    std::unique_ptr<HudStateManager> m_hud;
};

TEST(HudText, TimesAndPlaces)
{
    struct Case {
        double ms;
        const char* text;
    };
    // Fractions of a millisecond are cut off: 61234.9 is one minute, one second and 234 ms.
    // Minutes go past 59 without turning into hours, while a negative or absurdly large time shows
    // as zero.
    for (const Case& c : {Case{0, "00:00.000"}, Case{61234.9, "01:01.234"}, Case{3599999, "59:59.999"},
                          Case{3600000, "60:00.000"}, Case{-250, "00:00.000"}, Case{1e12, "00:00.000"}})
        EXPECT_EQ(hudtext::ClockText(c.ms), c.text) << c.ms;
    EXPECT_EQ(hudtext::PlaceText(1), "1st Place");
    EXPECT_EQ(hudtext::PlaceText(2), "2nd Place");
    EXPECT_EQ(hudtext::PlaceText(3), "3rd Place");
    EXPECT_EQ(hudtext::PlaceText(4), "4th Place");
    EXPECT_EQ(hudtext::PlaceText(11), "11th Place");
    EXPECT_EQ(hudtext::PlaceText(22), "22th Place");
}

// The calls and the wanted entries must stay in the same order, since they are compared by index.
// Nine calls give eleven texts, because a stored record takes three lines.
TEST(HudText, EachTextHasItsFontColourAndFlags)
{
    RecordingCanvas canvas;
    hudtext::DrawMatchOver(canvas);
    // Laps and checkpoints are passed as the number already done and shown one higher: 1 of 3
    // becomes Lap 2 of 3.
    hudtext::DrawLapCount(canvas, 554, 216, 1, 3);
    hudtext::DrawCheckpointCount(canvas, 480, 232, 0, 5);
    hudtext::DrawKills(canvas, 512, 90, -1, 10);
    hudtext::DrawPlace(canvas, 428, 30, 2);
    hudtext::DrawBestLapTime(canvas, 428, 50, 0);
    hudtext::DrawRaceCompleted(canvas, 428, 65, 125000);
    // Zero for both time and lap means no record, which is a single line. With values, the heading
    // and its two lines stand 16 pixels apart, at 304, 320 and 336.
    hudtext::DrawPreviousRecord(canvas, 16, 304, 0, 0);
    hudtext::DrawPreviousRecord(canvas, 16, 304, 125000, 40500);
    struct Want {
        std::string text;
        int font, x, y;
        std::uint32_t colour, flags;
    };
    const std::vector<Want> want{
        {"MATCH OVER", 3, 0, 0, 0xff00ffff, 3},
        {"Lap 2 of 3", 2, 554, 216, 0xff80ffff, 0},
        {"Checkpoint 1 of 5", 2, 480, 232, 0xff80ffff, 0},
        {"-1/10 Kills", 1, 512, 90, 0xffffff80, 0},
        {"2nd Place", 1, 428, 30, 0xff1010ff, 0},
        {"Best Lap Time: 00:00.000", 2, 428, 50, 0xf0f0f0f0, 0},
        {"Race completed at: 02:05.000", 2, 428, 65, 0xf0f0f0f0, 0},
        {"No Previous Record", 2, 16, 304, 0xf0f0f0f0, 0},
        {"Previous Record:", 2, 16, 304, 0xf0f0f0f0, 0},
        {"  Time " + FormatRaceTime(125000), 2, 16, 320, 0xf0f0f0f0, 0},
        {"  Lap " + FormatRaceTime(40500), 2, 16, 336, 0xf0f0f0f0, 0},
    };
    // Stops here on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(canvas.drawn.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Drawn& d = canvas.drawn[i];
        EXPECT_EQ(d.text, want[i].text) << i;
        EXPECT_EQ(d.item.font, want[i].font) << d.text;
        EXPECT_EQ(d.item.x, want[i].x) << d.text;
        EXPECT_EQ(d.item.y, want[i].y) << d.text;
        EXPECT_EQ(d.item.colour, want[i].colour) << d.text;
        EXPECT_EQ(d.item.flags, want[i].flags) << d.text;
    }
}

TEST_F(HudStatesTest, TheCountdownShowsTwoOneGoOnTheGameClockThenHandsOver)
{
    Start(new RaceCountdownState(std::make_unique<RaceHudState>(), 2, m_camera.get()));
    EXPECT_EQ(m_events->QueuedCount(), 1u);  // the grid

    struct Step {
        std::uint32_t ms;
        const char* text;  // null: nothing drawn
    };
    // The steps add up to 0, 999, 1000, 2000 and 2999 ms, so each text is checked at the edges of
    // its second: 2 still shows at 999 and 1 begins at 1000.
    for (const Step& s : {Step{0, "2"}, Step{999, "2"}, Step{1, "1"}, Step{1000, "GO!"}, Step{999, "GO!"}}) {
        Frame(s.ms);
        ASSERT_EQ(m_canvas.drawn.size(), 1u) << m_ms;
        EXPECT_EQ(m_canvas.drawn[0].text, s.text) << m_ms;
        EXPECT_EQ(m_canvas.drawn[0].item.font, 3);
        EXPECT_EQ(m_canvas.drawn[0].item.y, 70);
        EXPECT_EQ(m_canvas.drawn[0].item.flags, 1u);
        EXPECT_EQ(m_canvas.drawn[0].item.colour, 0xff00ffffu);
        // The race counts as started from the first GO! frame on, while the countdown is still the
        // current sub-state.
        EXPECT_EQ(m_race->IsRaceStarted(), std::string(s.text) == "GO!") << m_ms;
    }
    // The pause stops the game clock, and the countdown with it.
    m_timer->SetRunning(false);
    // The source moves by five seconds, but the stopped game clock stays at 2999, so GO! is still
    // up.
    Frame(5000);
    EXPECT_EQ(m_canvas.Texts(), std::vector<std::string>{"GO!"});
    m_timer->SetRunning(true);
    // Brings game time to exactly 3000. The countdown draws nothing more but stays current until
    // the next update puts the race HUD in its place.
    Frame(1);
    EXPECT_TRUE(m_canvas.drawn.empty());
    EXPECT_NE(dynamic_cast<RaceCountdownState*>(Current()), nullptr);
    Frame();
    ASSERT_NE(dynamic_cast<RaceHudState*>(Current()), nullptr);
    // The race clock starts with the race HUD, one second after "GO!".
    EXPECT_FLOAT_EQ(m_race->GetRaceStartTime(), 3000.0f);
}

TEST_F(HudStatesTest, TheTimeTrialCountsFromFour)
{
    const RaceRecord none;
    Start(new RaceCountdownState(std::make_unique<TimeTrialHudState>(&none), 4, m_camera.get()));
    std::vector<std::string> shown;
    // Six frames at 0 to 5000 ms: the count runs from 4 down to 1, GO! shows at 4000 and the last
    // frame adds nothing.
    for (int i = 0; i < 6; ++i) {
        Frame(i == 0 ? 0 : 1000);
        for (const std::string& t : m_canvas.Texts()) shown.push_back(t);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"4", "3", "2", "1", "GO!"}));
    // The time trial's HUD starts the race itself.
    m_race->SetRaceStarted(false);
    // The flag was cleared by hand just before, so only the time trial's HUD can have set it
    // again. This frame brings that HUD in, and the next one draws it.
    Frame();
    ASSERT_NE(dynamic_cast<TimeTrialHudState*>(Current()), nullptr);
    EXPECT_TRUE(m_race->IsRaceStarted());
    Frame();
    EXPECT_NE(m_canvas.Find("No Previous Record"), nullptr);
    EXPECT_EQ(m_canvas.Find("1st Place"), nullptr);  // the time trial shows no place
}

TEST_F(HudStatesTest, TheRaceHudShowsTheFollowedCarsCounters)
{
    // Starts away from zero, so a HUD that showed the clock itself instead of the time since the
    // start would fail.
    m_ms = 10000;
    m_timer->Update();
    Start(new RaceHudState());
    EXPECT_FLOAT_EQ(m_race->GetRaceStartTime(), float(m_timer->GameTime()));

    m_car.SetLapStartTime(float(m_timer->GameTime()));
    // 75500 ms is one minute and 15.5 seconds. The race and the lap started together, so both
    // times read the same.
    Frame(75500);
    EXPECT_NE(m_canvas.Find("01:15.500"), nullptr);
    EXPECT_NE(m_canvas.Find("This Lap Time: 01:15.500"), nullptr);
    EXPECT_NE(m_canvas.Find("Lap 1 of 3"), nullptr);
    EXPECT_NE(m_canvas.Find("Checkpoint 1 of 3"), nullptr);
    EXPECT_NE(m_canvas.Find("0 MPH"), nullptr);
    EXPECT_EQ(m_canvas.Find("1st Place"), nullptr) << "no place before the first gate";
    const Drawn* clock = m_canvas.Find("01:15.500");
    EXPECT_EQ(clock->item.x, 640 / 2 - 30);
    EXPECT_EQ(clock->item.y, 25);

    // The next checkpoint counts from zero, so 2 shows as 3 of 3, and one lap completed shows as
    // the second. Having passed a gate, the car now has a place.
    m_car.SetNextCheckpoint(2);
    m_car.SetLapsCompleted(1);
    m_car.SetBestLapTime(61234.0f);
    Frame();
    EXPECT_NE(m_canvas.Find("Lap 2 of 3"), nullptr);
    EXPECT_NE(m_canvas.Find("Checkpoint 3 of 3"), nullptr);
    EXPECT_NE(m_canvas.Find("Best Lap Time: 01:01.234"), nullptr);
    const Drawn* place = m_canvas.Find("1st Place");
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->item.x, 640 - 212);

    // 190000 ms is 3:10. Once a finish time is set, the running lap time is gone; the search looks
    // for its opening words only, whatever time would follow.
    m_car.SetFinishTime(190000.0f);
    Frame();
    EXPECT_NE(m_canvas.Find("Race completed at: 03:10.000"), nullptr);
    EXPECT_EQ(m_canvas.drawn.end(), std::find_if(m_canvas.drawn.begin(), m_canvas.drawn.end(), [](const Drawn& d) {
                  return d.text.rfind("This Lap Time", 0) == 0;
              }));

    // A race file without laps runs one.
    m_race->SetLaps(0);
    m_car.SetLapsCompleted(0);
    Frame();
    EXPECT_NE(m_canvas.Find("Lap 1 of 1"), nullptr);

    // Following nobody, the HUD shows nothing.
    m_camera->SetTarget(nullptr);
    Frame();
    EXPECT_TRUE(m_canvas.drawn.empty());
}

// Leaving the race HUD must end the timers of the game and no others.
TEST_F(HudStatesTest, TheGamesTimersEndWithTheHud)
{
    Start(new RaceHudState());
    // The input sends and the standings updates.
    EXPECT_EQ(m_events->TimerCount(EventClock::Real), 1u);
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 1u);
    // Joins the standings timer on the game clock, so a count of 1 at the end shows that one went
    // and one stayed.
    m_events->Schedule(std::make_unique<KeptEvent>(), TimerSpec{100000.0, 0.0, 1}, EventClock::Game);

    m_race->SetRaceOver(true);
    // The HUD sees the end of the race in this frame, and the banner replaces it in the next.
    Frame();
    EXPECT_NE(dynamic_cast<RaceHudState*>(Current()), nullptr);
    Frame();
    ASSERT_NE(dynamic_cast<RaceOverState*>(Current()), nullptr);
    EXPECT_EQ(m_events->TimerCount(EventClock::Real), 0u);
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 1u);  // only the timer that is no game's
}

TEST_F(HudStatesTest, TheBannerShowsFiveSecondsThenTheGameGoesToTheMenus)
{
    Start(new RaceOverState());
    // Exactly 5000 ms still shows the banner; the wait ends only once that is passed, one
    // millisecond later.
    Frame(5000);
    EXPECT_EQ(m_canvas.Texts(), std::vector<std::string>{"MATCH OVER"});
    Frame(1);
    Frame();
    ASSERT_NE(dynamic_cast<EmptyState*>(Current()), nullptr);
    // The menus are only pending, because the test never updates m_app again; its owner state
    // stays current meanwhile.
    EXPECT_NE(dynamic_cast<MenuState*>(m_app.Pending()), nullptr);
    EXPECT_EQ(m_app.Current(), m_owner);
    Frame();
    EXPECT_TRUE(m_canvas.drawn.empty());
}

TEST_F(HudStatesTest, ABannerTornDownWithItsGameLeavesTheNextStateAlone)
{
    Start(new RaceOverState());
    // Well inside the banner's five seconds, so its own way to the menus has not begun.
    Frame(2000);
    // The pause menu's quit: the game leaves, and its Exit drops the HUD.
    m_owner->onExit = [this] { m_hud->ChangeState(nullptr); };
    m_app.ChangeState(nullptr);
    // The state has been left, and the pointer must not be used again.
    m_owner = nullptr;
    EXPECT_EQ(m_hud->Current(), nullptr);
    // Only a banner that runs its full time asks for the menus; one dropped early must not put a
    // state in the way of what follows.
    EXPECT_EQ(m_app.Pending(), nullptr);
}

// Unlike the change from race HUD to race banner, the end of a match removes timers that are not
// the game's as well.
TEST_F(HudStatesTest, TheMatchBannerClearsTheEventsBeforeTheMenus)
{
    Start(new MatchOverState());
    m_events->Schedule(std::make_unique<KeptEvent>(), TimerSpec{100000.0, 0.0, 1}, EventClock::Game);
    Frame(5000);
    // Still there at 5000 ms, while the banner shows. The clearing comes at 5001, one frame before
    // the menus are checked for.
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 1u);
    Frame(1);
    EXPECT_EQ(m_events->TimerCount(EventClock::Game), 0u);
    Frame();
    EXPECT_NE(dynamic_cast<MenuState*>(m_app.Pending()), nullptr);
}

// Cars get their lap start through the player list, not through the camera, so both players' cars
// are checked although the camera follows neither.
TEST_F(HudStatesTest, TheRaceClockStartsEveryCarsFirstLap)
{
    EntityManager entities;
    PlayerManager players;
    players.Init();
    std::vector<Vehicle*> cars;
    for (std::int32_t id : {3, 4}) {
        cars.push_back(entities.New<Vehicle>());
        entities.AddEntity(id, cars.back());
        players.CreatePlayer(id, std::uint32_t(id), "driver");
    }
    m_ms = 4321;
    m_timer->Update();
    Start(new RaceHudState());
    // Both laps begin at the race clock's own start, 4321 ms, and not at zero.
    for (const Vehicle* car : cars) EXPECT_FLOAT_EQ(car->GetLapStartTime(), 4321.0f);
    EXPECT_FLOAT_EQ(m_race->GetRaceStartTime(), 4321.0f);
    // The local managers end with this function, before TearDown(), so the HUD has to go first.
    m_hud.reset();
}

TEST_F(HudStatesTest, TheMatchHudShowsTimeLeftKillsAndPlaceThenTheBanner)
{
    EntityManager entities;
    PlayerManager players;
    players.Init();
    auto* car = entities.New<Vehicle>();
    entities.AddEntity(7, car);
    players.SetLocalPlayer(players.CreatePlayer(7, Player::HostId, "Blah"));
    // Kills can be negative, and the text below shows the sign.
    car->SetFrags(-1);

    // Cleared, so a target found after Start() can only have been set by the HUD.
    m_camera->SetTarget(nullptr);
    FakeMatch match;
    Start(new DeathmatchHudState(), &match);
    // The camera picks up the local car in the race chase.
    EXPECT_EQ(m_camera->GetTarget(), car);
    EXPECT_EQ(m_camera->GetMode(), Camera::AimChase);

    // Of the 300000 ms limit 100000 are gone; the 200000 left read 3:20.
    Frame(100000);
    const Drawn* left = m_canvas.Find("03:20.000");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->item.x, 640 - 128);
    EXPECT_EQ(left->item.y, 60);
    EXPECT_NE(m_canvas.Find("-1/10 Kills"), nullptr);
    EXPECT_NE(m_canvas.Find("2nd Place"), nullptr);
    EXPECT_NE(m_canvas.Find("0 MPH"), nullptr);
    // Past the limit the clock shows no time left rather than a negative one.
    Frame(250000);
    EXPECT_NE(m_canvas.Find("00:00.000"), nullptr);

    // Put on the real clock this time: the end of the match has to clear that clock too.
    m_events->Schedule(std::make_unique<KeptEvent>(), TimerSpec{900000.0, 0.0, 1}, EventClock::Real);
    match.fragLimitReached = true;
    Frame();
    EXPECT_EQ(m_events->TimerCount(EventClock::Real), 0u);
    Frame();
    EXPECT_NE(dynamic_cast<MatchOverState*>(Current()), nullptr);
    // The car belongs to the local entity manager while the camera lives until TearDown(), so the
    // camera lets go of it here.
    m_camera->SetTarget(nullptr);
    m_hud.reset();
}

}  // namespace
