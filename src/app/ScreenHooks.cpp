/*
 * Defines the hooks, empty until assigned; calling an empty std::function throws
 * std::bad_function_call.
 */
#include "app/ScreenHooks.h"

namespace ScreenHooks {

std::function<void(const std::string&, const RaceResults&)> returnToFreeMode;
std::function<void(const RaceResults&)> returnToCareer;
std::function<void(GameState*)> openPauseMenu;

}  // namespace ScreenHooks
