/*
 * Fills the server's messages from the game's managers on the host and carries them out on a
 * client. Most messages only store values in Read and act in Apply, but entity records are read
 * straight into the live entities, so Read already changes the world there. A snapshot relies on
 * earlier steps: a deathmatch session and a physics world must exist, and its control entries are
 * matched to the players already known.
 */
#include "session/net/SVEvents.h"

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "session/game/DeathmatchHooks.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/BEntity.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/RemoveEntityEvent.h"
#include "world/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The place in the array is the message id; 2, 7 and 10 are unused and null. The creators are
// static because the array keeps their addresses, and C++ builds such statics once even when the
// first call comes from the network thread.
const std::array<const SVEventCreator*, SVEventIds>& SVEventRegistry()
{
    using netevent_detail::SVCreatorFor;
    static const SVCreatorFor<SV_NULL_Event> nullCreator;
    static const SVCreatorFor<SV_GameInit_Event> gameInitCreator;
    static const SVCreatorFor<SV_PlayerList_Event> listCreator;
    static const SVCreatorFor<SV_PlayerAdded_Event> addedCreator;
    static const SVCreatorFor<SV_PlayerRemoved_Event> removedCreator;
    static const SVCreatorFor<SV_WorldState_Event> worldCreator;
    static const SVCreatorFor<SV_EntityAdded_Event> entityAddedCreator;
    static const SVCreatorFor<SV_EntityRemoved_Event> entityRemovedCreator;
    static const SVCreatorFor<SV_Chat_Event> chatCreator;
    static const SVCreatorFor<SV_Damage_Event> damageCreator;
    static const std::array<const SVEventCreator*, SVEventIds> registry{
        &nullCreator,         &gameInitCreator, nullptr, &listCreator,  &addedCreator,
        &removedCreator,      &worldCreator, nullptr, &entityAddedCreator, &entityRemovedCreator,
        nullptr,              &chatCreator,  &damageCreator};
    return registry;
}

namespace {
// Takes a mapped entity out at the next dispatch, once.
void RemoveOnce(BEntity* entity)
{
    EventManager* events = EventManager::Instance();
    // The mark and the post go together: a second request for the same entity stops here, and
    // without a queue the entity is not marked for a removal that would never come.
    if (!entity || entity->IsRemovalPending() || !events) return;
    entity->SetRemovalPending(true);
    events->Post(std::make_unique<RemoveEntityEvent>(entity));
}
}  // namespace

void SV_NULL_Event::Apply() { qlog::Line("{SV_NULL_Event::HandleEvent} invoked."); }

namespace {
double GameNow()
{
    const Timer* timer = Timer::Instance();
    return timer ? timer->GameTime() : 0.0;
}

// A client that cannot take part in the host's match goes back to the menus, its game's timers
// ended.
void LeaveForTheMenus()
{
    if (Application* app = Application::Instance()) app->GetStateManager().ChangeState(new MenuState());
    DeathmatchHooks::QueueMessage("The host's deathmatch cannot be played here.");
    if (EventManager* events = EventManager::Instance()) {
        events->CancelByTag(EventClock::Real, 4);
        events->CancelByTag(EventClock::Game, 4);
    }
}
}  // namespace

void SV_GameInit_Event::Write(ByteStreamWriter& writer)
{
    // Without a match nothing is written, and the client drops the message.
    const DeathmatchSession* session = DeathmatchSession::Instance();
    // The frame is then the id byte alone, which CheckPayloadPresent turns away on arrival.
    if (!session) return;
    // The time already played is sent rather than the start time, since the client's clock has its
    // own zero. A start that lies ahead counts as 0.
    const double elapsedMs = std::max(0.0, GameNow() - session->GetStartTime());
    writer.WriteInt32(session->GetTimeLimit());
    writer.WriteInt32(session->FragLimit());
    // The cap is the largest 32-bit signed value; a larger double could not be converted.
    writer.WriteInt32(static_cast<std::int32_t>(std::min(elapsedMs, 2147483647.0)));
    WriteString(writer, session->GetName());
}

void SV_GameInit_Event::Read(ByteStreamReader& reader)
{
    reader.ReadInt32(timeLimit);
    reader.ReadInt32(fragLimit);
    reader.ReadInt32(elapsed);
    ReadString(reader, name);
}

