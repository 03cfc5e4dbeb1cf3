/*
 * Keeps the map from id to entity and runs the life of each entry: spawned, mapped, updated and
 * drawn, then unmapped and released. Snapshots add a second way in, through a table that gives the
 * make and refresh functions for a type tag. Entities that a snapshot no longer carries leave by a
 * posted event, which comes back through HandleRemoveEvent. Release is the last step of each
 * removal, and the entity pointer must not be used after it.
 */
#include "world/EntityManager.h"

#include "app/EventManager.h"
#include "math/ByteStreamReader.h"
#include "render/Frustum.h"
#include "sound/SoundManager.h"
#include "world/Geom.h"
#include "world/Projectile.h"
#include "world/RemoveEntityEvent.h"
#include "world/Vehicle.h"

#include <array>
#include <memory>

namespace {

// The owner is dereferenced unchecked, so it must not be null and must still be alive when the
// sound side asks.
bool OwnerRemovalPending(const BEntity* owner)
{
    return owner->IsRemovalPending();
}

}  // namespace

EntityManager::EntityManager()
{
    // A sound that follows an entity stays where it is once the entity is on its way out.
    SoundManager::SetOwnerRemovedTest(OwnerRemovalPending);
    Init();
}

EntityManager::~EntityManager()
{
    // Runs while the pools still stand, because each Release hands its memory back to one of them.
    Shutdown();
    SoundManager::SetOwnerRemovedTest(nullptr);
}

void EntityManager::Init()
{
    m_entities.clear();
    m_inited = true;
    qlog::Write("entitymgr inited\n");
}

void EntityManager::Shutdown()
{
    // Each entity leaves the map before it is released, so nothing met during its release finds
    // it half destroyed.
    while (!m_entities.empty()) {
        // The first entry is looked up anew on each pass, so a release that removes other entities
        // leaves no stale iterator here.
        auto first = m_entities.begin();
        BEntity* entity = first->second;
        m_entities.erase(first);
        entity->Release();
    }
    m_inited = false;
}

// On false the caller has nothing left to use: the pointer was null, or the duplicate has been
// released. The id is stored only once the entity is accepted.
bool EntityManager::AddEntity(std::int32_t id, BEntity* entity)
{
    if (!entity) {
        qlog::Write("<EntityManager::AddEntity>Null Pointer.\n");
        return false;
    }
    if (m_entities.count(id)) {
        qlog::Write("<EntityManager::AddEntity>Duplicate Id's\n");
        entity->Release();
        return false;
    }
    entity->SetId(id);
    m_entities.emplace(id, entity);
    return true;
}

// Built here, where Vehicle is a complete type, so callers can ask for one with only the header's
// forward declaration.
Vehicle* EntityManager::NewVehicle()
{
    return New<Vehicle>();
}

Projectile* EntityManager::NewProjectile()
{
    return New<Projectile>();
}

namespace {

// A received car: spawned first (its record fills the bodies that Spawn builds), then read.
BEntity* MakeVehicle(ByteStreamReader& reader)
{
    EntityManager* manager = EntityManager::Instance();
    Vehicle* vehicle = manager ? manager->NewVehicle() : nullptr;
    if (!vehicle) {
        qlog::Write("Failed to allocate vehicle\n");
        reader.SetFailed();
        return nullptr;
    }
    if (!vehicle->Spawn()) {
        qlog::Write("Failed to init vehicle;\n");
        vehicle->Release();
        // The record has not been read at this point, so the reader stands before data that nobody
        // will consume. Marking it failed keeps the caller from reading on at the wrong place.
        reader.SetFailed();
        return nullptr;
    }
    vehicle->Read(reader);
    if (!reader.Ok()) {
        vehicle->Release();
        return nullptr;
    }
    // The car is its own source: the state that Read has just stored is applied to its own
    // physics.
    vehicle->ApplyNetworkState(*vehicle);
    return vehicle;
}

// A received shot: its record names its kind, whose prototype gives the rest; then launched.
BEntity* MakeProjectile(ByteStreamReader& reader)
{
    EntityManager* manager = EntityManager::Instance();
    Projectile* projectile = manager ? manager->NewProjectile() : nullptr;
    if (!projectile) {
        qlog::Write("Failed to allocate projectile\n");
        reader.SetFailed();
        return nullptr;
    }
    projectile->Read(reader);
    // The kind is looked up only after a good read, since a failed one leaves no kind to rely on.
    // An unknown kind fails the reader too.
    const ProjectilePrototype* prototype = reader.Ok() ? FindProjectilePrototype(projectile->GetKind()) : nullptr;
    if (!prototype) {
        projectile->Release();
        reader.SetFailed();
        return nullptr;
    }
    // Must come after Read, which supplies the kind, and before Spawn, which works on the
    // completed projectile.
    projectile->CopyPrototype(*prototype);
    // Unlike a car, the shot has already consumed its record, so a failed spawn leaves the reader
    // usable for what follows.
    if (!projectile->Spawn()) {
        qlog::Write("Failed to init projectile;\n");
        projectile->Release();
        return nullptr;
    }
    return projectile;
}

void RefreshVehicle(BEntity& entity)
{
    if (auto* vehicle = dynamic_cast<Vehicle*>(&entity)) vehicle->ApplyNetworkState(*vehicle);
}

// One past the highest tag in the table, so a type tag serves directly as the index.
constexpr std::int32_t kRecordKinds = NetObject::TypeProp + 1;

std::array<RecordKind, kRecordKinds>& RecordKinds()
{
    // Built on first use, so a kind may register itself during static initialisation whatever the
    // order of the source files.
    static std::array<RecordKind, kRecordKinds> kinds = [] {
        std::array<RecordKind, kRecordKinds> k{};
        k[NetObject::TypeVehicle] = RecordKind{&MakeVehicle, &RefreshVehicle};
        k[NetObject::TypeProjectile] = RecordKind{&MakeProjectile, nullptr};
        return k;
    }();
    return kinds;
}

}  // namespace

