#pragma once

#include <cstdint>

// Keys are numbered by the PC keyboard's scan codes 0 to 255; the mouse buttons and the wheel
// follow them so that one binding table serves both.
using KeyCode = std::uint16_t;

constexpr KeyCode kKeyLeftButton = 256;
constexpr KeyCode kKeyRightButton = 257;
constexpr KeyCode kKeyMiddleButton = 258;
constexpr KeyCode kKeyWheelUp = 259;
constexpr KeyCode kKeyWheelDown = 260;
constexpr KeyCode kKeyCodeCount = 261;

// The scan codes that game code reads directly.
constexpr KeyCode kKeyEscape = 1;
constexpr KeyCode kKeyEnter = 28;
constexpr KeyCode kKeyLeftControl = 29;
constexpr KeyCode kKeyLeftShift = 42;
constexpr KeyCode kKeyRightShift = 54;
constexpr KeyCode kKeySpace = 57;
constexpr KeyCode kKeyRightControl = 157;
constexpr KeyCode kKeyUp = 200;
constexpr KeyCode kKeyLeft = 203;
constexpr KeyCode kKeyRight = 205;
constexpr KeyCode kKeyDown = 208;

// The game actions. 0 to 6 are held while their key is; 7 to 12 are also queued once per press.
using InputAction = std::uint8_t;

enum : InputAction {
    ActionAccelerate = 0,
    ActionReverse = 1,
    ActionTurnLeft = 2,
    ActionTurnRight = 3,
    ActionBrake = 4,
    ActionFirePrimary = 5,
    ActionUseItem = 6,
    ActionNextWeapon = 7,
    ActionPreviousWeapon = 8,
    ActionChat = 9,
    ActionCameraMode = 10,
    ActionCameraZoomIn = 11,
    ActionCameraZoomOut = 12,
};

constexpr int kActionCount = 13;
constexpr InputAction kLastHeldAction = ActionUseItem;

// The names the controls options show; "???" for a number that is no action.
inline const char* ActionName(InputAction action)
{
    static constexpr const char* kNames[kActionCount] = {
        "Accelerate", "Reverse", "Turn Left", "Turn Right", "Brake", "Fire Primary", "Use Item",
        "Next Weapon", "Previous Weapon", "Chat", "Camera Mode", "Camera Zoom In", "Camera Zoom Out",
    };
    return action < kActionCount ? kNames[action] : "???";
}

// A raw key transition for text entry.
struct KeyEvent {
    std::uint8_t scanCode = 0;
    std::uint8_t flags = 0;
};

constexpr std::uint8_t kKeyFlagCapsLock = 0x01;
constexpr std::uint8_t kKeyFlagShift = 0x02;
constexpr std::uint8_t kKeyFlagPressed = 0x80;

static_assert(sizeof(KeyEvent) == 2);
