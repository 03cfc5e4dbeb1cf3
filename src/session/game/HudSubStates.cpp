/*
 * Runs the on-screen phases of a race or match as sub-states of one HUD manager: each Update draws
 * its texts on the manager's canvas, then may hand over to a following state. The countdown passes
 * to whatever state it was built with; the race and match HUDs end in a banner, and the banner
 * ends in an empty state. The switch to the menus hangs on the banner's Exit, not on its Update.
 * The states share the RaceLevel and event manager singletons, so what Enter schedules has to be
 * cancelled again in Exit.
 */
#include "session/game/HudSubStates.h"

#include <cstdio>

#include "app/EventManager.h"
#include "app/MenuState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "render/Camera.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudText.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/game/RaceRecord.h"
#include "session/net/SendControlsEvent.h"
#include "world/Vehicle.h"

namespace {

constexpr int kGameTimerTag = 4;
constexpr double kStandingsIntervalMs = 500.0;

HudTextItem CountdownItem()
{
    HudTextItem item;
    item.font = 3;
    item.x = 0;
    item.y = RaceCountdownState::TextY;
    item.colour = 0xFF00FFFFu;
    item.flags = 1;
    return item;
}

}  // namespace

void CancelGameStateTimers()
{
    EventManager* events = EventManager::Instance();
    if (!events) return;
    // Cancelling works on one clock at a time, so a tag-4 timer would outlive the game if either
    // call were dropped.
    events->CancelByTag(EventClock::Real, kGameTimerTag);
    events->CancelByTag(EventClock::Game, kGameTimerTag);
}

// --- countdown ---

RaceCountdownState::RaceCountdownState(std::unique_ptr<GameState> next, std::int32_t count, Camera* camera)
    : m_next(std::move(next)), m_count(count), m_camera(camera)
{
}

RaceCountdownState::~RaceCountdownState() = default;

void RaceCountdownState::Enter()
{
    // Without an event manager no grid event is posted, but the count still runs.
    if (EventManager* events = EventManager::Instance()) events->Post(std::make_unique<StartGridEvent>());
}

void RaceCountdownState::Update()
{
    const double now = HudStateManager::Now();
    // m_lastTick starts at 0, so once the clock is past 1000 ms the very first Update takes one
    // off: a count of 4 is first drawn as 3. One Update takes off at most one, and the next second
    // is measured from now. A tick at 6016 puts the next no earlier than 7016, so slow frames
    // stretch the count but skip no number.
    if (now - double(m_lastTick) >= 1000.0) {
        m_lastTick = static_cast<float>(now);
        --m_count;
    }
    // Zero is drawn as "GO!" for its own second, so the handover waits for -1. Until the release
    // the unique_ptr owns the next state, which is therefore freed with the countdown if that is
    // torn down early.
    if (m_count < 0) {
        // Handed over once: the manager owns the next sub-state from here.
        if (m_next && GetManager()) GetManager()->ChangeState(m_next.release());
        return;
    }
    if (m_count == 0) {
        // Repeated on each Update of the "GO!" second, not just on the first.
        if (RaceLevel* race = RaceLevel::Instance()) race->SetRaceStarted(true);
    }
    HudStateManager* hud = HudStateManager::Of(*this);
    if (!hud) return;
    HudTextItem item = CountdownItem();
    if (m_count > 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_count);
        hud->Canvas().DrawText(item, text);
    } else {
        hud->Canvas().DrawText(item, "GO!");
    }
}

// --- race HUD ---

