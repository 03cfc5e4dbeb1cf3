#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "app/Singleton.h"
#include "input/InputTypes.h"

namespace platform::input {
class InputSystem;
class Keyboard;
class Mouse;
}  // namespace platform::input

// Reads the keyboard and mouse twice a frame (the immediate state, then the buffered
// transitions) and turns keys and buttons into the 13 game actions through the key bindings.
// Text entry gets the raw key events with the shift and caps-lock state. The bindings and the
// mouse settings live in "data/config/binds.txt": loaded at construction, saved at destruction.
class InputManager : public Singleton<InputManager> {
public:
    InputManager();
    ~InputManager();

    bool Init();

    // The immediate state of keys, buttons and mouse movement, and the held actions.
    void Poll();
    // This frame's key events and one-shot actions; what was not taken last frame is dropped.
    void ReadBuffered();
    void FlushKeyboard();

    std::deque<KeyEvent>& GetKeyEvents() { return m_keyEvents; }
    std::deque<InputAction>& GetActionQueue() { return m_actionQueue; }
    std::uint8_t* GetActionStates() { return m_actionStates; }
    std::uint8_t IsActionHeld(InputAction action) const
    {
        return action < kActionCount ? m_actionStates[action] : 0;
    }

    // Keys 0 to 255: 1 while held. 256 to 258: the buttons (0x80 while held); 259 and 260: 1 when
    // the wheel moved up, respectively down, in the last poll.
    const std::uint8_t* GetKeyStates() const { return m_keyStates; }
    std::uint8_t KeyState(KeyCode key) const { return key < kKeyCodeCount ? m_keyStates[key] : 0; }
    const std::uint8_t* GetMouseButtons() const { return m_mouseButtons; }
    int GetCursorX() const { return m_cursorX; }
    int GetCursorY() const { return m_cursorY; }
    float GetMouseMoveX() const { return m_mouseMoveX; }
    float GetMouseMoveY() const { return m_mouseMoveY; }
    void SetMouseMove(float x, float y)
    {
        m_mouseMoveX = x;
        m_mouseMoveY = y;
    }

    void LoadBinds();
    // The bindings file's text from an open file (LoadBinds without the opening).
    void ReadBinds(std::FILE* file);
    void SaveBinds() const;
    void SetDefaultBinds();
    void ClearBinds() { m_bindings.clear(); }
    // Rebinds the key; other keys of the same action keep it. A key above 260 or an action
    // above 12 is refused.
    void SetBind(KeyCode key, InputAction action);
    const std::map<KeyCode, InputAction>& GetBinds() const { return m_bindings; }

    void SetMouseSensitivity(float x, float y);
    void GetMouseSensitivity(float& x, float& y) const
    {
        x = m_sensitivityX;
        y = m_sensitivityY;
    }
    int GetMouseSteering() const { return m_mouseSteering; }
    void SetMouseSteering(int steering) { m_mouseSteering = steering; }

    void ConfineCursor(bool confine);

    // The character of a key under the given flags (shift, caps lock); 255 for a key without one.
    unsigned char CharFromKey(std::uint8_t scanCode, std::uint8_t flags) const;
    static const char* KeyName(KeyCode code);

private:
    struct CharRow {
        std::uint8_t scanCode;
        char plain;
        char shifted;
    };

    void BuildCharTable();
    bool InitKeyboard();
    bool InitMouse();
    void PollKeyboard();
    void PollMouse();
    void ReadKeyboardBuffer();
    void ReadMouseBuffer();
    void UpdateActionStates();
    void QueueIfOneShot(KeyCode key);

    std::unique_ptr<platform::input::InputSystem> m_system;
    std::unique_ptr<platform::input::Keyboard> m_keyboard;
    std::unique_ptr<platform::input::Mouse> m_mouse;
    std::vector<CharRow> m_charTable;  // empty until Init
    std::uint8_t m_keyStates[kKeyCodeCount] = {};
    int m_cursorX = 0;
    int m_cursorY = 0;
    float m_mouseMoveX = 0.0f;
    float m_mouseMoveY = 0.0f;
    std::uint8_t m_mouseButtons[5] = {};
    std::deque<KeyEvent> m_keyEvents;
    std::deque<InputAction> m_actionQueue;
    std::uint8_t m_actionStates[kActionCount] = {};
    std::map<KeyCode, InputAction> m_bindings;
    float m_sensitivityX = 1.0f;
    float m_sensitivityY = 1.0f;
    int m_mouseSteering = 1;
};
