#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameState;
struct CareerRecord;

namespace gui {

class Form;

// The game states and screens that the menus start, each made by one routine set where its mode
// is built (InstallMenuHooks). A routine that is not set leaves its button logging that the mode
// is not there, and the menus stay as they were: no server is started, no window changes.
// Each routine returns the new state (the menus hand it to the state manager), or null when the
// mode could not be set up, which the menus treat like a server that failed to start.
namespace GameStarts {

// The quick race and the time trial on a level (the free-mode screen's choice, or "test").
extern std::function<GameState*(const std::string& levelName)> quickRace;
extern std::function<GameState*(const std::string& levelName)> timeTrial;
// The career race on a level of the career, with that level's stored result.
extern std::function<GameState*(const CareerRecord& record)> careerRace;
// The hosted deathmatch, after its server has started: the state, its physics world and its
// session with the rules (frag limit, time limit in milliseconds) on the level.
extern std::function<GameState*(const std::string& levelName, int fragLimit, int timeLimitMs)> deathmatchHost;
// The client's game, after Connect has begun: the state and its empty session.
extern std::function<GameState*()> clientGame;
// The two editors.
extern std::function<GameState*()> checkpointEditor;
extern std::function<GameState*()> aiEditor;
// The options screen (main menu: covering; pause menu: not covering).
extern std::function<std::unique_ptr<Form>()> optionsForm;

// When 0 or more, every game start hosts on this port in place of its own (0: one the system
// picks), so several games can run side by side on one machine, as the tests run them.
extern int portOverride;

}  // namespace GameStarts

// Logs that a mode or screen is not part of this build yet.
void ReportUnavailable(const char* screen, const char* what);

// The shared start of every game hosted in this process: resets players, entities and the
// network set-up (unless resetFirst is false: the network screen did it when it opened), creates
// and starts the in-process server with the name, player limit and port. False when it could not
// start: no server remains, the failure is logged and the caller leaves its screen as it was.
// openToNetwork lets other machines join (the hosted deathmatch); every other game is hosted on
// the loopback address only.
bool StartLocalServer(const std::string& serverName, int playerLimit, std::uint32_t port, bool resetFirst = true,
                      bool openToNetwork = false);

// A game hosted here: StartLocalServer, then the state from make. When make gives none, the server
// is taken down again and the menus stay as they were. clearWindows empties the window stack
// (deferred deletion) before the state change, for a game started from deep in the menus.
bool LaunchGame(const std::function<GameState*()>& make, const std::string& serverName, int playerLimit,
                std::uint32_t port, bool clearWindows);

// The application's state manager takes the state (it becomes current at its next update).
void ChangeGameState(GameState* state);

}  // namespace gui