void RaceHudState::StartRace()
{
    // Ticked before GameTime is read below, so that the standings timer is scheduled from an
    // up-to-date clock.
    if (Timer* timer = Timer::Instance()) timer->Tick();
    SendControlsEvent::Start();
    EventManager* events = EventManager::Instance();
    const Timer* timer = Timer::Instance();
    if (events && timer)
        events->Schedule(std::make_unique<UpdateStandingsEvent>(),
                         TimerSpec{timer->GameTime(), kStandingsIntervalMs, -1}, EventClock::Game);
    HudStateManager* hud = HudStateManager::Of(*this);
    // Followed() reads this camera, so until StartRace has run there is no followed car and Update
    // draws nothing.
    m_camera = hud ? hud->GetCamera() : nullptr;
    RaceLevel* race = RaceLevel::Instance();
    if (!race) return;
    // Read once and given to the race and to each player car alike, so the race clock and the
    // first lap's clock start from the same value.
    const float start = static_cast<float>(HudStateManager::Now());
    race->SetRaceStartTime(start);
    for (Vehicle* car : RaceLevel::PlayerVehicles()) car->SetLapStartTime(start);
}

void RaceHudState::Enter() { StartRace(); }

void RaceHudState::Exit() { CancelGameStateTimers(); }

Vehicle* RaceHudState::Followed() const
{
    // The cast gives null both for a camera without a target and for a target that is not a
    // Vehicle.
    return m_camera ? dynamic_cast<Vehicle*>(m_camera->GetTarget()) : nullptr;
}

void RaceHudState::DrawTimes(HudStateManager& hud, const Vehicle& car, double now)
{
    // Used unchecked below: callers must have made sure that a RaceLevel exists, as both Updates
    // do.
    const RaceLevel* race = RaceLevel::Instance();
    const int w = hud.Width();
    HudCanvas& canvas = hud.Canvas();
    hudtext::DrawClockTime(canvas, w / 2 - 30, 25, now - double(race->GetRaceStartTime()));
    hudtext::DrawBestLapTime(canvas, w - 212, 50, car.GetBestLapTime());
    // A finish time of exactly 0 means the car is still racing. The two texts share one row, so
    // the running lap gives way to the finish.
    if (car.GetFinishTime() != 0.0f)
        hudtext::DrawRaceCompleted(canvas, w - 212, 65, car.GetFinishTime());
    else
        hudtext::DrawThisLapTime(canvas, w - 212, 65, now - double(car.GetLapStartTime()));
}

void RaceHudState::DrawCounts(HudStateManager& hud, const Vehicle& car)
{
    const RaceLevel* race = RaceLevel::Instance();
    const int w = hud.Width();
    const int h = hud.Height();
    hudtext::DrawSpeed(hud.Canvas(), 16, h - 64, car);
    // A race file without laps runs one lap, and the count says so.
    const int laps = race->GetLaps() > 0 ? race->GetLaps() : 1;
    hudtext::DrawLapCount(hud.Canvas(), w - 86, h / 2 - 24, car.GetLapsCompleted(), laps);
    hudtext::DrawCheckpointCount(hud.Canvas(), w - 160, h / 2 - 8, car.GetNextCheckpoint(),
                                 race->GetCheckpointCount());
}

void RaceHudState::EndWhenOver(HudStateManager& hud)
{
    const RaceLevel* race = RaceLevel::Instance();
    // The Updates call this last, so the final frame's texts are drawn before the banner takes
    // over. The manager takes ownership of the new state.
    if (race && race->IsRaceOver()) hud.ChangeState(new RaceOverState());
}

void RaceHudState::Update()
{
    HudStateManager* hud = HudStateManager::Of(*this);
    Vehicle* car = Followed();
    RaceLevel* race = RaceLevel::Instance();
    if (!hud || !car || !race) return;
    const double now = HudStateManager::Now();
    DrawTimes(*hud, *car, now);
    // The place stays hidden until the car has passed its first checkpoint. Next checkpoint 0 with
    // 0 laps is the start; next checkpoint 0 with 1 lap is a car on its second lap, and its place
    // is shown.
    if (car->GetNextCheckpoint() != 0 || car->GetLapsCompleted() != 0)
        hudtext::DrawPlace(hud->Canvas(), hud->Width() - 212, 30, race->GetPlace(car));
    DrawCounts(*hud, *car);
    EndWhenOver(*hud);
}

// --- time trial HUD ---