// A later call replaces the earlier entry, and a tag out of range is ignored. An entry with a null
// make counts as not registered in GetRecordKind.
void EntityManager::SetRecordKind(std::int32_t type, RecordKind kind)
{
    if (type >= 0 && type < kRecordKinds) RecordKinds()[static_cast<std::size_t>(type)] = kind;
}

const RecordKind* EntityManager::GetRecordKind(std::int32_t type)
{
    if (type < 0 || type >= kRecordKinds) return nullptr;
    const RecordKind& kind = RecordKinds()[static_cast<std::size_t>(type)];
    return kind.make ? &kind : nullptr;
}

BEntity* EntityManager::GetEntity(std::int32_t id) const
{
    auto found = m_entities.find(id);
    return found == m_entities.end() ? nullptr : found->second;
}

void EntityManager::RemoveEntity(std::int32_t id)
{
    auto found = m_entities.find(id);
    if (found == m_entities.end()) return;
    // The pointer is taken out first because erase invalidates the iterator, and the map lets go
    // before the release so that no lookup finds a dying entity.
    BEntity* entity = found->second;
    m_entities.erase(found);
    entity->Release();
}

void EntityManager::UpdateAll()
{
    ForEach([](BEntity& entity) { entity.Update(); });
}

void EntityManager::UpdateAllRemote()
{
    ForEach([](BEntity& entity) { entity.UpdateRemote(); });
}

int EntityManager::DrawAll(const Frustum& frustum)
{
    int drawn = 0;
    ForEach([&](BEntity& entity) {
        Vector3 min, max;
        // Without a box there is nothing to cull against, so the entity is drawn but left out of
        // the count.
        if (!entity.GetCullingBox(min, max)) {
            entity.Draw();
            return;
        }
        if (!frustum.IsBoxVisible(min, max)) return;
        entity.Draw();
        ++drawn;
    });
    return drawn;
}

void EntityManager::ClearRefreshFlags()
{
    for (auto& [id, entity] : m_entities) entity->SetRefreshed(false);
}

void EntityManager::RemoveStaleEntities()
{
    EventManager* events = EventManager::Instance();
    // This loop holds its iterator across Post, so it relies on posting to leave the map
    // unchanged; ForEach finds its place anew instead.
    for (auto& [id, entity] : m_entities) {
        // With 3, 5 and 8 mapped and only 3 and 8 carried, 5 gets an event while 3 and 8 are
        // cleared for the next snapshot. On that next pass 5 is already pending, so no second
        // event is posted.
        if (entity->IsRefreshed() || entity->IsRemovalPending()) {
            entity->SetRefreshed(false);
            continue;
        }
        if (!events) {
            // The pending flag stays unset here, so a later call tries this entity again.
            qlog::Write("<EntityManager::RemoveStaleEntities>No event manager: stale entity kept.\n");
            continue;
        }
        events->Post(std::make_unique<RemoveEntityEvent>(entity));
        entity->SetRemovalPending(true);
    }
}

void EntityManager::HandleAddEvent(std::int32_t id, BEntity* entity)
{
    if (!entity) {
        AddEntity(id, entity);  // logs the null entity
        return;
    }
    // An entity that cannot take part (a vehicle without its model) never reaches the map.
    if (!entity->Spawn()) {
        qlog::Write("<EntityManager::HandleAddEvent>The entity failed to spawn and is released.\n");
        entity->Release();
        return;
    }
    // A duplicate has been released by now: only an entity that was mapped is announced.
    if (AddEntity(id, entity) && m_host.entityAdded) m_host.entityAdded(*entity);
}

void EntityManager::HandleRemoveEvent(std::int32_t id, std::uint64_t serial)
{
    // After a shutdown the entity is gone; after a later Init the id (and the address) may
    // belong to another one.
    const BEntity* entity = GetEntity(id);
    // If a removal was queued for id 7 with serial 40 and id 7 now belongs to serial 41, the event
    // is dropped.
    if (!m_inited || !entity || entity->GetSerial() != serial) return;
    // Announced while the entity is still mapped, so the callback can look it up. RemoveEntity
    // searches again by id and copes if it has gone meanwhile.
    if (m_host.entityRemoved) m_host.entityRemoved(id);
    RemoveEntity(id);
}

void EntityManager::SetMessage(std::string_view message)
{
    m_message.assign(message.substr(0, MaxMessageLength));
}
