#pragma once

#include <memory>

#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"

namespace platform {
class Window;
}

// The entry to the keyboard and mouse. Creating it brings up the system's event handling;
// devices are made for the game's window, whose pumped events feed them.
namespace platform::input {

class InputSystem {
public:
    // Null when the system's event handling cannot start.
    static std::unique_ptr<InputSystem> Create();
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Null when there is no window to read for (a script needs none).
    std::unique_ptr<Keyboard> CreateKeyboard(const Window* window);
    std::unique_ptr<Mouse> CreateMouse(const Window* window);

private:
    InputSystem() = default;
    bool m_sdlEvents = false;
};

}  // namespace platform::input
