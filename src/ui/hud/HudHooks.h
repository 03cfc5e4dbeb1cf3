#pragma once

// Installs the HUD's side of the hooks the other game states and messages reach it by: the
// match's HUD over its camera, the in-game one-shot actions, and the received chat lines into the
// chat and console windows. Once, at start-up, beside the menus' hooks.
void InstallHudHooks();
