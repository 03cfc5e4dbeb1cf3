#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "platform/GlDriver.h"
#include "platform/SdlBridge.h"

namespace platform {

class Window {
public:
    SDL_Window* sdl = nullptr;
    WindowProc proc = nullptr;
    std::string className;
    uint32_t style = 0;
    bool alive = true;
};

namespace {

struct State {
    std::map<std::string, WindowProc> classes;
    // Every window ever created this session. A destroyed window stays here, hidden and marked
    // dead, until the video system goes down: the renderer may still present into it during the
    // pass that closed it.
    std::vector<std::unique_ptr<Window>> windows;
    std::deque<Message> posted;
    // Messages made from the system's events, waiting for the loop to fetch them one by one.
    std::deque<Message> system;
    InputEventHook inputHook;
    int cursorCount = 0;
    bool videoUp = false;
};

State& S()
{
    static State state;
    return state;
}

constexpr int kVideoStartAttempts = 5;

bool BringUpVideo()
{
    if (S().videoUp) return true;
    // The game reads the keyboard itself; no text-input events or screensaver games are wanted.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Only drivers that put a window in front of a player: SDL's offscreen fallback would let the
    // game "start" with no display at all.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
    // Started again after a shut-down, video is refused now and then on a display that is there
    // ("x11 not available", about one start in ten on Xvfb); a second try a moment later gets
    // through. A display that is really missing fails every try, quickly.
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) break;
        if (attempt == kVideoStartAttempts) {
            std::fprintf(stderr, "SDL video could not start: %s\n", SDL_GetError());
            return false;
        }
        SDL_Delay(Uint32(10 * attempt));
    }
    SDL_StopTextInput();
    S().videoUp = true;
    return true;
}

void ShutDownVideoIfIdle()
{
    State& s = S();
    if (!s.videoUp || !s.classes.empty()) return;
    for (const auto& w : s.windows)
        if (w->alive) return;
    for (const auto& w : s.windows) SDL_DestroyWindow(w->sdl);
    s.windows.clear();
    s.system.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.videoUp = false;
}

Window* WindowFromId(Uint32 id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    for (const auto& w : S().windows)
        if (w->alive && w->sdl == sdl) return w.get();
    return nullptr;
}

Window* AnyWindow()
{
    for (const auto& w : S().windows)
        if (w->alive) return w.get();
    return nullptr;
}

Uint32 SdlFlagsForStyle(uint32_t style)
{
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!(style & kStyleVisible)) flags |= SDL_WINDOW_HIDDEN;
    if (style & kStylePopup) flags |= SDL_WINDOW_BORDERLESS;
    return flags;
}

// Turns one SDL event into a window message. Input events go to the input layer as well.
bool Translate(const SDL_Event& e, Message& out)
{
    State& s = S();
    switch (e.type) {
    case SDL_QUIT:
        // A signal or the session asking to end: treat as the user closing the window.
        out = Message{AnyWindow(), Msg::Close, 0, 0};
        return out.window != nullptr;
    case SDL_WINDOWEVENT: {
        Window* w = WindowFromId(e.window.windowID);
        if (!w) return false;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            out = Message{w, Msg::Close, 0, 0};
            return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            if (s.inputHook) s.inputHook(e);
            out = Message{w, Msg::ActivateApp, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1u : 0u, 0};
            return true;
        }
        return false;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (s.inputHook) s.inputHook(e);
        if (e.key.repeat) return false;
        Window* w = WindowFromId(e.key.windowID);
        if (!w) w = AnyWindow();
        if (!w) return false;
        const bool down = e.type == SDL_KEYDOWN;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        uint32_t key = 0;
        const SDL_Keycode sym = e.key.keysym.sym;
        if (sym >= SDLK_F1 && sym <= SDLK_F12) key = 0x70 + uint32_t(sym - SDLK_F1);
        else if (sym == SDLK_LALT || sym == SDLK_RALT) key = kKeyMenu;
        else if (sym >= 'a' && sym <= 'z') key = uint32_t(sym - 'a' + 'A');
        else if (sym >= 0 && sym < 0x80) key = uint32_t(sym);
        const bool system = alt || key == kKeyF10;
        Msg type = down ? (system ? Msg::SysKeyDown : Msg::KeyDown) : (system ? Msg::SysKeyUp : Msg::KeyUp);
        out = Message{w, type, key, alt ? kAltContextBit : 0};
        return true;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT:
    case SDL_KEYMAPCHANGED:
        if (s.inputHook) s.inputHook(e);
        return false;
    default:
        return false;
    }
}

}  // namespace

SDL_Window* SdlWindowOf(const Window* window)
{
    for (const auto& w : S().windows)
        if (w.get() == window) return w->sdl;
    return nullptr;
}

void SetInputEventHook(InputEventHook hook)
{
    S().inputHook = std::move(hook);
}

bool RegisterWindowClass(const char* className, WindowProc proc)
{
    if (!className || !proc) return false;
    State& s = S();
    if (s.classes.count(className)) return false;
    if (!BringUpVideo()) return false;
    s.classes[className] = proc;
    return true;
}

bool UnregisterWindowClass(const char* className)
{
    if (!className) return false;
    const bool removed = S().classes.erase(className) > 0;
    ShutDownVideoIfIdle();
    return removed;
}

