#pragma once

namespace platform {
class Window;
}

// The system cursor as the input layer sees it: its position in the window's client
// coordinates, confinement to the client area, and moving it. Under a script these are
// recorded instead of reaching the system.
namespace platform::input {

void GetCursorPosition(const Window* window, int& x, int& y);

// Confines the cursor to the window's client area (true) or frees it (false). While confined,
// mouse movement is the device's own, unbounded by the window's edges. Nothing happens without a
// window.
void ConfineCursor(Window* window, bool confine);
bool CursorConfined();

// Moves the cursor to a point of the screen, or of the window's client area.
void SetCursorScreenPosition(int x, int y);
void SetCursorClientPosition(const Window* window, int x, int y);

}  // namespace platform::input
