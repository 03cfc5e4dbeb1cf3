#include "app/EventManager.h"

#include "app/Log.h"
#include "app/Timer.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Clears a flag when the scope ends, also when a handler throws out of the dispatch.
struct FlagReset {
    bool& flag;
    ~FlagReset() { flag = false; }
};

}  // namespace

void EventManager::EventDisposer::operator()(Event* event) const
{
    if (event && !event->keep) delete event;
}

EventManager::EventManager() = default;

EventManager::~EventManager()
{
    ClearAll();
}

void EventManager::Post(std::unique_ptr<Event> event)
{
    PostOwned(EventPtr(event.release()));
}

void EventManager::Post(Event* event)
{
    PostOwned(EventPtr(event));
}

void EventManager::PostOwned(EventPtr event)
{
    if (!event) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_queues[m_current].push_back(std::move(event));
}

void EventManager::Schedule(std::unique_ptr<Event> event, const TimerSpec& timing, EventClock clock)
{
    ScheduleOwned(EventPtr(event.release()), timing, clock);
}

void EventManager::Schedule(Event* event, const TimerSpec& timing, EventClock clock)
{
    ScheduleOwned(EventPtr(event), timing, clock);
}

void EventManager::ScheduleOwned(EventPtr event, const TimerSpec& timing, EventClock clock)
{
    if (!event || timing.repeat == 0) return;
    if (!std::isfinite(timing.due)) {
        qlog::Line("ERROR: EventManager::Schedule refused a timer with a due time that is not finite");
        return;
    }
    // Fired again at due + interval: without a positive interval it would be due at once for ever.
    if (timing.repeat != 1 && !(std::isfinite(timing.interval) && timing.interval > 0.0)) {
        qlog::Line("ERROR: EventManager::Schedule refused a repeating timer with interval <= 0");
        return;
    }
    TimerEntry entry;
    entry.event = std::move(event);
    entry.interval = timing.interval;
    entry.repeat = timing.repeat;
    SetFor(clock).emplace(timing.due, std::move(entry));
}

EventManager::TimerSet& EventManager::SetFor(EventClock clock)
{
    return clock == EventClock::Real ? m_realTimers : m_gameTimers;
}

const EventManager::TimerSet& EventManager::SetFor(EventClock clock) const
{
    return clock == EventClock::Real ? m_realTimers : m_gameTimers;
}

void EventManager::CancelByTag(EventClock clock, int tag)
{
    if (m_firing.active && m_firing.clock == clock && m_firing.event->tag == tag) {
        m_firing.cancelled = true;
    }
    // Events are released after the set is consistent again, in case a destructor calls back.
    std::vector<TimerEntry> removed;
    TimerSet& set = SetFor(clock);
    for (auto it = set.begin(); it != set.end();) {
        if (it->second.event->tag == tag) {
            removed.push_back(std::move(it->second));
            it = set.erase(it);
        } else {
            ++it;
        }
    }
}

void EventManager::ClearTimers(EventClock clock)
{
    if (m_firing.active && m_firing.clock == clock) m_firing.cancelled = true;
    TimerSet removed;
    removed.swap(SetFor(clock));
}

void EventManager::ClearQueue()
{
    std::deque<EventPtr> removed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        removed.swap(m_queues[m_current]);
    }
    // Called from a handler: the rest of the events being dispatched go unhandled as well.
    if (m_dispatchQueue >= 0) {
        while (!m_queues[m_dispatchQueue].empty()) {
            removed.push_back(std::move(m_queues[m_dispatchQueue].front()));
            m_queues[m_dispatchQueue].pop_front();
        }
    }
}

void EventManager::ClearAll()
{
    ClearQueue();
    ClearTimers(EventClock::Real);
    ClearTimers(EventClock::Game);
}

void EventManager::Dispatch()
{
    if (m_dispatching) {
        qlog::Line("ERROR: EventManager::Dispatch called from inside a handler; ignored");
        return;
    }
    m_dispatching = true;
    FlagReset dispatching{m_dispatching};

    int noted;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        noted = m_current;
        m_current = 1 - m_current;
    }

    // Posts made from here on, by handlers too, wait in the other queue for the next dispatch.
    m_dispatchQueue = noted;
    struct QueueReset {
        int& index;
        ~QueueReset() { index = -1; }
    } queueReset{m_dispatchQueue};
    std::deque<EventPtr>& queue = m_queues[noted];
    while (!queue.empty()) {
        EventPtr event = std::move(queue.front());
        queue.pop_front();
        event->HandleEvent();
    }
    m_dispatchQueue = -1;

    Timer* timer = Timer::Instance();
    if (!timer) return;
    m_dispatchNow[0] = timer->GameTime();
    timer->Tick();
    m_dispatchNow[1] = timer->RealTime();

    while (!m_gameTimers.empty() && FireNextTimer(EventClock::Game, m_dispatchNow[0])) {
    }
    while (!m_realTimers.empty() && FireNextTimer(EventClock::Real, m_dispatchNow[1])) {
    }
}

bool EventManager::FireNextTimer(EventClock clock, double now)
{
    if (m_firing.active) return false;  // one timer handler at a time
    TimerSet& set = SetFor(clock);
    auto first = set.begin();
    if (first == set.end() || first->first > now) return false;

    TimerEntry entry = std::move(first->second);
    m_firing = Firing{true, false, clock, first->first, entry.event.get()};
    set.erase(first);
    FlagReset firing{m_firing.active};

    entry.event->HandleEvent();

    // The handler may have cancelled this timer or reset the clock (which moved m_firing.due).
    if (m_firing.cancelled) return true;
    if (entry.repeat > 0 && --entry.repeat == 0) return true;
    const double due = m_firing.due + entry.interval;
    if (!(due > m_firing.due)) {
        // The interval is too small to move the due time at this clock value: it would never
        // stop firing.
        qlog::Line("ERROR: EventManager dropped a repeating timer whose interval no longer advances it");
        return true;
    }
    SetFor(clock).emplace(due, std::move(entry));
    return true;
}

void EventManager::RebaseTimers(double gameShift, double realShift)
{
    if (!std::isfinite(gameShift) || !std::isfinite(realShift)) {
        qlog::Line("ERROR: EventManager::RebaseTimers ignored a clock shift that is not finite");
        return;
    }
    const double shifts[2] = {gameShift, realShift};
    const EventClock clocks[2] = {EventClock::Game, EventClock::Real};
    for (int i = 0; i < 2; ++i) {
        TimerSet& set = SetFor(clocks[i]);
        TimerSet moved;
        // In order, each at the end: entries keep their order even if two due times now round
        // to the same value.
        for (auto& [due, entry] : set) moved.emplace_hint(moved.end(), due - shifts[i], std::move(entry));
        set.swap(moved);
        if (m_firing.active && m_firing.clock == clocks[i]) m_firing.due -= shifts[i];
        if (m_dispatching) m_dispatchNow[i] -= shifts[i];
    }
}

std::size_t EventManager::TimerCount(EventClock clock) const
{
    return SetFor(clock).size();
}

std::size_t EventManager::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queues[m_current].size();
}
