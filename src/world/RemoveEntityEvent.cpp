/*
 * Copies the entity's id and serial while it is made, so dispatch works from those values without
 * following the pointer.
 */
#include "world/RemoveEntityEvent.h"

#include "world/BEntity.h"
#include "world/EntityManager.h"

RemoveEntityEvent::RemoveEntityEvent(BEntity* entity)
    : entity(entity), id(entity ? entity->GetId() : BEntity::NoId), serial(entity ? entity->GetSerial() : 0)
{
}

void RemoveEntityEvent::HandleEvent()
{
    if (EntityManager* manager = EntityManager::Instance()) manager->HandleRemoveEvent(id, serial);
}
