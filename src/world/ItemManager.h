#pragma once

#include "world/ItemDef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class DirectedEmitter;
class Vehicle;

// A car's power-ups: the item it holds (at most one), its copies of the five items with their
// cool-downs and running state, and the counts its record carries. Using the held item starts
// the item's effect; the car runs the effects of its running items every host frame.
class ItemManager {
public:
    static constexpr std::uint8_t NoItem = 255;

    ItemManager();
    ~ItemManager();
    ItemManager(const ItemManager&) = delete;
    ItemManager& operator=(const ItemManager&) = delete;

    // At the car's spawn: no item held, every item fresh from the table and ready at once,
    // counts 0.
    void Initialize(Vehicle& vehicle);
    // No item, counts 0, no car.
    void Reset();

    // The "Use Item" input, on the host: nothing without a held item or before its cool-down has
    // passed (the car keeps it); otherwise the item starts afresh, joins the car's running and
    // announced items, and is used up. True when an item was used.
    bool UseItem(const ItemClock& clock);
    bool UseItem() { return UseItem(ItemClock::Now()); }
    // One frame of a running item; true once it has finished (an id that names no item has).
    bool UpdateItem(std::uint8_t id, const ItemClock& clock);
    // A client's copy of a car that used an item on the host: the item's start, so that its
    // sparks, sounds and glow show here too. Ids that name no item are ignored.
    void ShowUse(std::uint8_t id, const ItemClock& clock);
    // The car is going away: the items' emitters let go of it and end. Its sounds stop with it.
    void Release();

    std::uint8_t GetCurrentItem() const { return m_current; }
    // Ids that name no item mean none.
    void SetCurrentItem(std::uint8_t id) { m_current = id < ItemCount ? id : NoItem; }

    std::array<std::int16_t, ItemCount>& Counts() { return m_counts; }
    const std::array<std::int16_t, ItemCount>& Counts() const { return m_counts; }
    float GetTimeAccumulator() const { return m_time; }
    void AddTime(float ms) { m_time += ms; }

    ItemDef& GetItem(std::size_t id) { return m_items[id < ItemCount ? id : 0]; }
    const ItemDef& GetItem(std::size_t id) const { return m_items[id < ItemCount ? id : 0]; }
    Vehicle* GetVehicle() const { return m_vehicle; }

    // An emitter an item attached to the car: it is let go when the car goes.
    void KeepEmitter(DirectedEmitter* emitter);
    // The items' emitters that the particle system still runs for this car.
    std::vector<DirectedEmitter*> LiveEmitters() const;

private:
    std::array<ItemDef, ItemCount> m_items;
    std::array<std::int16_t, ItemCount> m_counts{};
    std::uint8_t m_current = NoItem;
    float m_time = 0.0f;
    Vehicle* m_vehicle = nullptr;
    std::vector<DirectedEmitter*> m_emitters;
};
