/*
 * Drives the hub in place of the window system for as long as an instance lives. Input calls go
 * through the hub's normal handlers, so devices receive them just as they receive real events. The
 * cursor position and the failure switches are static, and the rest of the input layer reads them
 * while scripted mode is on.
 */
#include "platform/input/ScriptedInput.h"

#include <SDL2/SDL.h>

#include "platform/input/InputHub.h"

namespace platform::input {

ScriptedInput::ScriptedInput()
{
    // Static values outlive an instance, so they are reset here to keep an earlier script from
    // affecting this one.
    s_failSystem = s_failKeyboard = s_failMouse = false;
    s_cursorX = s_cursorY = 0;
    InputHub::Get().SetScripted(true);
}

ScriptedInput::~ScriptedInput()
{
    s_failSystem = s_failKeyboard = s_failMouse = false;
    InputHub::Get().SetScripted(false);
}

void ScriptedInput::KeyDown(std::uint8_t scanCode) { InputHub::Get().OnKey(scanCode, true); }
void ScriptedInput::KeyUp(std::uint8_t scanCode) { InputHub::Get().OnKey(scanCode, false); }

void ScriptedInput::SdlKey(int sdlScancode, bool pressed, bool repeat)
{
    // Zeroing the event leaves the unset fields defined. Going through OnSdlEvent rather than
    // OnKey exercises the scan-code translation and the auto-repeat filter; a repeat is therefore
    // dropped.
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    InputHub::Get().OnSdlEvent(e);
}

void ScriptedInput::MouseMove(int dx, int dy) { InputHub::Get().OnMouseMove(dx, dy); }
void ScriptedInput::ButtonDown(std::uint8_t button) { InputHub::Get().OnButton(button, true); }
void ScriptedInput::ButtonUp(std::uint8_t button) { InputHub::Get().OnButton(button, false); }
// Two notches are delivered as 240, while WheelRaw passes its amount unscaled and can express part
// of a notch.
void ScriptedInput::WheelNotches(int notches) { InputHub::Get().OnWheel(notches * kWheelNotch); }
void ScriptedInput::WheelRaw(int amount) { InputHub::Get().OnWheel(amount); }
void ScriptedInput::SetCapsLock(bool on) { InputHub::Get().SetScriptedCapsLock(on); }
void ScriptedInput::LoseFocus() { InputHub::Get().OnFocusLost(); }

void ScriptedInput::SetCursor(int x, int y)
{
    s_cursorX = x;
    s_cursorY = y;
}

void ScriptedInput::CursorPosition(int& x, int& y)
{
    x = s_cursorX;
    y = s_cursorY;
}

void ScriptedInput::SetCursorPosition(int x, int y)
{
    // Moves the same stored point as SetCursor, so a cursor move requested by the game is what the
    // next position query returns. No mouse movement is delivered.
    s_cursorX = x;
    s_cursorY = y;
}

}  // namespace platform::input
