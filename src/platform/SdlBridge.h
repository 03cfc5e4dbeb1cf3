#pragma once

// Internal to the platform layer: what the other platform pieces (graphics, input) need of the
// window's SDL side. Game code never includes this.
#include <SDL2/SDL.h>

#include <functional>

#include "platform/Window.h"

namespace platform {

SDL_Window* SdlWindowOf(const Window* window);

// The input layer's hook: receives every keyboard, mouse and focus event as it is pumped.
using InputEventHook = std::function<void(const SDL_Event&)>;
void SetInputEventHook(InputEventHook hook);

}  // namespace platform
