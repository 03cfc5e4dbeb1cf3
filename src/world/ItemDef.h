#pragma once

#include "world/NetObject.h"

#include <array>
#include <cstddef>
#include <cstdint>

class DirectedEmitter;
class Vehicle;
class ItemDef;

// The clocks an item runs by in one call: the game clock and its frame time (milliseconds), and
// the real clock that the sound stops and the wall's removal are scheduled on.
struct ItemClock {
    double gameTime = 0.0;
    float frameMs = 0.0f;
    double realTime = 0.0;

    // From the Timer (all zero without one).
    static ItemClock Now();
};

// A used item's start on a car, and its per-frame effect while it runs (true once finished).
using ItemUseRoutine = void (*)(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);
using ItemUpdateRoutine = bool (*)(ItemDef& item, Vehicle& vehicle, const ItemClock& clock);

// One of the five power-ups a blue crate hands out. In the item table the ready time holds the
// item's cool-down; in a car's copy it is the game time from which the item can be used again.
class ItemDef : public NetObject {
public:
    ItemDef();
    ItemDef(std::int32_t id, float coolDown, float duration, ItemUseRoutine use, ItemUpdateRoutine update);
    ItemDef(const ItemDef&) = default;
    ItemDef& operator=(const ItemDef&) = default;

    // Items are never sent as entities: nothing is written or read, and they touch nothing.
    void Write(ByteStreamWriter&) override {}
    void Read(ByteStreamReader&) override {}
    void Touch(NetObject*, const Vector3&, const Vector3&) override {}

    // Takes the table entry's id, cool-down, duration and routines; a fresh run: not started, no
    // sound, no emitter, accumulator 0.
    void CopyFrom(const ItemDef& entry);
    bool IsReady(double gameTime) const { return readyTime <= gameTime; }

    std::int32_t id = -1;
    float readyTime = 0.0f;
    float duration = 0.0f;
    ItemUseRoutine use = nullptr;
    ItemUpdateRoutine update = nullptr;
    std::int32_t started = 0;
    int soundChannel = -1;
    // The last emitter the use made; the particle system owns it.
    DirectedEmitter* emitter = nullptr;
    float accumulator = 0.0f;
};

enum ItemId : std::uint8_t {
    ItemNitro = 0,
    ItemHealthPack = 1,
    ItemAbsorbingShield = 2,
    ItemReflectingShield = 3,
    ItemShieldWall = 4,
};
inline constexpr std::size_t ItemCount = 5;

// The five items with their cool-downs, durations and routines, built once.
const std::array<ItemDef, ItemCount>& ItemTable();
// "Nitro", "Health Pack", "Absorbing Shield", "Reflecting Shield", "Shield Wall"; "Unknown" for
// any other id.
const char* ItemName(int id);
