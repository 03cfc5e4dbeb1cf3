#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/input/DeviceData.h"

// The system mouse as the game reads it: relative movement and wheel since the previous read,
// four buttons, and a buffer of button and wheel transitions. Movement is not buffered (nothing
// reads it from there), so it cannot crowd the button presses out of the buffer. Like the
// keyboard, it loses its state when the window loses the focus.
namespace platform::input {

class Mouse {
public:
    ~Mouse();
    Mouse(const Mouse&) = delete;
    Mouse& operator=(const Mouse&) = delete;

    void SetBufferSize(std::size_t size);

    DeviceResult Acquire();
    void Unacquire();

    // Movement and wheel gathered since the previous successful read; buttons as held now. The
    // window's pending events are taken first.
    DeviceResult GetState(MouseSnapshot& state);

    DeviceResult GetBufferedData(MouseData* out, std::size_t max, std::size_t& count);
    void Flush() { m_buffer.clear(); }

    // Called by the input hub.
    void DeliverMove(std::int32_t dx, std::int32_t dy);
    void Deliver(const MouseData& data);
    void LoseInput();

private:
    friend class InputSystem;
    Mouse();

    std::deque<MouseData> m_buffer;
    std::size_t m_bufferSize = 0;
    std::int32_t m_dx = 0;
    std::int32_t m_dy = 0;
    std::int32_t m_wheel = 0;
    bool m_acquired = false;
    bool m_lost = false;
};

}  // namespace platform::input
