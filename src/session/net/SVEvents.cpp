#include "session/net/SVEvents.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/BEntity.h"
#include "world/EntityManager.h"
#include "world/RemoveEntityEvent.h"

#include <memory>

const std::array<const SVEventCreator*, SVEventIds>& SVEventRegistry()
{
    using netevent_detail::SVCreatorFor;
    static const SVCreatorFor<SV_NULL_Event> nullCreator;
    static const SVCreatorFor<SV_PlayerList_Event> listCreator;
    static const SVCreatorFor<SV_PlayerAdded_Event> addedCreator;
    static const SVCreatorFor<SV_PlayerRemoved_Event> removedCreator;
    static const SVCreatorFor<SV_EntityRemoved_Event> entityRemovedCreator;
    static const SVCreatorFor<SV_Chat_Event> chatCreator;
    static const SVCreatorFor<SV_Damage_Event> damageCreator;
    static const std::array<const SVEventCreator*, SVEventIds> registry{
        &nullCreator, nullptr, nullptr,  &listCreator,           &addedCreator, &removedCreator, nullptr,
        nullptr,      nullptr, &entityRemovedCreator, nullptr, &chatCreator,  &damageCreator};
    return registry;
}

namespace {
// Takes a mapped entity out at the next dispatch, once.
void RemoveOnce(BEntity* entity)
{
    EventManager* events = EventManager::Instance();
    if (!entity || entity->IsRemovalPending() || !events) return;
    entity->SetRemovalPending(true);
    events->Post(std::make_unique<RemoveEntityEvent>(entity));
}
}  // namespace

void SV_NULL_Event::Apply() { qlog::Line("{SV_NULL_Event::HandleEvent} invoked."); }

void SV_PlayerList_Event::Write(ByteStreamWriter& writer)
{
    writer.WriteUInt32(recipient);
    PlayerManager* players = PlayerManager::Instance();
    // The count travels in one byte: no more records than it can announce.
    const std::size_t count = players ? std::min<std::size_t>(players->GetPlayers().size(), 255) : 0;
    writer.WriteUInt8(static_cast<std::uint8_t>(count));
    if (!players) return;
    std::size_t written = 0;
    for (const auto& [id, player] : players->GetPlayers()) {
        if (written++ == count) break;
        player->Write(writer);
    }
}

void SV_PlayerList_Event::Read(ByteStreamReader& reader)
{
    std::uint8_t count = 0;
    reader.ReadUInt32(recipient);
    reader.ReadUInt8(count);
    received.clear();
    for (unsigned i = 0; i < count && reader.Ok(); ++i) {
        received.emplace_back();
        received.back().Read(reader);
    }
}

void SV_PlayerList_Event::Apply()
{
    qlog::Printf("player list size: %u\n", unsigned(received.size()));
    qlog::Printf("client id: %u\n", unsigned(recipient));
    PlayerManager* players = PlayerManager::Instance();
    if (!players) return;
    for (const Player& p : received) players->AddPlayerCopy(p);
    players->SetLocalPlayer(players->GetPlayer(recipient));
    qlog::Write("handled player list message\n");
}

void SV_PlayerAdded_Event::Apply()
{
    PlayerManager* players = PlayerManager::Instance();
    if (Server::Instance() || !players) return;
    players->AddPlayerCopy(player);
    qlog::Write("Added Player\n");
}

void SV_PlayerRemoved_Event::Write(ByteStreamWriter& writer) { writer.WriteUInt32(networkId); }
void SV_PlayerRemoved_Event::Read(ByteStreamReader& reader) { reader.ReadUInt32(networkId); }

void SV_PlayerRemoved_Event::Apply()
{
    PlayerManager* players = PlayerManager::Instance();
    if (Server::Instance() || !players) return;
    Player* player = players->GetPlayer(networkId);
    if (!player) return;
    qlog::Write("Removed Player\n");
    RemoveOnce(player->GetEntity());
    players->RemovePlayer(networkId);
}

void SV_EntityRemoved_Event::Write(ByteStreamWriter& writer) { writer.WriteInt32(entityId); }
void SV_EntityRemoved_Event::Read(ByteStreamReader& reader) { reader.ReadInt32(entityId); }

void SV_EntityRemoved_Event::Apply()
{
    if (EntityManager* entities = EntityManager::Instance()) RemoveOnce(entities->GetEntity(entityId));
}

void SV_Chat_Event::Write(ByteStreamWriter& writer) { WriteString(writer, line); }

void SV_Chat_Event::Read(ByteStreamReader& reader)
{
    ReadString(reader, line);
    line = CleanChatText(line);
}

void SV_Damage_Event::Write(ByteStreamWriter& writer) { writer.WriteUInt8(level); }
void SV_Damage_Event::Read(ByteStreamReader& reader) { reader.ReadUInt8(level); }

const char* SV_Damage_Event::SoundFor(std::uint8_t level)
{
    switch (level) {
    case 0: return "misc/LowDamage.wav";
    case 1: return "misc/Meddamage.wav";
    case 2: return "misc/HighDamage.wav";
    default: return nullptr;
    }
}

void SV_Damage_Event::Apply()
{
    const char* name = SoundFor(level);
    SoundManager* sound = SoundManager::Instance();
    if (name && sound) sound->PlaySound(name, nullptr, nullptr, sound->GetVehicleVolume(), false, true, nullptr, nullptr);
}
