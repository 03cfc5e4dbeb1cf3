/*
 * Moves the client's copies of the cars each frame between the host's snapshots. ApplyAllInputs
 * sends every player's stored control bits through ApplyPlayerInput, which drives the car, carries
 * its pose over to the muzzle and sets the engine tone. The entities are updated after all the
 * cars have been driven.
 */
#include "session/net/Client.h"

#include <algorithm>
#include <cmath>

#include "input/InputManager.h"
#include "input/InputTypes.h"
#include "session/game/PlayerManager.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/EntityManager.h"
#include "world/Vehicle.h"
#include "world/WeaponManager.h"

namespace {
bool Held(std::uint32_t bits, int action) { return InputHeld(bits, action); }
}  // namespace

// Each band restarts the count of 800 per whole unit of speed. Without braking, 19 gives 19 * 800
// + 16100 = 31300, 25 gives 5 * 800 + 18100 = 22100, and from 95 up the cap holds it at 65 * 800 +
// 22100 = 74100.
int Client::EngineFrequency(float speed, bool braking)
{
    // Converting a NaN or an infinity to int is undefined, so such a speed counts as standing
    // still.
    if (!std::isfinite(speed)) speed = 0.0f;
    float x = speed;
    int base = 0;
    if (speed < 20.0f) {
        base = braking ? 12100 : 16100;
    } else if (speed < 50.0f) {
        base = braking ? 15100 : 18100;
        x = speed - 20.0f;
    } else {
        base = braking ? 17100 : 22100;
        x = std::min(speed - 30.0f, 65.0f);
    }
    return static_cast<int>(x) * 800 + base;
}

void Client::ApplyAllInputs()
{
    if (PlayerManager* players = PlayerManager::Instance())
        for (const auto& [id, player] : players->GetPlayers()) ApplyPlayerInput(player->inputBits, *player);
    if (EntityManager* entities = EntityManager::Instance()) entities->UpdateAllRemote();
}

void Client::ApplyPlayerInput(std::uint32_t bits, Player& player)
{
    EntityManager* entities = EntityManager::Instance();
    Vehicle* vehicle = entities ? dynamic_cast<Vehicle*>(entities->GetEntity(player.entityId)) : nullptr;
    if (!vehicle) return;

    std::int32_t mode = CarPhysics::Coast;
    WeaponManager& weapons = vehicle->GetWeapons();
    if (!vehicle->IsAlive()) {
        vehicle->GetCar().Drive(CarPhysics::Brake, -1);
        vehicle->SyncPoseFromChassis();
        weapons.UpdateMuzzle(vehicle->ChassisRotation(), vehicle->GetPosition(), false);
    } else {
        bool mouseAim = false;
        mode = DriveModeOf(bits);
        std::int32_t steer = 0;
        const PlayerManager* players = PlayerManager::Instance();
        if (players && players->GetLocalPlayer() == &player) {
            const LocalSteering local = SteerLocalPlayer(*vehicle, player, mode);
            steer = local.steer;
            mouseAim = local.mouseAim;
        }
        // A remote car's turret, weapon and item stay as the latest snapshot set them.
        if (Held(bits, ActionTurnLeft)) steer = 1;
        // Turn keys override the steering SteerLocalPlayer chose; with both held, the right one is
        // tested last and wins.
        if (Held(bits, ActionTurnRight)) steer = -1;
        vehicle->GetCar().Drive(mode, steer);
        // The pose is taken from the chassis after Drive and before UpdateMuzzle, which works from
        // the position it sets.
        vehicle->SyncPoseFromChassis();
        weapons.UpdateMuzzle(vehicle->ChassisRotation(), vehicle->GetPosition(), mouseAim);
    }
    if (SoundManager* sound = SoundManager::Instance())
        sound->UpdateSound(vehicle->GetEngineChannel(), &vehicle->GetPosition(), nullptr,
                           EngineFrequency(vehicle->GetVelocity().Length(), vehicle->IsAlive() && mode == CarPhysics::Brake));
}