void TimeTrialHudState::Enter()
{
    StartRace();
    // Marks the race as started on entry, which otherwise falls to the countdown's "GO!". It comes
    // after StartRace, so the start times are already set.
    if (RaceLevel* race = RaceLevel::Instance()) race->SetRaceStarted(true);
}

void TimeTrialHudState::Update()
{
    HudStateManager* hud = HudStateManager::Of(*this);
    Vehicle* car = Followed();
    if (!hud || !car || !RaceLevel::Instance()) return;
    DrawTimes(*hud, *car, HudStateManager::Now());
    // A null record is passed as time 0, which is drawn as no previous record.
    hudtext::DrawPreviousRecord(hud->Canvas(), 16, hud->Height() / 2 + 64, m_record ? m_record->time : 0,
                                m_record ? m_record->lap : 0);
    DrawCounts(*hud, *car);
    EndWhenOver(*hud);
}

// --- deathmatch HUD ---

void DeathmatchHudState::Enter()
{
    HudStateManager* hud = HudStateManager::Of(*this);
    m_camera = hud ? hud->GetCamera() : nullptr;
    const PlayerManager* players = PlayerManager::Instance();
    auto* car = players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
    // Only a camera without a target is set to chase the local car; a target chosen earlier is
    // kept.
    if (car && m_camera && !m_camera->GetTarget()) m_camera->SetupChase(car, Camera::kRaceChase);
}

void DeathmatchHudState::Exit() { CancelGameStateTimers(); }

void DeathmatchHudState::Update()
{
    HudStateManager* hud = HudStateManager::Of(*this);
    const PlayerManager* players = PlayerManager::Instance();
    auto* car = players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
    const MatchStatus* match = hud ? hud->GetMatch() : nullptr;
    if (!hud || !car || !match) return;
    const double now = HudStateManager::Now();
    const int w = hud->Width();
    HudCanvas& canvas = hud->Canvas();
    // Counts down: with a limit of 600000, a start at 20000 and now at 80000, 540000 is left,
    // shown as 09:00.000. Past the limit the value turns negative and shows as zero.
    hudtext::DrawClockTime(canvas, w - 128, 60, match->TimeLimitMs() - (now - match->StartTimeMs()));
    hudtext::DrawKills(canvas, w - 128, 90, car->GetFrags(), match->FragLimit());
    hudtext::DrawPlace(canvas, w - 128, 30, match->GetPlace(car));
    hudtext::DrawSpeed(canvas, 16, hud->Height() - 64, *car);
    if (match->IsRoundOver() || match->IsFragLimitReached()) {
        // Clears events of every tag, where Exit cancels only those tagged 4.
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        hud->ChangeState(new MatchOverState());
    }
}

// --- the banners ---

void RaceOverState::Enter() { m_startTime = static_cast<float>(HudStateManager::Now()); }

void RaceOverState::Exit()
{
    const HudStateManager* hud = HudStateManager::Of(*this);
    GameState* owner = hud ? hud->GetOwner() : nullptr;
    StateManager* game = owner ? owner->GetManager() : nullptr;
    // If another state is already current, the game is being replaced and no menu is started over
    // it.
    if (game && game->Current() == owner) game->ChangeState(new MenuState());
}

void RaceOverState::Update()
{
    HudStateManager* hud = HudStateManager::Of(*this);
    if (hud) hudtext::DrawMatchOver(hud->Canvas());
    // The comparison is strict: a banner begun at 61000 is still up at 66000 and goes on the first
    // Update after that.
    if (HudStateManager::Now() - double(m_startTime) > BannerMs && GetManager())
        GetManager()->ChangeState(new EmptyState());
}

void MatchOverState::Update()
{
    HudStateManager* hud = HudStateManager::Of(*this);
    if (hud) hudtext::DrawMatchOver(hud->Canvas());
    if (HudStateManager::Now() - double(m_startTime) > BannerMs && GetManager()) {
        // Clears a second time, which catches events queued while the banner was showing.
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        GetManager()->ChangeState(new EmptyState());
    }
}
