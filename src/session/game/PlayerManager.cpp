/*
 * Keeps players in a map sorted by network id, plus two things that point into it: the local
 * player and the cursor NextPlayer walks with. The ways of adding a player meet in Register, which
 * refuses until Init has run, so Init comes first and Clear ends the cycle. Cars are reached
 * through entity ids, and LinkPlayersToVehicles lets the vehicle code ask about players through
 * callbacks.
 */
#include "session/game/PlayerManager.h"

#include "app/Log.h"
#include "world/BEntity.h"
#include "world/EntityManager.h"
#include "world/Vehicle.h"

#include <utility>

PlayerManager::PlayerManager() = default;

PlayerManager::~PlayerManager()
{
    m_inited = false;
    ForgetAll();
}

void PlayerManager::ForgetAll()
{
    m_local = nullptr;
    m_players.clear();
    m_cursorValid = false;
}

void PlayerManager::Init()
{
    ForgetAll();
    m_inited = true;
    qlog::Write("playermgr inited\n");
}

void PlayerManager::Clear()
{
    m_inited = false;
    EntityManager* entities = EntityManager::Instance();
    // The cars must go while the players still hold their entity ids; ForgetAll then destroys the
    // players.
    for (const auto& [id, player] : m_players)
        if (entities) entities->RemoveEntity(player->entityId);
    ForgetAll();
}

Player* PlayerManager::Register(std::unique_ptr<Player> player)
{
    // The null test comes first because the last test reads the player's id. A refused player dies
    // with the parameter.
    if (!player || !m_inited || m_players.count(player->networkId)) return nullptr;
    Player* p = player.get();
    auto [it, added] = m_players.emplace(p->networkId, std::move(player));
    m_cursorValid = true;
    // Each registration moves the cursor to the lowest id, and NextPlayer steps past it: with ids
    // 0, 1 and 2 it yields 1, 2, then 0.
    m_cursor = m_players.begin()->first;
    return it->second.get();
}

Player* PlayerManager::CreatePlayer(std::int32_t entityId, std::uint32_t networkId, const std::string& name)
{
    return Register(std::make_unique<Player>(entityId, networkId, name));
}

Player* PlayerManager::AddPlayerCopy(const Player& source)
{
    auto copy = std::make_unique<Player>(source.entityId, source.networkId, source.name);
    copy->inputBits = source.inputBits;
    return Register(std::move(copy));
}

Player* PlayerManager::AddPlayer(std::unique_ptr<Player> player) { return Register(std::move(player)); }

void PlayerManager::RemovePlayer(std::uint32_t networkId)
{
    auto found = m_players.find(networkId);
    if (found != m_players.end()) {
        // The local pointer does not own its player, so it is dropped before the erase would leave
        // it dangling.
        if (m_local == found->second.get()) m_local = nullptr;
        m_players.erase(found);
    }
    m_cursorValid = !m_players.empty();
    if (m_cursorValid) m_cursor = m_players.begin()->first;
}

Player* PlayerManager::GetPlayer(std::uint32_t networkId) const
{
    auto found = m_players.find(networkId);
    return found == m_players.end() ? nullptr : found->second.get();
}

Player* PlayerManager::FindByEntity(std::int32_t entityId) const
{
    for (const auto& [id, player] : m_players)
        if (player->entityId == entityId) return player.get();
    return nullptr;
}

BEntity* PlayerManager::NextPlayer()
{
    // One try per player ends the search after a full round, even when nobody has a car.
    for (std::size_t tries = 0; tries < m_players.size(); ++tries) {
        auto next = m_cursorValid ? m_players.upper_bound(m_cursor) : m_players.begin();
        if (next == m_players.end()) next = m_players.begin();
        m_cursorValid = true;
        m_cursor = next->first;
        BEntity* entity = next->second->GetEntity();
        if (entity && entity->GetType() == NetObject::TypeVehicle) return entity;
    }
    return nullptr;
}

BEntity* PlayerManager::GetLocalVehicle() const { return m_local ? m_local->GetEntity() : nullptr; }

void LinkPlayersToVehicles()
{
    // Starts from the links already set, so those not assigned here survive the call.
    Vehicle::GameLinks links = Vehicle::Links();
    links.localVehicle = []() -> const Vehicle* {
        PlayerManager* players = PlayerManager::Instance();
        BEntity* entity = players ? players->GetLocalVehicle() : nullptr;
        return dynamic_cast<const Vehicle*>(entity);
    };
    links.findDriver = [](std::int32_t entityId, std::string& name) {
        PlayerManager* players = PlayerManager::Instance();
        const Player* player = players ? players->FindByEntity(entityId) : nullptr;
        if (!player) return false;
        name = player->name;
        return true;
    };
    Vehicle::SetGameLinks(std::move(links));
}
