/*
 * Carries an entity and its id to the EntityManager, which is looked up only at dispatch; without
 * one the entity stays unmapped.
 */
#include "world/AddEntityEvent.h"

#include "app/Log.h"
#include "world/EntityManager.h"

AddEntityEvent::AddEntityEvent(BEntity* entity, std::int32_t id) : entity(entity), id(id) {}

void AddEntityEvent::HandleEvent()
{
    EntityManager* manager = EntityManager::Instance();
    if (!manager) {
        qlog::Write("<AddEntityEvent>No entity manager: entity dropped.\n");
        return;
    }
    manager->HandleAddEvent(id, entity);
}
