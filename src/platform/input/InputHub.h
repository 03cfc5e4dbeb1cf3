#pragma once

#include <cstdint>
#include <vector>

#include "platform/input/DeviceData.h"

union SDL_Event;

// Internal to the input layer: the one place that events reach, from the window's pump or from a
// script, and that the keyboard and mouse devices read. It keeps the held keys and buttons and
// hands each transition to every acquired device's buffer.
namespace platform::input {

class Keyboard;
class Mouse;

class InputHub {
public:
    static InputHub& Get();

    void Register(Keyboard* keyboard);
    void Unregister(Keyboard* keyboard);
    void Register(Mouse* mouse);
    void Unregister(Mouse* mouse);

    // Takes every event the window system holds, so that an immediate read sees all of them; a
    // script supplies its events itself.
    void PumpWindowEvents();

    // The events, whatever their source.
    void OnSdlEvent(const SDL_Event& event);
    void OnKey(std::uint8_t scanCode, bool pressed);
    void OnMouseMove(std::int32_t dx, std::int32_t dy);
    void OnButton(std::uint8_t button, bool pressed);
    void OnWheel(std::int32_t amount);
    void OnFocusLost();

    // 0x80 while held.
    const std::uint8_t* Keys() const { return m_keys; }
    const std::uint8_t* Buttons() const { return m_buttons; }

    bool CapsLockOn() const;

    // Scripted mode: the window's events are ignored and the script supplies everything,
    // cursor and caps lock included. Leaving it drops every held key and button.
    void SetScripted(bool scripted);
    bool Scripted() const { return m_scripted; }
    void SetScriptedCapsLock(bool on) { m_scriptedCapsLock = on; }

private:
    InputHub() = default;
    void UpdateHook();
    void ClearHeld();

    std::vector<Keyboard*> m_keyboards;
    std::vector<Mouse*> m_mice;
    std::uint8_t m_keys[256] = {};
    std::uint8_t m_buttons[4] = {};
    bool m_scripted = false;
    bool m_scriptedCapsLock = false;
    bool m_hooked = false;
};

}  // namespace platform::input
