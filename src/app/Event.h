#pragma once

// One piece of deferred work: posted to run at the next dispatch, or scheduled on the game or
// the real clock. The EventManager owns what it is given and deletes it after its last handling,
// except an event with keep set, which belongs to whoever made it.
class Event {
public:
    explicit Event(int tag = -1);
    virtual ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Runs on the main thread only.
    virtual void HandleEvent() = 0;

    bool keep = false;
    // A group number for cancelling together; -1 for none. Network messages use 2 and the timers
    // of a running game session use 4.
    int tag = -1;
};

// The clock a timer runs on: the game clock stops while paused, the real clock never does.
enum class EventClock : int {
    Game = 0,
    Real = 1,
};

// When a scheduled event fires, on its clock, in milliseconds. Kept in double: a float stops
// counting single milliseconds after a few hours, and a game may be left running for days.
struct TimerSpec {
    double due = 0.0;       // absolute clock time of the first firing
    double interval = 0.0;  // added to due after each firing that is not the last
    int repeat = 1;         // negative: for ever; N > 0: N times; 0: nothing is scheduled
};
