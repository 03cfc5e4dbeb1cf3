#pragma once

#include "app/Singleton.h"
#include "session/game/Player.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class BEntity;
class Vehicle;

// The registry of the running game's players by network id, walked in ascending unsigned id
// order (the host's own player, id 0, first). It owns its players.
class PlayerManager : public Singleton<PlayerManager> {
public:
    using PlayerMap = std::map<std::uint32_t, std::unique_ptr<Player>>;

    PlayerManager();
    ~PlayerManager();

    // Forgets the local player and every registered player (their cars are the entity manager's
    // concern: it was reset with them), then accepts players. Logs "playermgr inited".
    void Init();
    // Removes every player's car from the entity manager, deletes the players, stops accepting.
    void Clear();
    // Read by the network threads.
    bool IsInited() const { return m_inited.load(); }

    // Each returns null when the network id is taken (or the manager is not inited).
    Player* CreatePlayer(std::int32_t entityId, std::uint32_t networkId, const std::string& name);
    // Copies entity id, network id, name and input bits; the rest keeps its defaults.
    Player* AddPlayerCopy(const Player& source);
    // Takes the player over; a refused one is destroyed.
    Player* AddPlayer(std::unique_ptr<Player> player);
    void RemovePlayer(std::uint32_t networkId);

    Player* GetPlayer(std::uint32_t networkId) const;
    Player* FindByEntity(std::int32_t entityId) const;
    // The next player's car in ascending network id, cycling; null when no player has a car.
    BEntity* NextPlayer();
    const PlayerMap& GetPlayers() const { return m_players; }

    Player* GetLocalPlayer() const { return m_local; }
    void SetLocalPlayer(Player* player) { m_local = player; }
    BEntity* GetLocalVehicle() const;

private:
    Player* Register(std::unique_ptr<Player> player);
    void ForgetAll();

    std::atomic<bool> m_inited{false};
    PlayerMap m_players;
    // The network id under NextPlayer's cursor; none: before the first.
    bool m_cursorValid = false;
    std::uint32_t m_cursor = 0;
    Player* m_local = nullptr;
};

// Tells the cars which one is the local player's and who drives each (their name tags); the
// server adds the damage message when it starts hosting.
void LinkPlayersToVehicles();
