#pragma once

#include "app/Log.h"
#include "app/Singleton.h"
#include "world/BEntity.h"
#include "world/EntityPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

class ByteStreamReader;
class Frustum;
class Projectile;
class Vehicle;

// How a network client makes its own copy of an entity of one kind from the record a message
// carries, and what a copy it already has does after it has read a newer record. Each kind
// registers its own; a kind without one cannot be received.
struct RecordKind {
    // Allocates the entity, reads its record and spawns it, in the order the kind needs. Null
    // when the copy cannot be made (logged with the kind's text, anything allocated released); a
    // record that could not be read leaves the reader failed.
    BEntity* (*make)(ByteStreamReader& reader) = nullptr;
    // Run on a mapped copy after it has read a record (a car takes the received physics state);
    // may be null.
    void (*refresh)(BEntity& entity) = nullptr;
};

// Owns every world entity of the running game: each kind lives in a pool of its own, and the
// live ones are mapped by id (walked in ascending id order). While a game runs, entities are
// added and removed only through AddEntityEvent and RemoveEntityEvent, so the map stands still
// while all entities are updated or drawn.
//
// An entity is destroyed only by its Release, which each kind implements as
// EntityManager::Instance()->Delete(this) with this of the kind's own type: that destroys it and
// gives the memory back to the pool of that kind. Every mapped entity lives in one of the pools.
class EntityManager : public Singleton<EntityManager> {
public:
    // What the server sends while this process hosts a game. The server sets these when it starts
    // hosting and clears them when it stops; empty functions mean this process does not host.
    struct HostBroadcasts {
        std::function<void(BEntity& entity)> entityAdded;
        std::function<void(std::int32_t id)> entityRemoved;
    };

    // The longest pickup message kept, in characters.
    static constexpr std::size_t MaxMessageLength = 255;

    EntityManager();
    ~EntityManager();

    // Forgets every mapped entity without releasing it (a new game starts from an empty map),
    // then accepts entities again. Logs "entitymgr inited".
    void Init();
    // Releases every mapped entity in ascending id order and empties the map; removals still
    // queued then do nothing.
    void Shutdown();
    // Read by the network threads, which wait for it.
    bool IsInited() const { return m_inited.load(); }

    // A new entity of kind T built in T's pool, not yet mapped and without an id; null when no
    // memory is left. A constructor that throws gives its element back and the exception passes
    // on. The kinds' NewCrate, NewVehicle, NewProjectile and NewProp are this for their type.
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        static_assert(std::is_base_of_v<BEntity, T>, "only entities live in the entity pools");
        return PoolFor<T>().New(std::forward<Args>(args)...);
    }

    // Destroys an entity of kind T and gives its memory back to T's pool: what each kind's
    // Release calls. An entity that T's pool did not make is logged and left alone.
    template <class T>
    void Delete(T* entity)
    {
        static_assert(std::is_base_of_v<BEntity, T>, "only entities live in the entity pools");
        if (!entity) return;
        auto found = m_pools.find(std::type_index(typeid(T)));
        if (found == m_pools.end() || !static_cast<EntityPool<T>&>(*found->second).Delete(entity))
            qlog::Write("<EntityManager::Delete>Entity given back to a pool that did not make it.\n");
    }

    // A new vehicle in the vehicle pool (null when no memory is left).
    Vehicle* NewVehicle();
    // A new projectile in the projectile pool, not yet a copy of any prototype (null when no
    // memory is left).
    Projectile* NewProjectile();

    // The received kinds by type tag: vehicles are known from the start; crates, projectiles and
    // props are set by their kinds. Null for a type that no kind has set (or out of range).
    static void SetRecordKind(std::int32_t type, RecordKind kind);
    static const RecordKind* GetRecordKind(std::int32_t type);

    // True when T's pool made this entity (and has not yet taken it back).
    template <class T>
    bool PoolOwns(const T* entity) const
    {
        auto found = m_pools.find(std::type_index(typeid(T)));
        return found != m_pools.end() && static_cast<const EntityPool<T>&>(*found->second).Owns(entity);
    }

    // Maps the entity under id and stores the id in it; true when it was mapped. A null entity
    // is logged; an id already mapped is logged and the new entity released (the mapped one
    // stays).
    bool AddEntity(std::int32_t id, BEntity* entity);
    BEntity* GetEntity(std::int32_t id) const;
    // Takes the entity out of the map, then releases it; an unknown id does nothing.
    void RemoveEntity(std::int32_t id);
    std::size_t GetEntityCount() const { return m_entities.size(); }
    const std::map<std::int32_t, BEntity*>& GetEntities() const { return m_entities; }

    // The host's authoritative update and a client's update of its copies, every entity in
    // ascending id order.
    void UpdateAll();
    void UpdateAllRemote();
    // Draws every entity without a geom, and every entity whose geom's box is not wholly outside
    // the frustum; returns how many of the latter were drawn.
    int DrawAll(const Frustum& frustum);

    void ClearRefreshFlags();
    // After a world snapshot has set the refreshed flag of every entity it carried: every entity
    // that was not carried and has no removal pending gets a RemoveEntityEvent posted and its
    // removal-pending flag set; the others have their refreshed flag cleared.
    void RemoveStaleEntities();

    // The steps of the add and remove events: see AddEntityEvent and RemoveEntityEvent. A
    // removal names the entity by id and serial; it does nothing unless the manager is inited and
    // maps that very entity under the id.
    void HandleAddEvent(std::int32_t id, BEntity* entity);
    void HandleRemoveEvent(std::int32_t id, std::uint64_t serial);

    void SetHostBroadcasts(HostBroadcasts broadcasts) { m_host = std::move(broadcasts); }
    const HostBroadcasts& GetHostBroadcasts() const { return m_host; }

    // The last pickup message (cut to MaxMessageLength characters).
    void SetMessage(std::string_view message);
    const std::string& GetMessage() const { return m_message; }

private:
    template <class T>
    EntityPool<T>& PoolFor()
    {
        std::unique_ptr<EntityPoolBase>& slot = m_pools[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<EntityPool<T>>();
        return static_cast<EntityPool<T>&>(*slot);
    }

    // Calls f on every mapped entity in ascending id order; an entity that f adds or removes
    // cannot derail the walk.
    template <class F>
    void ForEach(F&& f)
    {
        for (auto it = m_entities.begin(); it != m_entities.end();) {
            const std::int32_t id = it->first;
            f(*it->second);
            it = m_entities.upper_bound(id);
        }
    }

    std::atomic<bool> m_inited{false};
    std::map<std::int32_t, BEntity*> m_entities;
    // Declared after the map, so the map still stands while the pools destroy the entities left
    // in them.
    std::map<std::type_index, std::unique_ptr<EntityPoolBase>> m_pools;
    std::string m_message;
    HostBroadcasts m_host;
};