void SV_GameInit_Event::Apply()
{
    DeathmatchSession* session = DeathmatchSession::Instance();
    if (!session) {
        qlog::Write("Deathmatch no exitst!\n");
        return;
    }
    qlog::Write("Got Game Init Event\n");
    // Checked before any of the host's values reach the session.
    if (!DeathmatchSession::IsPlainName(name)) {
        // The name becomes a path: nothing that could leave the levels folder is opened.
        qlog::Write("ERROR: {SV_GameInit_Event} The host names a deathmatch that is no plain file name; leaving.\n");
        LeaveForTheMenus();
        return;
    }
    session->SetTimeLimit(timeLimit);
    session->SetFragLimit(fragLimit);
    // Places the start on this client's clock: with 5000 now and 120000 elapsed it becomes
    // -115000, so the same time has passed here as on the host.
    session->SetStartTime(GameNow() - double(std::max(0, elapsed)));
    if (!session->Load(name)) {
        qlog::Printf("ERROR: {SV_GameInit_Event} The deathmatch \"%s\" does not load here; leaving.\n", name.c_str());
        LeaveForTheMenus();
    }
}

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
        // The test uses the value before the increment. With 300 players, records 0 to 254 go out
        // and the next turn finds 255 and stops.
        if (written++ == count) break;
        player->Write(writer);
    }
}

void SV_PlayerList_Event::Read(ByteStreamReader& reader)
{
    std::uint8_t count = 0;
    reader.ReadUInt32(recipient);
    reader.ReadUInt8(count);
    // Decode may run again on the same event, so the list starts empty each time.
    received.clear();
    // A count larger than the data holds ends at the first failed read. The broken record stays in
    // the list, but Decode refuses the message and Apply never sees it.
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
    // Looked up after the copies are added, because the recipient's own record may have come with
    // this very list.
    players->SetLocalPlayer(players->GetPlayer(recipient));
    qlog::Write("handled player list message\n");
}

void SV_PlayerAdded_Event::Apply()
{
    PlayerManager* players = PlayerManager::Instance();
    // A process with a server keeps the original players, so a copy is added only where there is
    // none.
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
    // The entity is reached through the player, so its removal is queued before the player goes.
    RemoveOnce(player->GetEntity());
    players->RemovePlayer(networkId);
}

namespace {
// One entity entry: id, kind, record. Vehicles clear the items used since the last snapshot
// once they have been written, so each use travels once.
void WriteEntityEntry(ByteStreamWriter& writer, BEntity& entity)
{
    writer.WriteInt32(entity.GetId());
    writer.WriteUInt8(static_cast<std::uint8_t>(entity.GetType() & 0xFF));
    entity.Write(writer);
    if (auto* vehicle = dynamic_cast<Vehicle*>(&entity)) vehicle->ItemsToSend().clear();
}

// Reads one entity entry into the mapped entity of that id, or into a new one of its kind.
// False when the entry cannot be taken: its record is left unread (or read only in part), so
// the reader is failed and the rest of the message goes with it.
bool ReadEntityEntry(ByteStreamReader& reader)
{
    std::int32_t id = 0;
    std::uint8_t type = 0;
    reader.ReadInt32(id);
    reader.ReadUInt8(type);
    EntityManager* entities = EntityManager::Instance();
    // After a failed read the id and the kind mean nothing, so this comes before any lookup.
    if (!entities || !reader.Ok()) {
        reader.SetFailed();
        return false;
    }
    const RecordKind* kind = EntityManager::GetRecordKind(type);
    if (BEntity* mapped = entities->GetEntity(id)) {
        // The record's layout depends on the kind, so an entity of another kind would misread it
        // and everything behind it.
        if (mapped->GetType() != type || !kind) {
            qlog::Write("<SVEvent>An entity changed its kind: message dropped.\n");
            reader.SetFailed();
            return false;
        }
        // This writes into the live entity before the rest of the message has been checked.
        mapped->Read(reader);
        if (!reader.Ok()) return false;
        // The mark tells RemoveStaleEntities, called in the snapshot's Apply, that the host still
        // has this entity.
        mapped->SetRefreshed(true);
        if (kind->refresh) kind->refresh(*mapped);
        return true;
    }
    if (!kind) {
        qlog::Write("unknown entity type\n");
        reader.SetFailed();
        return false;
    }
    // Ids are the host's, from 1 on.
    if (id < 1) {
        qlog::Printf("<SVEvent>An entity with the id %d cannot be the host's: message dropped.\n", int(id));
        reader.SetFailed();
        return false;
    }
    // The copies need the physics world that the waiting state makes when the join starts.
    if (!PhysicsWorld::Instance()) {
        qlog::Write("<SVEvent>No physics world yet for the host's entities: message dropped.\n");
        reader.SetFailed();
        return false;
    }
    // The maker takes the record from the reader itself, so the reader then stands at the next
    // entry.
    BEntity* entity = kind->make(reader);
    if (!entity) {
        reader.SetFailed();
        return false;
    }
    // A new entity needs the mark as well, or the Apply of the same snapshot would count it as
    // stale.
    entity->SetRefreshed(true);
    return entities->AddEntity(id, entity);
}
}  // namespace

