#pragma once

#include "app/Event.h"
#include "app/Singleton.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

// Runs all deferred work on the main thread: once a frame, Dispatch handles the events posted
// since the last frame (from any thread), then the game-clock timers that are due, then the
// real-clock timers that are due.
class EventManager : public Singleton<EventManager> {
public:
    EventManager();
    ~EventManager();

    // Any thread. A null event is ignored. The event is handled at the next Dispatch, then
    // deleted unless keep is set. The raw-pointer form is for events the caller keeps.
    void Post(std::unique_ptr<Event> event);
    void Post(Event* event);

    // Main thread. The manager owns the event from here on. A null event or a repeat of 0
    // schedules nothing (an event given with repeat 0 is deleted unless keep is set). A timer that would fire more
    // than once needs a positive, finite interval, and the due time must be finite; anything else
    // is refused with a logged error (and the event deleted unless keep is set).
    void Schedule(std::unique_ptr<Event> event, const TimerSpec& timing, EventClock clock);
    void Schedule(Event* event, const TimerSpec& timing, EventClock clock);

    // These reach the timer whose handler is running too: it is not put back afterwards.
    void CancelByTag(EventClock clock, int tag);
    void ClearTimers(EventClock clock);
    // Drops posted events unhandled; from inside a handler this also drops the rest of the
    // events of the dispatch under way.
    void ClearQueue();
    void ClearAll();

    void Dispatch();

    // Fires the earliest timer of the clock when it is due at now; false when nothing is due.
    bool FireNextTimer(EventClock clock, double now);

    // The Timer was reset: its clocks went back by these amounts. Every pending timer moves back
    // with them, so each keeps the time it had left.
    void RebaseTimers(double gameShift, double realShift);

    // Number of pending timers on a clock (the one firing not counted).
    std::size_t TimerCount(EventClock clock) const;
    // Number of posted events waiting for the next dispatch.
    std::size_t QueuedCount() const;

private:
    // Deletes the event on release unless its keep flag is set by then.
    struct EventDisposer {
        void operator()(Event* event) const;
    };
    using EventPtr = std::unique_ptr<Event, EventDisposer>;

    struct TimerEntry {
        EventPtr event;
        double interval = 0.0;
        int repeat = 0;
    };
    // Keyed by due time; insertion puts an entry after those with the same due time.
    using TimerSet = std::multimap<double, TimerEntry>;

    // The timer taken out of its set while its handler runs.
    struct Firing {
        bool active = false;
        bool cancelled = false;
        EventClock clock = EventClock::Game;
        double due = 0.0;
        Event* event = nullptr;
    };

    void PostOwned(EventPtr event);
    void ScheduleOwned(EventPtr event, const TimerSpec& timing, EventClock clock);
    TimerSet& SetFor(EventClock clock);
    const TimerSet& SetFor(EventClock clock) const;

    std::deque<EventPtr> m_queues[2];
    int m_current = 0;
    TimerSet m_gameTimers;
    TimerSet m_realTimers;
    mutable std::mutex m_lock;  // guards the two queues and m_current

    // Main-thread dispatch state.
    bool m_dispatching = false;
    int m_dispatchQueue = -1;    // the queue being handled, or -1
    double m_dispatchNow[2] = {0.0, 0.0};
    Firing m_firing;
};
