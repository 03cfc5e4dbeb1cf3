#pragma once

#include "app/Singleton.h"

#include <cstdint>

// The two clocks, in milliseconds since the last Reset: the real clock follows the system
// millisecond counter; the game clock advances once a frame by the real frame time times the
// scale, and stands still while the scale is 0 or the timer is not running. Kept in double so the
// clocks count single milliseconds however long the game runs.
class Timer : public Singleton<Timer> {
public:
    Timer();
    ~Timer();

    // Clocks, deltas and previous real time back to 0, scale 1, not running. Pending timers of the
    // EventManager are moved back with the clocks, so each keeps the time it had left.
    void Reset();
    // Brings the real time up to this instant.
    void Tick();
    // Once a frame: Tick, then the frame's deltas and the game clock.
    void Update();

    double RealTime() const { return m_realTime; }
    double RealDelta() const { return m_realDelta; }
    double GameTime() const { return m_gameTime; }
    double GameDelta() const { return m_gameDelta; }
    double Scale() const { return m_scale; }
    bool Running() const { return m_running; }
    std::uint32_t Period() const { return m_period; }

    // Game milliseconds per real millisecond (0 pauses). A negative or non-finite scale would run
    // the game clock backwards or poison it, so it is refused with a logged error.
    void SetScale(double scale);
    void SetRunning(bool running) { m_running = running; }

private:
    void ResetClocks();

    std::uint32_t m_period = 1;
    std::uint32_t m_lastSystemTime = 0;
    double m_realTime = 0.0;
    double m_prevRealTime = 0.0;
    double m_realDelta = 0.0;
    double m_gameTime = 0.0;
    double m_gameDelta = 0.0;
    double m_scale = 1.0;
    bool m_running = false;
};
