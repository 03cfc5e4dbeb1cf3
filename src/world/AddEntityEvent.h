#pragma once

#include "app/Event.h"

#include <cstdint>

class BEntity;

// Brings a new entity into the game at the next dispatch: spawns it, maps it under its id in the
// EntityManager and, while this process hosts, has the server announce it. The entity is one the
// manager made and nobody has mapped yet.
class AddEntityEvent : public Event {
public:
    AddEntityEvent(BEntity* entity, std::int32_t id);

    void HandleEvent() override;

    BEntity* entity;
    std::int32_t id;
};
