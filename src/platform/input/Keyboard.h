#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/input/DeviceData.h"

// The system keyboard as the game reads it: an immediate state of 256 keys and a buffer of key
// transitions in order. Auto-repeat never reaches it: a key held down is one press. The device
// belongs to the window's focus: when the window loses it, the state and the buffer are dropped
// and reads fail with InputLost until the device is acquired again.
namespace platform::input {

class Keyboard {
public:
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The number of transitions kept between reads; 0 (the start) keeps none. Further ones are
    // lost until the buffer is read.
    void SetBufferSize(std::size_t size);

    DeviceResult Acquire();
    void Unacquire();

    // 256 bytes, 0x80 while the key is held, after every event the window had pending.
    DeviceResult GetState(std::uint8_t (&keys)[256]) const;

    // Takes up to max transitions, oldest first.
    DeviceResult GetBufferedData(KeyData* out, std::size_t max, std::size_t& count);

    // Drops the buffered transitions.
    void Flush() { m_buffer.clear(); }

    // Whether caps lock is toggled on, from the system's keyboard state.
    bool CapsLockOn() const;

    // Called by the input hub.
    void Deliver(const KeyData& data);
    void LoseInput();

private:
    friend class InputSystem;
    Keyboard();

    std::deque<KeyData> m_buffer;
    std::size_t m_bufferSize = 0;
    bool m_acquired = false;
    bool m_lost = false;
};

}  // namespace platform::input
