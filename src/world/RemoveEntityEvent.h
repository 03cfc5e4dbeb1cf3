#pragma once

#include "app/Event.h"

#include <cstdint>

class BEntity;

// Takes an entity out of the game at the next dispatch: while this process hosts, the server
// announces the removal; then the EntityManager releases the entity. The id and serial are taken
// when the event is made, while the entity is surely alive, and the entity is only touched again
// when the manager still maps that very entity under that id: a removal left over from an earlier
// game, or one whose entity went some other way, does nothing, even when the pool has since built
// another entity at the same address.
class RemoveEntityEvent : public Event {
public:
    explicit RemoveEntityEvent(BEntity* entity);

    void HandleEvent() override;

    BEntity* entity;
    std::int32_t id;
    std::uint64_t serial;
};
