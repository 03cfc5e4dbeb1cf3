#pragma once

#include <functional>
#include <string>

class Camera;
class Vehicle;
struct RaceResults;

// What the deathmatch's game states need of the screens and of the running game's other parts,
// reached through hooks that those parts install, so the states do not depend on their code. An
// unset hook does nothing.
namespace DeathmatchHooks {

// Pushes the in-game HUD (chat and help overlays) over the match, covering, with the state's
// camera; its chat window takes the received chat lines.
extern std::function<void(Camera& camera)> pushHud;
// After a match (or leaving it): every window popped, then the main menu, the network screen and
// the results on top.
extern std::function<void(const RaceResults& results)> returnToNetworkMenus;
// The game went back to the menus on its own (the host is gone, the host's match cannot be
// played here): the menus show the message.
extern std::function<void(const std::string& message)> showMessage;
// The queued one-shot actions of an in-game frame with a local car ("Next Weapon", "Previous
// Weapon", "Chat", "Camera Mode"), as every in-game state handles them.
extern std::function<void(Vehicle& local, Camera& camera)> handleActions;

// A message for the menus once the match has gone: the match's Exit shows it (through
// showMessage) after the menus are back.
void QueueMessage(const std::string& message);

// The match's frame is drawn whole and about to be presented (a picture of it can be taken).
extern std::function<void()> frameDrawn;

}  // namespace DeathmatchHooks
