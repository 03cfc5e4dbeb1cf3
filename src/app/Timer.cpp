#include "app/Timer.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "platform/Clock.h"

#include <cmath>

Timer::Timer()
{
    std::uint32_t minPeriod = 0;
    if (platform::GetTimerMinPeriod(minPeriod) && minPeriod > 0) m_period = minPeriod;
    platform::BeginTimerPeriod(m_period);
    // A new timer has no earlier clock that pending timers were measured against.
    ResetClocks();
}

Timer::~Timer()
{
    platform::EndTimerPeriod(m_period);
}

void Timer::ResetClocks()
{
    m_gameTime = 0.0;
    m_gameDelta = 0.0;
    m_realTime = 0.0;
    m_prevRealTime = 0.0;
    m_realDelta = 0.0;
    m_scale = 1.0;
    m_running = false;
    m_lastSystemTime = platform::NowMs();
}

void Timer::Reset()
{
    // Measure the real clock at this instant, so real-clock timers keep their remaining time to
    // the millisecond.
    Tick();
    const double oldGame = m_gameTime;
    const double oldReal = m_realTime;
    ResetClocks();
    if (EventManager* events = EventManager::Instance()) events->RebaseTimers(oldGame, oldReal);
}

void Timer::Tick()
{
    const std::uint32_t now = platform::NowMs();
    // Unsigned difference: right across the wrap of the 32-bit counter.
    m_realTime += static_cast<std::uint32_t>(now - m_lastSystemTime);
    m_lastSystemTime = now;
}

void Timer::Update()
{
    Tick();
    m_realDelta = m_realTime - m_prevRealTime;
    m_prevRealTime = m_realTime;
    if (m_running) {
        m_gameDelta = m_realDelta * m_scale;
        m_gameTime += m_gameDelta;
    }
}

void Timer::SetScale(double scale)
{
    if (!std::isfinite(scale) || scale < 0.0) {
        qlog::Line("ERROR: Timer::SetScale refused a scale that is negative or not finite");
        return;
    }
    m_scale = scale;
}
