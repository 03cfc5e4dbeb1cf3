#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class Camera;
class GameState;
class HudStateManager;
class RaceLevel;
class Vehicle;

// What every race hosted in this process (the quick race, the time trial, the career race) does
// alike at its start and end; each mode adds its own around these.

// A computer driver of a race: its network id and name (the default car).
struct RaceOpponent {
    std::uint32_t networkId;
    const char* name;
};

// The clocks reset, the physics world under the races' gravity, the race level from its file
// with the finishers it needs, the cursor to the centre, the particle renderers, the in-game
// sounds and the music. Null when the race cannot start: logged by who with what the mode calls
// its race, and the game on its way back to the menus.
RaceLevel* BeginHostedRace(GameState& state, const std::string& levelName, const char* who, const char* what,
                           const char* music, int finishersNeeded);
// The ambience once, the host's own car and the computer drivers, then the grid and the chase
// camera at the next dispatch.
void SetUpRaceGrid(Camera& camera, std::span<const RaceOpponent> opponents);
// The HUD over the race, covering, with the state's camera; then the game clock runs.
void PushRaceHud(Camera& camera);

// The local player's car; null without one.
Vehicle* LocalRaceCar();

// What every hosted race takes down at its end: the events, the HUD sub-states (the current one
// told to leave first), the entities, the race level, particles, the level, models, players,
// sounds, the client, the physics world and the server; then the window stack is emptied
// (deferred), the HUD's chat first.
void TearDownHostedRace(std::unique_ptr<HudStateManager>& hudStates);
