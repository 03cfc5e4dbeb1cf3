/*
 * Samples the local player's held actions, together with its car's aim, weapon slot and held item,
 * into one input message and hands it to the client for sending. Start puts the event on the
 * real-time clock, and each tick builds a fresh message, so nothing carries over between ticks.
 */
#include "session/net/SendControlsEvent.h"

#include "app/EventManager.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/Client.h"
#include "world/EntityManager.h"
#include "world/Vehicle.h"

#include <memory>

void SendControlsEvent::HandleEvent()
{
    PlayerManager* players = PlayerManager::Instance();
    Client* client = Client::Instance();
    const Player* local = players ? players->GetLocalPlayer() : nullptr;
    if (!local || !client) return;

    auto input = std::make_unique<CL_Input_Event>();
    // Bit i stands for action i, the layout InputHeld tests: actions 0 and 3 held give 1 + 8 = 9.
    if (const InputManager* manager = InputManager::Instance())
        for (int i = 0; i < kActionCount; ++i)
            if (manager->IsActionHeld(static_cast<InputAction>(i))) input->inputBits |= 1u << i;
    input->heldItem = CL_Input_Event::NoItem;
    const EntityManager* entities = EntityManager::Instance();
    if (const auto* vehicle = entities ? dynamic_cast<const Vehicle*>(entities->GetEntity(local->entityId)) : nullptr) {
        input->aim = vehicle->AimDirection();
        input->weaponSlot = static_cast<std::uint8_t>(vehicle->GetCurrentWeapon());
        input->heldItem = vehicle->GetItemManager().GetCurrentItem();
    } else {
        // Without a car the aim and weapon slot keep the message's defaults.
        input->heldItem = 0;
    }
    client->SendEvent(std::move(input));
}

void SendControlsEvent::Start()
{
    EventManager* events = EventManager::Instance();
    const Timer* timer = Timer::Instance();
    if (!events || !timer) return;
    events->Schedule(std::make_unique<SendControlsEvent>(), TimerSpec{timer->RealTime(), Interval, -1},
                     EventClock::Real);
}
