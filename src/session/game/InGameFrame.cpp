/*
 * Runs one frame for any in-game state, with the differences between races passed in as pointers
 * and flags. Subsystems are looked up as singletons and skipped when absent, so a frame also works
 * without a graphics device or sound. The HUD sub-states are updated exactly once on either path,
 * because they carry the game's rules as well as its texts. Physics steps before the inputs are
 * applied, so an input acts on the cars from the next step on.
 */
#include "session/game/InGameFrame.h"

#include "app/StateManager.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/gfx/Device.h"
#include "render/Camera.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleSystem.h"
#include "session/game/ColorCycle.h"
#include "session/game/PlayerManager.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudGeometry.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

void DrawWindows()
{
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->Draw();
}

void UpdateSubStates(StateManager* hudStates)
{
    if (hudStates) hudStates->Update();
}

}  // namespace

void HandleQueuedActions(Camera* camera)
{
    InputManager* input = InputManager::Instance();
    const PlayerManager* players = PlayerManager::Instance();
    auto* car = players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
    // Returning here leaves the queue untouched, so actions pressed while there is no local car
    // wait until there is one.
    if (!input || !car) return;
    auto& queue = input->GetActionQueue();
    while (!queue.empty()) {
        const InputAction action = queue.front();
        queue.pop_front();
        switch (action) {
        case ActionNextWeapon:
            // The current slot is read afresh for each action, so two queued presses in one frame
            // move on two slots.
            car->SetCurrentWeapon(hud::NextWeaponSlot(car->GetCurrentWeapon()));
            break;
        case ActionPreviousWeapon:
            car->SetCurrentWeapon(hud::PreviousWeaponSlot(car->GetCurrentWeapon()));
            break;
        case ActionChat:
            if (HUD* overlay = HUD::Instance()) overlay->ToggleChat();
            break;
        case ActionCameraMode:
            if (camera) camera->CycleMode();
            break;
        default:
            break;
        }
    }
}

void RunInGameFrame(const InGameFrame& frame)
{
    if (PhysicsWorld* physics = PhysicsWorld::Instance()) physics->Step();
    // A host applies the inputs of all players itself; the callback is used only where no Server
    // exists, so the two never both drive the cars in a frame.
    if (Server* server = Server::Instance()) server->ApplyAllInputs();
    else if (frame.clientInputs) frame.clientInputs();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->Update();
    if (frame.camera) frame.camera->Update();
    const Timer* timer = Timer::Instance();
    // Without a timer the particles get a step of 0.
    if (ParticleSystem* particles = ParticleSystem::Instance())
        particles->Update(timer ? float(timer->GameDelta()) : 0.0f);

    // Each cast keeps the low eight bits: 0xFF336699 splits into 0x33, 0x66 and 0x99. The alpha is
    // dropped here.
    std::uint8_t r = std::uint8_t(frame.fixedColor >> 16), g = std::uint8_t(frame.fixedColor >> 8),
                 b = std::uint8_t(frame.fixedColor);
    if (frame.colors) {
        // The cycle is moved to the current time before its colour is read, otherwise the clear
        // would lag a frame behind.
        frame.colors->Update(timer ? float(timer->GameTime()) : 0.0f);
        frame.colors->GetColor(r, g, b);
    }
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr;
    if (device) {
        // Alpha is forced to full, so 0x33, 0x66 and 0x99 make 0xFF336699 whatever alpha the fixed
        // colour had.
        const std::uint32_t clear = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
        device->Clear(platform::gfx::kClearTarget | platform::gfx::kClearZBuffer | platform::gfx::kClearStencil, clear,
                      1.0f, 0);
        // Done before RenderScene, so the sky and the cleared background match within the same
        // frame.
        if (frame.setSkyColor) {
            graphics->SetSkyColor(r, g, b);
            graphics->ApplySkyColor();
        }
        device->BeginScene();
        if (frame.camera) frame.camera->RenderScene();
        const HUD* overlay = HUD::Instance();
        // The debug drawing needs the eye position, so it is left out without a camera.
        if (overlay && overlay->IsPhysicsDebug() && frame.camera)
            if (PhysicsWorld* physics = PhysicsWorld::Instance()) physics->DebugDraw(frame.camera->GetEye(), true);
        // Both orders stay between BeginScene and EndScene, because the sub-states draw their
        // texts while they update.
        if (frame.windowsBeforeSubStates) {
            DrawWindows();
            UpdateSubStates(frame.hudStates);
        } else {
            UpdateSubStates(frame.hudStates);
            DrawWindows();
        }
        device->EndScene();
        device->Present();
    } else {
        // Without a device the game still runs its sub-states: their timers are the game's rules.
        UpdateSubStates(frame.hudStates);
    }

    if (SoundManager* sound = SoundManager::Instance()) {
        // The camera was updated earlier in the frame, so the listener sits where the picture was
        // drawn from.
        if (frame.camera) {
            const Vector3 eye = frame.camera->GetEye();
            const Vector3 look = frame.camera->GetLookDirection();
            const Vector3 up = frame.camera->GetViewUp();
            sound->Update(&eye, nullptr, look.x, look.y, look.z, up.x, up.y, up.z);
        } else {
            sound->Update();
        }
    }

    const PlayerManager* players = PlayerManager::Instance();
    if (!players || !players->GetLocalVehicle()) return;
    // Handled after drawing, so a changed weapon or camera mode first shows in the next frame.
    HandleQueuedActions(frame.camera);
}
