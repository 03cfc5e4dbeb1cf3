#pragma once

#include "app/Event.h"

// Sends the local player's controls: scheduled on the real clock every 25 ms while a game or an
// editor runs (tag 4, cancelled with the game's other timers). On the host the message is posted
// to the local server, so the host's own car takes the same road as a remote player's.
class SendControlsEvent : public Event {
public:
    static constexpr double Interval = 25.0;
    SendControlsEvent() : Event(4) {}
    void HandleEvent() override;
    // Schedules it at once and then every Interval, until cancelled.
    static void Start();
};