// Order on the wire: a flag and the match record if there is one, a 16-bit count with the
// entities, then an 8-bit count with the players' controls. Read has to follow it exactly, as
// nothing in the bytes marks where a part begins.
void SV_WorldState_Event::Write(ByteStreamWriter& writer)
{
    DeathmatchSession* session = DeathmatchSession::Instance();
    writer.WriteBool(session != nullptr);
    if (session) session->Write(writer);
    EntityManager* entities = EntityManager::Instance();
    const std::size_t count = entities ? std::min<std::size_t>(entities->GetEntityCount(), 0xFFFF) : 0;
    writer.WriteUInt16(static_cast<std::uint16_t>(count));
    std::size_t written = 0;
    if (entities)
        for (const auto& [id, entity] : entities->GetEntities()) {
            if (written++ == count) break;
            WriteEntityEntry(writer, *entity);
        }
    PlayerManager* players = PlayerManager::Instance();
    const std::size_t playerCount = players ? std::min<std::size_t>(players->GetPlayers().size(), 255) : 0;
    writer.WriteUInt8(static_cast<std::uint8_t>(playerCount));
    written = 0;
    if (players)
        for (const auto& [id, player] : players->GetPlayers()) {
            // The entries carry no player id. The client pairs them by position, so both sides
            // must walk their players in the same order.
            if (written++ == playerCount) break;
            writer.WriteUInt16(static_cast<std::uint16_t>(player->inputBits & Player::InputMask));
            const auto* car = dynamic_cast<const Vehicle*>(player->GetEntity());
            // A player without a car sends a zero aim, which the receiver ignores.
            WriteVector3(writer, car ? car->AimDirection() : Vector3{});
            writer.WriteUInt8(car ? static_cast<std::uint8_t>(car->GetCurrentWeapon()) : 0);
            // Items come with their manager; until then a car holds none.
            writer.WriteUInt8(car ? CL_Input_Event::NoItem : 0);
        }
}

void SV_WorldState_Event::Read(ByteStreamReader& reader)
{
    bool deathmatch = false;
    reader.ReadBool(deathmatch);
    if (deathmatch) {
        DeathmatchSession* session = DeathmatchSession::Instance();
        if (!session) {
            // No deathmatch runs here to take its record: the snapshot cannot be read on.
            reader.SetFailed();
            // The size of the match record is not sent, so it cannot be skipped; the failed reader
            // makes Decode drop the message.
            return;
        }
        // The host's flags; this client's own rules never set them.
        session->Read(reader);
    }
    std::uint16_t count = 0;
    reader.ReadUInt16(count);
    for (unsigned i = 0; i < count; ++i)
        if (!ReadEntityEntry(reader)) return;
    std::uint8_t players = 0;
    reader.ReadUInt8(players);
    inputs.clear();
    for (unsigned i = 0; i < players && reader.Ok(); ++i) {
        InputEntry entry;
        reader.ReadUInt16(entry.bits);
        // Masked on arrival too, so bits outside the known actions do not reach the player
        // whatever was sent.
        entry.bits &= Player::InputMask;
        ReadVector3(reader, entry.aim);
        reader.ReadUInt8(entry.weaponSlot);
        reader.ReadUInt8(entry.heldItem);
        // One aim that is not finite refuses the message, and no player's controls are applied.
        // Normalising such a value would pass it on to the turret.
        if (!std::isfinite(entry.aim.x) || !std::isfinite(entry.aim.y) || !std::isfinite(entry.aim.z))
            reader.SetFailed();
        inputs.push_back(entry);
    }
}

