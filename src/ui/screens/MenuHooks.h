#pragma once

#include <string>

class GameState;
struct RaceResults;

namespace gui {

// Installs the screens' side of ScreenHooks (the return to free mode with the results, the
// pause menu) and the game starts of the modes that are there; once, at start-up.
void InstallMenuHooks();

// The menus a free-mode race returns to: every window goes (deferred), then the main menu, the
// single-player screen, the free-mode screen with the level chosen again and the results on top,
// each covering.
void ReturnToFreeMode(const std::string& levelName, const RaceResults& results);
// The career screen (read again) under the results, over the single-player menus.
void ReturnToCareer(const RaceResults& results);

// The pause menu over the running game, not covering it.
void OpenPauseMenu(GameState* owner);

}  // namespace gui
