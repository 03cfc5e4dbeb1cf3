/*
 * Holds the constant table of items and the per-use reset that copies an entry from it.
 * ItemManager copies an entry into a car's own ItemDef, whose routines then change that copy while
 * the table stays as built.
 */
#include "world/ItemDef.h"

#include "app/Timer.h"
#include "world/ItemRoutines.h"

ItemClock ItemClock::Now()
{
    ItemClock clock;
    if (const Timer* timer = Timer::Instance()) {
        clock.gameTime = timer->GameTime();
        clock.frameMs = static_cast<float>(timer->GameDelta());
        clock.realTime = timer->RealTime();
    }
    return clock;
}

ItemDef::ItemDef() : NetObject(TypeItemDef) {}

ItemDef::ItemDef(std::int32_t id, float coolDown, float duration, ItemUseRoutine use, ItemUpdateRoutine update)
    : NetObject(TypeItemDef), id(id), readyTime(coolDown), duration(duration), use(use), update(update)
{
}

void ItemDef::CopyFrom(const ItemDef& entry)
{
    id = entry.id;
    // This is still a cool-down length; UseItem then adds the game time, so nitro used at 10000 is
    // ready again at 12000.
    readyTime = entry.readyTime;
    duration = entry.duration;
    use = entry.use;
    update = entry.update;
    started = 0;
    soundChannel = -1;
    emitter = nullptr;
    accumulator = 0.0f;
}

const std::array<ItemDef, ItemCount>& ItemTable()
{
    // Entries must stay in ItemId order, because ItemManager uses an item's id as the index here.
    static const std::array<ItemDef, ItemCount> table{{
        {ItemNitro, 2000.0f, 1500.0f, UseNitro, UpdateNitro},
        {ItemHealthPack, 1500.0f, 1000.0f, UseHealthPack, UpdateHealthPack},
        {ItemAbsorbingShield, 15000.0f, 10000.0f, UseAbsorbingShield, UpdateAbsorbingShield},
        {ItemReflectingShield, 15000.0f, 10000.0f, UseReflectingShield, UpdateReflectingShield},
        {ItemShieldWall, 1000.0f, 10000.0f, UseShieldWall, UpdateShieldWall},
    }};
    return table;
}

const char* ItemName(int id)
{
    switch (id) {
    case ItemNitro: return "Nitro";
    case ItemHealthPack: return "Health Pack";
    case ItemAbsorbingShield: return "Absorbing Shield";
    case ItemReflectingShield: return "Reflecting Shield";
    case ItemShieldWall: return "Shield Wall";
    default: return "Unknown";
    }
}
