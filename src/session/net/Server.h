#pragma once

#include "app/Event.h"
#include "app/Singleton.h"
#include "math/Vector3.h"
#include "platform/net/ServerSession.h"
#include "world/LevelManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class BEntity;
class Player;
class Vehicle;
class SVEvent;

// Exists exactly while this process hosts a game. It owns the hosted session, turns the session's
// player and receive calls (on the session's service thread) into events for the main thread,
// creates the players with their cars, hands out entity ids, drives every player's car from its
// input once a frame and sends the server-to-client messages.
class Server : public Singleton<Server> {
public:
    Server();
    // Closes the session (its thread joined) before anything of the server goes.
    ~Server();

    bool Init();
    bool InitServer();
    // Hosts on the network manager's port and bind address.
    bool Start();
    // Ends the session and joins its thread; the players' departures it reports find the game
    // ended and post nothing.
    void Close();
    bool IsHosting() const { return m_hosting.load(); }
    bool IsInitialised() const { return m_initialised.load(); }

    // Kept within MinPlayers to MaxPlayers, whatever a start screen asks for.
    static constexpr int MinPlayers = 1;
    static constexpr int MaxPlayers = 32;
    void SetMaxPlayers(int n);
    void SetServerName(const std::string& name);
    int GetMaxPlayers() const { return m_maxPlayers; }
    const std::string& GetServerName() const { return m_name; }
    // The session's socket, as the system reports it (empty and 0 while not hosting).
    std::string LocalAddress() const;
    std::uint16_t LocalPort() const;

    // Frames and sends one message; false while not initialised or when the send fails.
    bool SendEvent(SVEvent& event, platform::net::PlayerId destination, std::uint32_t callerFlags);
    // The running deathmatch's rules and file, to a client that has just joined.
    bool SendGameInit(platform::net::PlayerId destination);
    bool SendPlayerList(platform::net::PlayerId destination);
    bool SendPlayerAdded(const Player& player);
    bool SendPlayerRemoved(std::uint32_t networkId);
    // The world snapshot, to every client.
    bool SendWorldState();
    // The same, guaranteed: the snapshot that carries the end of a match.
    bool SendFinalWorldState();
    bool SendEntityAdded(BEntity& entity);
    bool SendEntityRemoved(std::int32_t entityId);
    // To every client and the host itself; an empty text sends nothing.
    bool BroadcastChat(const std::string& text);
    // Level 0 to 2, to that client.
    bool SendDamage(platform::net::PlayerId destination, int level);

    // The host's own player (network id 0, "Blah") and its car, spawned and mapped at once.
    bool InitializeLocalPlayer();
    // A remote client's car; the player is registered when its car has been added.
    bool InitializeNewPlayer(std::unique_ptr<Player> record);
    // A computer driver: its car, driven by an AIController that the car owns.
    Player* AddAIPlayer(std::uint32_t networkId, const std::string& name, const std::string& modelName);

    // Gives the entity the next id and adds it at the next dispatch.
    void RegisterEntity(BEntity* entity);
    // A crate of the prototype row (the level's spawn type) 1.4 above the point, registered.
    void SpawnEntity(int spawnType, const Vector3& position, const Vector3& direction, const Vector3& up);
    // A prop made from a level's placed object and registered; one that cannot be made is
    // released.
    void SpawnLevelProp(const LevelManager::LevelProp& object);
    // What the level manager hands to the hosting server: its spawn points become crates, its
    // placed objects props. Installed while this process hosts.
    static LevelManager::ServerHandOver LevelHandOver();
    // Removes it at the next dispatch, once however often it is asked.
    void RemoveEntity(BEntity* entity);
    std::int32_t GetNextEntityId() const { return m_nextEntityId; }

    // Every frame of a hosted game: each player's input drives its car, then every entity updates.
    void ApplyAllInputs();
    void ApplyPlayerInput(std::uint32_t bits, Player& player);
    // The engine tone's frequency for a car's speed (world units per second), with the throttle
    // ("Accelerate" or "Reverse") held or not.
    static int EngineFrequency(float speed, bool throttle);

    // Ends a player's connection from the host's side (a join that failed).
    void Disconnect(platform::net::PlayerId id);

private:
    // The session's calls, on its service thread.
    class Handler;
    void OnCreatePlayer(const platform::net::PlayerInfo& player);
    void OnDestroyPlayer(platform::net::PlayerId id);
    void OnReceive(platform::net::PlayerId from, std::span<const std::uint8_t> bytes);
    void InstallHostHooks();
    void RemoveHostHooks();

    std::unique_ptr<Handler> m_handler;
    // Declared after the handler, so the session (and its thread) ends first.
    std::unique_ptr<platform::net::ServerSession> m_session;
    int m_maxPlayers = 5;
    std::string m_name = "Host";
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_hosting{false};
    std::int32_t m_nextEntityId = 1;
};

// Whether the game is there to take a network message: both registries accept.
bool GameReadyForNetwork();

// The session's work carried to the main thread.
class NewPlayerEvent : public Event {
public:
    explicit NewPlayerEvent(std::unique_ptr<Player> record);
    ~NewPlayerEvent() override;
    void HandleEvent() override;
    std::unique_ptr<Player> record;
};

// Sends the world snapshot: scheduled every 50 ms on the real clock (tag 4) by the hosted
// deathmatch and the checkpoint editor.
class WorldStateTickEvent : public Event {
public:
    static constexpr double Interval = 50.0;
    WorldStateTickEvent() : Event(4) {}
    void HandleEvent() override;
};

class SendGameInitEvent : public Event {
public:
    explicit SendGameInitEvent(platform::net::PlayerId id) : id(id) {}
    void HandleEvent() override;
    platform::net::PlayerId id;
};

class SendPlayerListEvent : public Event {
public:
    explicit SendPlayerListEvent(platform::net::PlayerId id) : id(id) {}
    void HandleEvent() override;
    platform::net::PlayerId id;
};

class PlayerDepartedEvent : public Event {
public:
    PlayerDepartedEvent(std::uint32_t networkId, bool secondHandling) : networkId(networkId), secondHandling(secondHandling) {}
    void HandleEvent() override;
    std::uint32_t networkId;
    bool secondHandling;
};

// A remote player's arrival, after the add event of its car: registers the player and announces
// it to every client.
class PlayerJoinedEvent : public Event {
public:
    explicit PlayerJoinedEvent(std::unique_ptr<Player> player);
    ~PlayerJoinedEvent() override;
    void HandleEvent() override;
    std::unique_ptr<Player> player;
};

// A remote player's departure: removes its car and the player.
class PlayerLeftEvent : public Event {
public:
    explicit PlayerLeftEvent(std::uint32_t networkId) : networkId(networkId) {}
    void HandleEvent() override;
    std::uint32_t networkId;
};

// The controls that host and client apply alike to a car: whether an action's bit is held, the
// driving mode the bits give (coast, forward, reverse, brake), and for the local player the
// steering by the mouse (the turret's aim against the car's heading, when the player steers so)
// and the turret turned by the mouse. The steer is -1, 0 or 1; mouseAim tells UpdateMuzzle that
// the mouse, not the view, aims.
bool InputHeld(std::uint32_t bits, int action);
std::int32_t DriveModeOf(std::uint32_t bits);
struct LocalSteering {
    std::int32_t steer = 0;
    bool mouseAim = false;
};
LocalSteering SteerLocalPlayer(Vehicle& vehicle, const Player& player, std::int32_t mode);