void SV_WorldState_Event::Apply()
{
    if (EntityManager* entities = EntityManager::Instance()) {
        // Stale entities go first and the marks are cleared afterwards for the next snapshot. The
        // other way round, every entity would look stale.
        entities->RemoveStaleEntities();
        entities->ClearRefreshFlags();
    }
    PlayerManager* players = PlayerManager::Instance();
    if (!players) return;
    // Entries are matched by position, so with unequal counts they could land on the wrong
    // players. The entity changes above stand, and the old controls remain.
    if (players->GetPlayers().size() != inputs.size()) {
        qlog::Printf("%u %u\n", unsigned(players->GetPlayers().size()), unsigned(inputs.size()));
        qlog::Write("<SVEVENT_HANDLE_BEGIN>Number of inputs not equal to number of players!\n");
        return;
    }
    std::size_t i = 0;
    for (const auto& [id, player] : players->GetPlayers()) {
        const InputEntry& entry = inputs[i++];
        player->inputBits = entry.bits;
        // The local player takes the echoed bits but keeps its own aim and weapon, which would
        // otherwise jump back to what the host last knew.
        if (player.get() == players->GetLocalPlayer()) continue;
        if (auto* car = dynamic_cast<Vehicle*>(player->GetEntity())) {
            // The limit is on the squared length, so aims shorter than about 0.000001 have no
            // usable direction and the turret keeps its last one.
            if (entry.aim.LengthSquared() > 1e-12f) car->SetAimDirection(Normalize(entry.aim));
            car->SetCurrentWeapon(entry.weaponSlot);
        }
    }
}

void SV_EntityAdded_Event::Write(ByteStreamWriter& writer)
{
    if (entity) WriteEntityEntry(writer, *entity);
}

void SV_EntityAdded_Event::Read(ByteStreamReader& reader)
{
    // The host made the entity itself.
    if (Server::Instance()) {
        // The remaining bytes are read off and dropped, because RequireWholePayload would treat
        // them as an error.
        std::vector<std::uint8_t> ignored(reader.Remaining());
        if (!ignored.empty()) reader.Read(ignored.data(), static_cast<std::uint32_t>(ignored.size()));
        return;
    }
    // The entity is made during the read, since only its own kind knows how long the record is.
    ReadEntityEntry(reader);
}

void SV_EntityRemoved_Event::Write(ByteStreamWriter& writer) { writer.WriteInt32(entityId); }
void SV_EntityRemoved_Event::Read(ByteStreamReader& reader) { reader.ReadInt32(entityId); }

void SV_EntityRemoved_Event::Apply()
{
    // An unknown id gives a null entity, which RemoveOnce ignores.
    if (EntityManager* entities = EntityManager::Instance()) RemoveOnce(entities->GetEntity(entityId));
}

void SV_Chat_Event::Write(ByteStreamWriter& writer) { WriteString(writer, line); }

void SV_Chat_Event::Read(ByteStreamReader& reader)
{
    ReadString(reader, line);
    // Cleaned on the receiving side as well, so the sink gets a cleaned line whatever the host
    // sent.
    line = CleanChatText(line);
}

namespace {
// Created at first use, so a sink can be set at any point of start-up. All chat events share it.
SV_Chat_Event::LineSink& ChatSink()
{
    static SV_Chat_Event::LineSink sink;
    return sink;
}
}  // namespace

void SV_Chat_Event::SetLineSink(LineSink sink) { ChatSink() = std::move(sink); }

void SV_Chat_Event::Apply()
{
    // Without a sink the line is dropped.
    if (ChatSink()) ChatSink()(line);
}

void SV_Damage_Event::Write(ByteStreamWriter& writer) { writer.WriteUInt8(level); }
void SV_Damage_Event::Read(ByteStreamReader& reader) { reader.ReadUInt8(level); }

// Levels above 2 have no sound; the null makes Apply do nothing.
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
