/*
 * Gathers movement and wheel amounts between reads and queues button and wheel transitions for one
 * mouse. The hub delivers both kinds, and they are accepted only while the device is acquired.
 * GetState returns the sums and resets them, whereas the held buttons are copied from the hub and
 * survive the read. Draining the buffer leaves the sums alone.
 */
#include "platform/input/Mouse.h"

#include <algorithm>
#include <cstring>

#include "platform/input/InputHub.h"

namespace platform::input {

Mouse::Mouse()
{
    InputHub::Get().Register(this);
}

Mouse::~Mouse()
{
    InputHub::Get().Unregister(this);
}

void Mouse::SetBufferSize(std::size_t size)
{
    m_bufferSize = size;
    while (m_buffer.size() > m_bufferSize) m_buffer.pop_back();
}

DeviceResult Mouse::Acquire()
{
    // Sums restart only on a real acquisition; calling this on an acquired mouse keeps the
    // movement not yet read.
    if (!m_acquired) m_dx = m_dy = m_wheel = 0;
    m_acquired = true;
    m_lost = false;
    return DeviceResult::Ok;
}

void Mouse::Unacquire()
{
    m_acquired = false;
    m_buffer.clear();
    m_dx = m_dy = m_wheel = 0;
}

DeviceResult Mouse::GetState(MouseSnapshot& state)
{
    InputHub::Get().PumpWindowEvents();
    // A failed read leaves the caller's snapshot untouched, so its contents must not be used.
    if (!m_acquired) return m_lost ? DeviceResult::InputLost : DeviceResult::NotAcquired;
    state.dx = m_dx;
    state.dy = m_dy;
    state.wheel = m_wheel;
    std::memcpy(state.buttons, InputHub::Get().Buttons(), sizeof state.buttons);
    // Each amount is reported once: moves of 3 and 4 give a dx of 7, and an immediate second read
    // with no new events gives 0.
    m_dx = m_dy = m_wheel = 0;
    return DeviceResult::Ok;
}

DeviceResult Mouse::GetBufferedData(MouseData* out, std::size_t max, std::size_t& count)
{
    count = 0;
    if (!m_acquired) return m_lost ? DeviceResult::InputLost : DeviceResult::NotAcquired;
    if (m_bufferSize == 0) return DeviceResult::NotBuffered;
    count = std::min(max, m_buffer.size());
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = m_buffer.front();
        m_buffer.pop_front();
    }
    return DeviceResult::Ok;
}

namespace {

// Sums without wrapping: a flood of movement saturates instead of turning round.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b)
{
    // The sum is formed in 64 bits because it could overflow 32: 2147483647 plus 1 is clamped back
    // to 2147483647.
    const std::int64_t sum = std::int64_t(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

void Mouse::DeliverMove(std::int32_t dx, std::int32_t dy)
{
    if (!m_acquired) return;
    m_dx = SaturatingAdd(m_dx, dx);
    m_dy = SaturatingAdd(m_dy, dy);
}

void Mouse::Deliver(const MouseData& data)
{
    if (!m_acquired) return;
    // A wheel movement counts in the immediate sum even when the buffer is full or has size 0, so
    // both ways of reading see it independently.
    if (data.kind == MouseData::Kind::Wheel) m_wheel = SaturatingAdd(m_wheel, data.wheel);
    if (m_buffer.size() < m_bufferSize) m_buffer.push_back(data);
}

void Mouse::LoseInput()
{
    if (!m_acquired) return;
    m_acquired = false;
    m_lost = true;
    m_buffer.clear();
    m_dx = m_dy = m_wheel = 0;
}

}  // namespace platform::input
