#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/GameState.h"
#include "render/Camera.h"
#include "render/ModelHandle.h"

class DeathmatchSession;
class HudStateManager;
class PhysicsWorld;
class Server;
class StateManager;
class Vehicle;
struct RaceResults;

// The deathmatch, on the host and on every client alike; what differs is whether this process
// has a Server. The host makes its own player, sends the world snapshots and runs the rules; a
// client follows the snapshots. Either ends at "MATCH OVER" (or the pause menu's quit) with the
// results over the network screen; a client whose host is gone goes back with a message.
class DeathmatchServerState : public GameState {
public:
    static constexpr float Gravity = -63.7f;

    DeathmatchServerState();
    ~DeathmatchServerState() override;
    void Enter() override;
    void Exit() override;
    void Update() override;
    const char* GetHelpText() override;

    Camera& GetCamera() { return m_camera; }
    HudStateManager* GetHud() const { return m_hud.get(); }
    // What the results screen is given as the state exits.
    static RaceResults ResultsOf(const Vehicle* local, const DeathmatchSession* session);

private:
    // The frame's drawing: the clear colour of the match, the scene, the HUD sub-states and the
    // windows.
    void Draw();

    Camera m_camera;
    std::unique_ptr<HudStateManager> m_hud;
    // Set once the camera follows a car; before that the scene is not drawn.
    bool m_following = false;
    Vehicle* m_local = nullptr;
    ModelHandle m_rocket;
    bool m_hostLost = false;
};

// The short wait between the join and the first frame of the match: an empty frame until the
// connection is made (the match follows), fails or Escape is pressed (the menus).
class ClientGameState : public GameState {
public:
    static constexpr std::uint32_t WaitColour = 0xFF323232u;
    void Enter() override;
    void Exit() override;
    void Update() override;
};

// The objects of a running deathmatch that outlive the states' changes: made by the host's start
// or a client's join, given up by the match's Exit (or the waiting state's, when the join fails).
class GameState;

namespace DeathmatchGame {

struct HostSettings {
    std::string serverName = "Host";
    std::string deathmatch = "Arena";
    int maxPlayers = 8;
    int fragLimit = 10;
    int timeLimitMs = 300000;
    std::uint32_t port = 1337;
    // A match is hosted on every address; the tests keep theirs on the loopback address.
    bool openToNetwork = true;
};

// The host path of the multiplayer screen: the registries made ready, the server hosting, the
// physics world and the session with its file and rules; game (the application's state manager)
// changes to the match. False,
// with the reason logged, when the server cannot start or the match's file cannot be played.
bool HostMatch(const HostSettings& settings, StateManager& game);
// The join path: the registries ready, the connection started, an empty session that the host's
// game init fills; the game changes to the waiting state. False (logged) when the text is
// refused or the connection cannot start.
bool JoinMatch(const std::string& hostText, const std::string& playerName, StateManager& game);
// The match on a server already hosting (the menus started it): the physics world and the session
// with its file and rules, and the state to change to; null (logged, nothing left) when the
// deathmatch file cannot be played.
GameState* BeginHostedMatch(const std::string& deathmatch, int fragLimit, int timeLimitMs);
// The client's side once its connection has begun: the registries ready, an empty session, and
// the waiting state to change to.
GameState* BeginJoinedMatch();

PhysicsWorld* World();
void MakeWorld();
void ReleaseWorld();
void MakeSession();
void ReleaseSession();
void ReleaseServer();

}  // namespace DeathmatchGame
