#pragma once

#include <functional>
#include <string>

class GameState;
struct RaceResults;

// The menu screens that the game states open, reached through hooks that the menus install at
// start-up, so that a game state does not depend on the screens' code. An unset hook does nothing.
namespace ScreenHooks {

// Pops every window and shows the menus that a free-mode race was started from, the level
// chosen again, with the results on top.
extern std::function<void(const std::string& levelName, const RaceResults& results)> returnToFreeMode;
// Pops every window and shows the menus that a career race was started from, the career screen
// read again from the career files, with the results on top.
extern std::function<void(const RaceResults& results)> returnToCareer;
// Opens the pause menu over the running game (Escape in the HUD); the owner is the game state.
extern std::function<void(GameState* owner)> openPauseMenu;

}  // namespace ScreenHooks
