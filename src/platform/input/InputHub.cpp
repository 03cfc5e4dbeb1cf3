/*
 * Translates SDL events into the game's own key, button, wheel and movement reports and fans each
 * one out to the registered devices. A script calls the same handlers directly, so both sources
 * share one path from there on. Key and button handlers update the shared held state before they
 * deliver, and immediate reads copy that state while buffered reads use what each device stored.
 * The hub keeps plain pointers and owns no device, so a device has to unregister before it dies.
 */
#include "platform/input/InputHub.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/SdlBridge.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/ScanCodes.h"

namespace platform::input {

namespace {

// SDL numbers the buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons; the game's
// order is left, right, middle, fourth. The fifth has no place.
int ButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

}  // namespace

InputHub& InputHub::Get()
{
    static InputHub hub;
    return hub;
}

void InputHub::Register(Keyboard* keyboard)
{
    m_keyboards.push_back(keyboard);
    UpdateHook();
}

void InputHub::Unregister(Keyboard* keyboard)
{
    // Removing a pointer that is not in the list changes nothing, and the remaining devices keep
    // their delivery order.
    m_keyboards.erase(std::remove(m_keyboards.begin(), m_keyboards.end(), keyboard), m_keyboards.end());
    UpdateHook();
}

void InputHub::Register(Mouse* mouse)
{
    m_mice.push_back(mouse);
    UpdateHook();
}

void InputHub::Unregister(Mouse* mouse)
{
    m_mice.erase(std::remove(m_mice.begin(), m_mice.end(), mouse), m_mice.end());
    UpdateHook();
}

// The window's pump reaches the hub only while some device listens.
void InputHub::UpdateHook()
{
    // Only the change between no devices and some devices touches the hook. With a keyboard and a
    // mouse registered, removing the keyboard leaves want true and returns early; removing the
    // mouse as well takes the hook out.
    const bool want = !m_keyboards.empty() || !m_mice.empty();
    if (want == m_hooked) return;
    m_hooked = want;
    if (want) {
        SetInputEventHook([](const SDL_Event& event) {
            // The mode is tested for each event, so switching to a script and back needs no change
            // to the hook.
            InputHub& hub = InputHub::Get();
            if (!hub.m_scripted) hub.OnSdlEvent(event);
        });
    } else {
        SetInputEventHook(nullptr);
        // Without the hook no release can arrive, so a key held now would still look held to the
        // next device that registers.
        ClearHeld();
    }
}

void InputHub::PumpWindowEvents()
{
    if (!m_scripted) PumpSystemEvents();
}

void InputHub::OnSdlEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A key held down is one press: the system's auto-repeat is not input.
        if (e.key.repeat) return;
        // Zero means the key has no number in the game's table; passing it on would mark entry 0
        // of the held keys.
        const std::uint8_t code = GameScanCodeFromSdl(e.key.keysym.scancode);
        if (code != 0) OnKey(code, e.type == SDL_KEYDOWN);
        return;
    }
    case SDL_MOUSEMOTION:
        OnMouseMove(e.motion.xrel, e.motion.yrel);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int index = ButtonIndex(e.button.button);
        if (index >= 0) OnButton(static_cast<std::uint8_t>(index), e.type == SDL_MOUSEBUTTONDOWN);
        return;
    }
    case SDL_MOUSEWHEEL: {
        Sint32 y = e.wheel.y;
        // A flipped wheel reports the opposite sign, so it is negated to keep one direction
        // convention: a flipped -2 becomes 2 and is delivered as 240.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y != 0) OnWheel(y * kWheelNotch);
        return;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) OnFocusLost();
        return;
    default:
        return;
    }
}

void InputHub::OnKey(std::uint8_t scanCode, bool pressed)
{
    // The table has 256 entries, so no 8-bit code can fall outside it.
    m_keys[scanCode] = pressed ? 0x80 : 0;
    for (Keyboard* keyboard : m_keyboards) keyboard->Deliver(KeyData{scanCode, pressed});
}

void InputHub::OnMouseMove(std::int32_t dx, std::int32_t dy)
{
    for (Mouse* mouse : m_mice) mouse->DeliverMove(dx, dy);
}

void InputHub::OnButton(std::uint8_t button, bool pressed)
{
    // A script can pass any byte here, and 4 or more would write past the four held buttons.
    if (button >= 4) return;
    m_buttons[button] = pressed ? 0x80 : 0;
    MouseData data;
    data.kind = MouseData::Kind::Button;
    data.button = button;
    data.pressed = pressed;
    for (Mouse* mouse : m_mice) mouse->Deliver(data);
}

void InputHub::OnWheel(std::int32_t amount)
{
    if (amount == 0) return;
    MouseData data;
    data.kind = MouseData::Kind::Wheel;
    data.wheel = amount;
    for (Mouse* mouse : m_mice) mouse->Deliver(data);
}

// Keys released while another window has the focus are never reported, so what was held is
// dropped here and the devices must be acquired again.
void InputHub::OnFocusLost()
{
    ClearHeld();
    // Devices get no release transitions for the dropped keys; they learn of the loss from the
    // result of their next read.
    for (Keyboard* keyboard : m_keyboards) keyboard->LoseInput();
    for (Mouse* mouse : m_mice) mouse->LoseInput();
}

void InputHub::ClearHeld()
{
    std::memset(m_keys, 0, sizeof m_keys);
    std::memset(m_buttons, 0, sizeof m_buttons);
}

bool InputHub::CapsLockOn() const
{
    if (m_scripted) return m_scriptedCapsLock;
    return (SDL_GetModState() & KMOD_CAPS) != 0;
}

void InputHub::SetScripted(bool scripted)
{
    // Setting the current mode again must not drop what is held. A real change clears in both
    // directions, so keys from one source never linger under the other, but devices stay acquired
    // and keep their buffers.
    if (m_scripted == scripted) return;
    m_scripted = scripted;
    m_scriptedCapsLock = false;
    ClearHeld();
}

}  // namespace platform::input
