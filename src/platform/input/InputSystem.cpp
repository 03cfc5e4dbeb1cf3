/*
 * Starts SDL's event subsystem and makes the devices, which register themselves with the hub as
 * they are constructed. Under a script neither SDL nor a window is needed, and the script decides
 * which creation steps fail. Each failure is reported as a null pointer.
 */
#include "platform/input/InputSystem.h"

#include <SDL2/SDL.h>

#include "platform/Window.h"
#include "platform/input/InputHub.h"
#include "platform/input/ScriptedInput.h"

namespace platform::input {

std::unique_ptr<InputSystem> InputSystem::Create()
{
    std::unique_ptr<InputSystem> system(new InputSystem());
    if (InputHub::Get().Scripted()) {
        if (ScriptedInput::SystemFails()) return nullptr;
        return system;
    }
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return nullptr;
    // Set only after a successful start, so the destructor's quit call balances exactly one init;
    // SDL counts these per subsystem.
    system->m_sdlEvents = true;
    return system;
}

InputSystem::~InputSystem()
{
    if (m_sdlEvents) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

std::unique_ptr<Keyboard> InputSystem::CreateKeyboard(const Window* window)
{
    if (InputHub::Get().Scripted()) {
        if (ScriptedInput::KeyboardFails()) return nullptr;
    } else if (!IsWindow(window)) {
        return nullptr;
    }
    return std::unique_ptr<Keyboard>(new Keyboard());
}

std::unique_ptr<Mouse> InputSystem::CreateMouse(const Window* window)
{
    if (InputHub::Get().Scripted()) {
        if (ScriptedInput::MouseFails()) return nullptr;
    } else if (!IsWindow(window)) {
        return nullptr;
    }
    return std::unique_ptr<Mouse>(new Mouse());
}

}  // namespace platform::input
