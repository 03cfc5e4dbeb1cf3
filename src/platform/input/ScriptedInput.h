#pragma once

#include <cstdint>

// A scripted source of keyboard and mouse input for tests and tools. While one exists, the
// window's events are ignored and every key, button, movement, wheel notch, the caps-lock state
// and the cursor come from its calls instead, in the order they are made. Devices may be told to
// fail at creation to exercise the start-up errors.
namespace platform::input {

class ScriptedInput {
public:
    ScriptedInput();
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // Keys in the game's scan-code numbering.
    void KeyDown(std::uint8_t scanCode);
    void KeyUp(std::uint8_t scanCode);
    void Tap(std::uint8_t scanCode) { KeyDown(scanCode); KeyUp(scanCode); }

    // A key event as the window delivers it, by SDL scan code (repeat marks auto-repeat), to
    // exercise the translation itself.
    void SdlKey(int sdlScancode, bool pressed, bool repeat = false);

    void MouseMove(int dx, int dy);
    // 0 left, 1 right, 2 middle, 3 fourth.
    void ButtonDown(std::uint8_t button);
    void ButtonUp(std::uint8_t button);
    // Whole notches, positive away from the player; the raw amount for odd steps.
    void WheelNotches(int notches);
    void WheelRaw(int amount);

    void SetCapsLock(bool on);
    void SetCursor(int x, int y);
    void LoseFocus();

    // Start-up failures for the next devices made.
    void FailSystem(bool fail) { s_failSystem = fail; }
    void FailKeyboard(bool fail) { s_failKeyboard = fail; }
    void FailMouse(bool fail) { s_failMouse = fail; }

    static bool SystemFails() { return s_failSystem; }
    static bool KeyboardFails() { return s_failKeyboard; }
    static bool MouseFails() { return s_failMouse; }

    // The cursor as the script holds it (moved by the game too).
    static void CursorPosition(int& x, int& y);
    static void SetCursorPosition(int x, int y);

private:
    static inline bool s_failSystem = false;
    static inline bool s_failKeyboard = false;
    static inline bool s_failMouse = false;
    static inline int s_cursorX = 0;
    static inline int s_cursorY = 0;
};

}  // namespace platform::input
