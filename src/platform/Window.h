#pragma once

#include <cstdint>
#include <string>

// The game's one window and its message loop, over SDL2. The game keeps the shape of a classic
// desktop message loop: a window class with a window procedure, at most one message fetched per
// pass, posted quit/close/destroy messages and a default handler. Keyboard and mouse events go
// straight to the input layer as they are pumped, all of them at every pump, so the input never
// waits for the one-message-a-pass rhythm; keys are also queued as messages for the procedure.
namespace platform {

class Window;

enum class Msg : uint32_t {
    Null = 0,
    Destroy,      // the window is being destroyed
    Close,        // the user asked to close the window (close button, Alt+F4 via the default handler)
    Quit,         // ends the message loop; wParam holds the exit code
    KeyDown,      // wParam: key code (see below)
    KeyUp,
    SysKeyDown,   // a key pressed with Alt held, or F10; lParam bit 29 set while Alt is held
    SysKeyUp,
    ActivateApp,  // wParam 1 when the window gains the keyboard focus, 0 when it loses it
};

// Key codes carried by the KeyDown/SysKeyDown messages (virtual-key style numbers).
constexpr uint32_t kKeyF4 = 0x73;
constexpr uint32_t kKeyF10 = 0x79;
constexpr uint32_t kKeyMenu = 0x12;  // Alt itself
constexpr intptr_t kAltContextBit = intptr_t(1) << 29;

struct Message {
    Window* window = nullptr;  // null for thread messages (Quit)
    Msg type = Msg::Null;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

using WindowProc = intptr_t (*)(Window* window, Msg msg, uintptr_t wParam, intptr_t lParam);

// Window styles.
constexpr uint32_t kStylePopup = 0x80000000u;
constexpr uint32_t kStyleVisible = 0x10000000u;
constexpr uint32_t kStyleCaption = 0x00C00000u;
constexpr uint32_t kStyleSysMenu = 0x00080000u;
constexpr uint32_t kStyleMinimizeBox = 0x00020000u;

constexpr int kDefaultPosition = INT32_MIN;

// Registers a window class; the first registration brings up the video system, which fails when
// there is no display. Returns false on failure (a second class of the same name fails too).
bool RegisterWindowClass(const char* className, WindowProc proc);
bool UnregisterWindowClass(const char* className);

// Creates a window of a registered class. Width or height of kDefaultPosition picks a default size.
// Sends no creation messages. Returns null on failure.
Window* CreateWindow(const char* className, const char* title, uint32_t style, int x, int y,
                     int width, int height);

// Destroys the window: its procedure receives Destroy before it goes, and IsWindow is false after.
// Its surface stays valid (hidden) until the last window class is unregistered, so a frame that is
// still being drawn when the window closes can present harmlessly.
void DestroyWindow(Window* window);
bool IsWindow(const Window* window);

// Outer size for a client area of the given size under a style. SDL decorates windows through the
// window manager, so the client size is the window size here.
void AdjustWindowRect(uint32_t style, int& width, int& height);

// Moves the window and sets its size (outer size as computed by AdjustWindowRect).
void MoveWindow(Window* window, int x, int y, int width, int height);
void SetWindowStyle(Window* window, uint32_t style);
uint32_t GetWindowStyle(const Window* window);
void ShowWindow(Window* window, bool show);
void GetClientSize(const Window* window, int& width, int& height);
std::string GetWindowTitle(const Window* window);

// Pumps the system's events (see PumpSystemEvents), then fetches at most one message (posted
// messages first, then those made from the system's events) and removes it. Never blocks.
bool PeekMessage(Message& out);
// Takes every event the system holds: keyboard, mouse and focus events reach the input layer
// at once, and those that make window messages are queued for PeekMessage. Never blocks.
void PumpSystemEvents();
intptr_t DispatchMessage(const Message& msg);
void PostMessage(Window* window, Msg msg, uintptr_t wParam = 0, intptr_t lParam = 0);
void PostQuitMessage(int exitCode);

// The default handling: Alt+F4 (SysKeyDown F4 with the Alt bit) posts Close; Close destroys the
// window. Everything else is ignored and answered with 0.
intptr_t DefWindowProc(Window* window, Msg msg, uintptr_t wParam, intptr_t lParam);

// The cursor display counter: visible while >= 0, starting at 0. Returns the new count.
int ShowCursor(bool show);

// Confines the cursor to the window's client area (true) or frees it (false).
void ClipCursor(Window* window, bool confine);

// Cursor position in client coordinates of the window.
void GetCursorPos(const Window* window, int& x, int& y);
// Moves the cursor to that point of the window's client area.
void SetCursorPos(Window* window, int x, int y);

// Shows a modal message box with an OK button. Also prints "title: text" to standard error, so
// the message reaches the player where no box can be shown (no display).
void MessageBox(const char* title, const char* text);

}  // namespace platform
