#include "world/ItemManager.h"

#include "render/DirectedEmitter.h"
#include "render/ParticleSystem.h"
#include "world/Vehicle.h"

#include <algorithm>

ItemManager::ItemManager() = default;

ItemManager::~ItemManager() = default;

void ItemManager::Initialize(Vehicle& vehicle)
{
    m_vehicle = &vehicle;
    m_current = NoItem;
    for (std::size_t i = 0; i < ItemCount; ++i) {
        m_items[i].CopyFrom(ItemTable()[i]);
        m_items[i].readyTime = 0.0f;
    }
    m_counts.fill(0);
    m_time = 0.0f;
}

void ItemManager::Reset()
{
    m_current = NoItem;
    m_counts.fill(0);
    m_vehicle = nullptr;
}

bool ItemManager::UseItem(const ItemClock& clock)
{
    if (!m_vehicle || m_current >= ItemCount) return false;
    ItemDef& item = m_items[m_current];
    if (!item.IsReady(clock.gameTime)) return false;
    item.CopyFrom(ItemTable()[m_current]);
    item.readyTime = static_cast<float>(clock.gameTime) + ItemTable()[m_current].readyTime;
    if (item.use) item.use(item, *m_vehicle, clock);
    // An item used again while it still runs (the wall's cool-down is shorter than its time)
    // starts afresh in its one place on the list: twice there, its one copy would run twice as
    // fast.
    std::vector<std::uint8_t>& running = m_vehicle->ActiveItems();
    if (std::find(running.begin(), running.end(), m_current) == running.end()) running.push_back(m_current);
    // The record announces at most 255; a host that sends no snapshots keeps no more.
    if (m_vehicle->ItemsToSend().size() < 255) m_vehicle->ItemsToSend().push_back(m_current);
    m_current = NoItem;
    return true;
}

bool ItemManager::UpdateItem(std::uint8_t id, const ItemClock& clock)
{
    if (!m_vehicle || id >= ItemCount) return true;
    ItemDef& item = m_items[id];
    return !item.update || item.update(item, *m_vehicle, clock);
}

void ItemManager::ShowUse(std::uint8_t id, const ItemClock& clock)
{
    if (!m_vehicle || id >= ItemCount) return;
    ItemDef& item = m_items[id];
    // A fresh run from the table (the copy here never counts down), keeping the cool-down.
    const float ready = item.readyTime;
    item.CopyFrom(ItemTable()[id]);
    item.readyTime = ready;
    if (item.use) item.use(item, *m_vehicle, clock);
}

void ItemManager::KeepEmitter(DirectedEmitter* emitter)
{
    if (!emitter) return;
    // Emitters the particle system has ended since are forgotten.
    const std::vector<DirectedEmitter*> live = LiveEmitters();
    m_emitters = live;
    m_emitters.push_back(emitter);
}

std::vector<DirectedEmitter*> ItemManager::LiveEmitters() const
{
    std::vector<DirectedEmitter*> live;
    const ParticleSystem* particles = ParticleSystem::Instance();
    if (!particles || !m_vehicle) return live;
    for (std::size_t i = 0; i < particles->EmitterCount(); ++i) {
        auto* emitter = dynamic_cast<DirectedEmitter*>(particles->GetEmitter(i));
        if (emitter && emitter->GetOwner() == m_vehicle &&
            std::find(m_emitters.begin(), m_emitters.end(), emitter) != m_emitters.end())
            live.push_back(emitter);
    }
    return live;
}

void ItemManager::Release()
{
    for (DirectedEmitter* emitter : LiveEmitters()) emitter->LetGo();
    m_emitters.clear();
    for (ItemDef& item : m_items) item.emitter = nullptr;
}
