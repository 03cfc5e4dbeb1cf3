#pragma once

#include <cstdint>

// The small records the keyboard and mouse devices hand to the game.
namespace platform::input {

enum class DeviceResult {
    Ok,
    NotAcquired,  // the device was never acquired, or was released
    InputLost,    // the window lost the focus: the state was dropped, acquire again
    NotBuffered,  // buffered data was asked of a device with no buffer
};

// One buffered key transition, in the game's scan-code numbering.
struct KeyData {
    std::uint8_t scanCode = 0;
    bool pressed = false;
};

// One buffered mouse transition: a button press or release, or a wheel movement.
struct MouseData {
    enum class Kind : std::uint8_t { Button, Wheel };
    Kind kind = Kind::Button;
    std::uint8_t button = 0;  // 0 left, 1 right, 2 middle, 3 fourth
    bool pressed = false;
    std::int32_t wheel = 0;   // 120 per notch, positive away from the player
};

// The mouse's immediate state: movement and wheel since the previous read, and the buttons
// (0x80 while held).
struct MouseSnapshot {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t wheel = 0;
    std::uint8_t buttons[4] = {0, 0, 0, 0};
};

// One notch of the wheel, in the units the buffered and immediate states report.
constexpr std::int32_t kWheelNotch = 120;

}  // namespace platform::input