Window* CreateWindow(const char* className, const char* title, uint32_t style, int x, int y,
                     int width, int height)
{
    State& s = S();
    auto it = className ? s.classes.find(className) : s.classes.end();
    if (it == s.classes.end()) return nullptr;
    if (width == kDefaultPosition || height == kDefaultPosition) {
        width = 640;
        height = 480;
    }
    if (x == kDefaultPosition) x = SDL_WINDOWPOS_UNDEFINED;
    if (y == kDefaultPosition) y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, SdlFlagsForStyle(style));
    if (!sdl) {
        std::fprintf(stderr, "SDL could not create the window: %s\n", SDL_GetError());
        return nullptr;
    }
    // A GL window has SDL load the GL driver to ask what it offers.
    KeepGlDriverLoaded();
    auto window = std::make_unique<Window>();
    window->sdl = sdl;
    window->proc = it->second;
    window->className = className;
    window->style = style;
    Window* raw = window.get();
    s.windows.push_back(std::move(window));
    return raw;
}

void DestroyWindow(Window* window)
{
    State& s = S();
    if (!IsWindow(window)) return;
    // Like the desktop original, the procedure hears of the destruction while the window still exists.
    if (window->proc) window->proc(window, Msg::Destroy, 0, 0);
    window->alive = false;
    for (std::deque<Message>* queue : {&s.posted, &s.system}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->window == window) it = queue->erase(it);
            else ++it;
        }
    }
    SDL_SetWindowGrab(window->sdl, SDL_FALSE);
    SDL_HideWindow(window->sdl);
    ShutDownVideoIfIdle();
}

bool IsWindow(const Window* window)
{
    if (!window) return false;
    for (const auto& w : S().windows)
        if (w.get() == window) return w->alive;
    return false;
}

void AdjustWindowRect(uint32_t, int&, int&)
{
    // The window manager draws the frame outside the client area.
}

void MoveWindow(Window* window, int x, int y, int width, int height)
{
    if (!IsWindow(window)) return;
    SDL_SetWindowSize(window->sdl, width, height);
    SDL_SetWindowPosition(window->sdl, x, y);
}

void SetWindowStyle(Window* window, uint32_t style)
{
    if (!IsWindow(window)) return;
    window->style = style;
    SDL_SetWindowBordered(window->sdl, (style & kStylePopup) ? SDL_FALSE : SDL_TRUE);
    if (style & kStyleVisible) SDL_ShowWindow(window->sdl);
}

uint32_t GetWindowStyle(const Window* window)
{
    return IsWindow(window) ? window->style : 0;
}

void ShowWindow(Window* window, bool show)
{
    if (!IsWindow(window)) return;
    if (show) {
        SDL_ShowWindow(window->sdl);
        window->style |= kStyleVisible;
    } else {
        SDL_HideWindow(window->sdl);
        window->style &= ~kStyleVisible;
    }
}

void GetClientSize(const Window* window, int& width, int& height)
{
    width = height = 0;
    if (IsWindow(window)) SDL_GetWindowSize(window->sdl, &width, &height);
}

std::string GetWindowTitle(const Window* window)
{
    return IsWindow(window) ? std::string(SDL_GetWindowTitle(window->sdl)) : std::string();
}

void PumpSystemEvents()
{
    State& s = S();
    if (!s.videoUp) return;
    // One pump, then everything it gathered: events arriving meanwhile wait for the next call,
    // so a flood of them cannot hold the loop here.
    SDL_PumpEvents();
    int left = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event events[64];
    while (left > 0) {
        const int got = SDL_PeepEvents(events, std::min(left, 64), SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (got <= 0) break;
        left -= got;
        for (int i = 0; i < got; ++i) {
            Message msg;
            if (Translate(events[i], msg)) s.system.push_back(msg);
        }
    }
}

bool PeekMessage(Message& out)
{
    State& s = S();
    // Every pending event reaches the input layer now, whatever the message handed out.
    PumpSystemEvents();
    std::deque<Message>& queue = !s.posted.empty() ? s.posted : s.system;
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

intptr_t DispatchMessage(const Message& msg)
{
    if (!IsWindow(msg.window) || !msg.window->proc) return 0;
    return msg.window->proc(msg.window, msg.type, msg.wParam, msg.lParam);
}

void PostMessage(Window* window, Msg msg, uintptr_t wParam, intptr_t lParam)
{
    S().posted.push_back(Message{window, msg, wParam, lParam});
}

void PostQuitMessage(int exitCode)
{
    S().posted.push_back(Message{nullptr, Msg::Quit, uintptr_t(uint32_t(exitCode)), 0});
}

intptr_t DefWindowProc(Window* window, Msg msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case Msg::SysKeyDown:
        if (wParam == kKeyF4 && (lParam & kAltContextBit)) PostMessage(window, Msg::Close);
        return 0;
    case Msg::Close:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

int ShowCursor(bool show)
{
    State& s = S();
    s.cursorCount += show ? 1 : -1;
    if (s.videoUp) SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s.cursorCount;
}

void ClipCursor(Window* window, bool confine)
{
    if (!IsWindow(window)) return;
    SDL_SetWindowMouseRect(window->sdl, nullptr);
    SDL_SetWindowGrab(window->sdl, confine ? SDL_TRUE : SDL_FALSE);
}

void GetCursorPos(const Window* window, int& x, int& y)
{
    x = y = 0;
    if (!IsWindow(window)) return;
    // Over the window, its own motion events tell where the pointer is. The global state is
    // refreshed only by raw device motion, which pointers driven through XTEST (remote desktops,
    // input tools) never make, so over the window it can stand still while the pointer moves.
    if (SDL_GetMouseFocus() == window->sdl) {
        SDL_GetMouseState(&x, &y);
        return;
    }
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
}

void SetCursorPos(Window* window, int x, int y)
{
    if (!IsWindow(window)) return;
    SDL_WarpMouseInWindow(window->sdl, x, y);
}

void MessageBox(const char* title, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    // Without a display (or without video) the standard error line above is all the player gets.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "", nullptr);
}

}  // namespace platform
