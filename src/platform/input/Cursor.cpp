#include "platform/input/Cursor.h"

#include <SDL2/SDL.h>

#include "platform/SdlBridge.h"
#include "platform/Window.h"
#include "platform/input/InputHub.h"
#include "platform/input/ScriptedInput.h"

namespace platform::input {

namespace {
bool g_confined = false;
}

void GetCursorPosition(const Window* window, int& x, int& y)
{
    if (InputHub::Get().Scripted()) {
        ScriptedInput::CursorPosition(x, y);
        return;
    }
    platform::GetCursorPos(window, x, y);
}

void ConfineCursor(Window* window, bool confine)
{
    if (InputHub::Get().Scripted()) {
        g_confined = confine;
        return;
    }
    if (!IsWindow(window)) return;
    platform::ClipCursor(window, confine);
    // The game confines the cursor exactly while it hides it and steers with the mouse. Relative
    // mode reports the device's own movement, which does not stop where a confined cursor meets
    // the edge of the window; in the menus the cursor moves freely and relative mode is off.
    SDL_SetRelativeMouseMode(confine ? SDL_TRUE : SDL_FALSE);
    g_confined = confine;
}

bool CursorConfined()
{
    return g_confined;
}

void SetCursorScreenPosition(int x, int y)
{
    if (InputHub::Get().Scripted()) {
        ScriptedInput::SetCursorPosition(x, y);
        return;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

void SetCursorClientPosition(const Window* window, int x, int y)
{
    if (InputHub::Get().Scripted()) {
        ScriptedInput::SetCursorPosition(x, y);
        return;
    }
    if (SDL_Window* sdl = SdlWindowOf(window); sdl && IsWindow(window)) SDL_WarpMouseInWindow(sdl, x, y);
}

}  // namespace platform::input
