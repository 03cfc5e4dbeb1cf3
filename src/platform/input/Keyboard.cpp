/*
 * Keeps one keyboard's acquisition state and its queue of transitions, while the held keys
 * themselves live in the hub and are shared. The hub pushes transitions in through Deliver and the
 * game takes them out through GetBufferedData. Transitions are stored only after both Acquire and
 * a nonzero SetBufferSize.
 */
#include "platform/input/Keyboard.h"

#include <algorithm>
#include <cstring>

#include "platform/input/InputHub.h"

namespace platform::input {

Keyboard::Keyboard()
{
    InputHub::Get().Register(this);
}

Keyboard::~Keyboard()
{
    InputHub::Get().Unregister(this);
}

void Keyboard::SetBufferSize(std::size_t size)
{
    // Shrinking discards from the back, so the oldest survive: five stored transitions cut to a
    // size of 3 keep the first three.
    m_bufferSize = size;
    while (m_buffer.size() > m_bufferSize) m_buffer.pop_back();
}

DeviceResult Keyboard::Acquire()
{
    // The focus is not required: events only arrive while the window has it anyway.
    m_acquired = true;
    m_lost = false;
    return DeviceResult::Ok;
}

void Keyboard::Unacquire()
{
    m_acquired = false;
    m_buffer.clear();
}

DeviceResult Keyboard::GetState(std::uint8_t (&keys)[256]) const
{
    // Pumping comes before the acquired check because a pending focus loss can release this device
    // during the call.
    InputHub::Get().PumpWindowEvents();
    if (!m_acquired) return m_lost ? DeviceResult::InputLost : DeviceResult::NotAcquired;
    std::memcpy(keys, InputHub::Get().Keys(), sizeof keys);
    return DeviceResult::Ok;
}

DeviceResult Keyboard::GetBufferedData(KeyData* out, std::size_t max, std::size_t& count)
{
    count = 0;
    if (!m_acquired) return m_lost ? DeviceResult::InputLost : DeviceResult::NotAcquired;
    if (m_bufferSize == 0) return DeviceResult::NotBuffered;
    // Whatever exceeds max stays queued for the next call: with 5 stored and a max of 3, two
    // remain. Unlike GetState, this does not pump the window.
    count = std::min(max, m_buffer.size());
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = m_buffer.front();
        m_buffer.pop_front();
    }
    return DeviceResult::Ok;
}

bool Keyboard::CapsLockOn() const
{
    return InputHub::Get().CapsLockOn();
}

void Keyboard::Deliver(const KeyData& data)
{
    // A full buffer loses the newest transitions, as a device buffer does.
    if (m_acquired && m_buffer.size() < m_bufferSize) m_buffer.push_back(data);
}

void Keyboard::LoseInput()
{
    // A device that was not acquired has nothing to lose, so its reads do not start reporting
    // InputLost.
    if (!m_acquired) return;
    m_acquired = false;
    m_lost = true;
    m_buffer.clear();
}

}  // namespace platform::input
