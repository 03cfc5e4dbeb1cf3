/*
 * Runs a playable level as a place to set checkpoints. Enter builds the physics world, loads the
 * level, starts the local player and the timed events, and hands the keyboard to the editor
 * through a HUD callback. Update then steps physics, applies inputs, moves the camera, draws and
 * feeds the sound listener each frame. Exit takes it all down, with the collision shapes going
 * before the world that holds them. A flag set at the end of Enter keeps Update idle when the
 * level did not load.
 */
#include "ai/editor/CheckpointEditorState.h"

#include <cstdlib>

#include "ai/editor/EditorTeardown.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/gfx/Device.h"
#include "platform/input/Cursor.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"
#include "session/game/InGameFrame.h"
#include "session/net/Client.h"
#include "session/net/SendControlsEvent.h"
#include "session/net/Server.h"
#include "sound/AmbientSoundEvent.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/Form.h"
#include "ui/hud/HUD.h"
#include "world/CollisionCategory.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"

CheckpointEditorState::CheckpointEditorState() = default;

CheckpointEditorState::~CheckpointEditorState() = default;

void CheckpointEditorState::Enter()
{
    if (Timer* timer = Timer::Instance()) timer->Reset();
    // Must come before CreateCursor and the level mesh: the cursor looks the world up through
    // PhysicsWorld::Instance, and the mesh is built in its space.
    m_world = std::make_unique<PhysicsWorld>();
    m_world->SetGravity(0.0f, -63.7f, 0.0f);

    Application* app = Application::Instance();
    if (app && app->GetWindow())
        platform::input::SetCursorClientPosition(app->GetWindow(), app->GetClientWidth() / 2, app->GetClientHeight() / 2);
    RegisterStandardRenderers();

    LevelManager* levels = LevelManager::Instance();
    if (!levels || !levels->Load(kLevel)) {
        // Without its level the editor cannot run: back to the menus, the bindings still saved at exit.
        qlog::Write("***LoadLevel failed***\n");
        qlog::Write("{CheckpointEditorState::Enter} The level \"Test_Big\" did not load; back to the menus.\n");
        if (app) app->GetStateManager().ChangeState(new MenuState());
        // Leaving here keeps m_running false, and neither the cursor nor the HUD has been made, so
        // no key can reach the editor.
        return;
    }
    if (m_levelMesh.BuildFromLevel(m_world->GetSpace(), levels->GetFile()))
        m_levelMesh.SetCollisionBits(CatLevel, MaskLevel);

    SendControlsEvent::Start();
    EventManager* events = EventManager::Instance();
    const Timer* timer = Timer::Instance();
    if (events && timer)
        events->Schedule(std::make_unique<AmbientSoundEvent>(std::rand()), TimerSpec{timer->RealTime(), 0.0, 1},
                         EventClock::Real);
    // Only a process with a server gets a local player and the world state ticks. The first tick
    // is due one Interval from now, not at once.
    if (Server* server = Server::Instance()) {
        server->InitializeLocalPlayer();
        if (events && timer)
            events->Schedule(std::make_unique<WorldStateTickEvent>(),
                             TimerSpec{timer->RealTime() + WorldStateTickEvent::Interval, WorldStateTickEvent::Interval, -1},
                             EventClock::Real);
    }
    if (Timer* t = Timer::Instance()) {
        t->Tick();
        t->SetRunning(true);  // the game clock runs
    }

    m_editor.CreateCursor();
    // The camera starts 60 up and 120 back, looking forward and slightly down. The view line falls
    // 0.3 per unit forward, so it passes over the origin at height 24.
    m_camera.SetEye({0.0f, 60.0f, -120.0f});
    m_camera.SetLookDirection(Normalize(Vector3(0.0f, -0.3f, 1.0f)));
    m_camera.SetTarget(nullptr);
    m_camera.SetMode(Camera::FreeFlight);

    auto hud = std::make_unique<HUD>();
    // The HUD keeps the address of m_camera, and its key callback captures this state, so it must
    // not outlive the state. Exit pops it from the desktop.
    hud->SetCamera(&m_camera);
    hud->SetOnKeyDown([this](gui::Widget*, std::uint8_t key, std::uint8_t) { HandleKey(key); });
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PushWindow(std::move(hud), true);
    m_running = true;
}

// The level mesh and the cursor's box were created in m_world's space, so both are destroyed
// before the world is reset.
void CheckpointEditorState::Exit()
{
    m_levelMesh.Destroy();
    m_editor.Clear(true);
    EndEditorGame();
    m_world.reset();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PopAll(true);
    m_running = false;
}

// Reached from the HUD's key callback. Keys without a case are ignored.
void CheckpointEditorState::HandleKey(std::uint8_t scanCode)
{
    switch (scanCode) {
    case 22: m_editor.RemoveLast(); break;                 // U
    case 25: m_editor.DropCursor(m_camera.GetEye()); break;  // P
    case 38: m_editor.Load(); break;                       // L
    case 50: m_editor.Save(); break;                       // M
    default: break;
    }
}

void CheckpointEditorState::Update()
{
    if (!m_running) return;  // the level did not load; the menus are on their way
    if (PhysicsWorld* physics = PhysicsWorld::Instance()) physics->Step();
    // A host applies the inputs of everyone through the server; the client path is taken only when
    // there is no server here.
    if (Server* server = Server::Instance()) server->ApplyAllInputs();
    else if (Client* client = Client::Instance()) client->ApplyAllInputs();
    m_camera.Update();
    const Timer* timer = Timer::Instance();
    // Particles follow the game clock rather than real time, and stand still if there is no timer.
    if (ParticleSystem* particles = ParticleSystem::Instance())
        particles->Update(timer ? float(timer->GameDelta()) : 0.0f);
    gui::Desktop* desktop = gui::Desktop::Instance();
    if (desktop) desktop->Update();

    GraphicsDevice* graphics = GraphicsDevice::Instance();
    if (platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr) {
        device->Clear(platform::gfx::kClearTarget | platform::gfx::kClearZBuffer | platform::gfx::kClearStencil,
                      kBackground, 1.0f, 0);
        // Later drawing lies over earlier: the scene, the checkpoints, the optional physics lines,
        // then the desktop with the HUD on top.
        device->BeginScene();
        m_camera.RenderScene();
        m_editor.Draw();
        const HUD* overlay = HUD::Instance();
        if (overlay && overlay->IsPhysicsDebug())
            if (PhysicsWorld* physics = PhysicsWorld::Instance()) physics->DebugDraw(m_camera.GetEye(), true);
        if (desktop) desktop->Draw();
        device->EndScene();
        device->Present();
    }
    if (SoundManager* sound = SoundManager::Instance()) {
        // The listener sits at the camera, so sounds are heard from the viewpoint and not from the
        // car.
        const Vector3 eye = m_camera.GetEye();
        const Vector3 look = m_camera.GetLookDirection();
        const Vector3 up = m_camera.GetViewUp();
        sound->Update(&eye, nullptr, look.x, look.y, look.z, up.x, up.y, up.z);
    }
    HandleQueuedActions(&m_camera);

    const InputManager* input = InputManager::Instance();
    if (input && input->KeyState(1)) {
        // Pending events are dropped before the state changes, so that the repeating world tick
        // and any waiting checkpoint event do not carry over into the menus.
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        if (Application* app = Application::Instance()) app->GetStateManager().ChangeState(new MenuState());
    }
}
