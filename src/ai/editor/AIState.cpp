/*
 * Runs the navigation mesh editor as an application state. Enter sets up the physics world, level,
 * pick ray, camera and panel, and Exit takes them down. Each Update steps the world, where the
 * pick ray reports the cell under the view, then runs the panel, draws and handles keys. Construct
 * or LoadBuilder fills the builder mesh, and Export derives from it the navigation mesh, its pick
 * geometry, the optional routes and the render buffers. m_exportCells leads from an exported
 * cell's index back to its builder cell, which is how marks and links made on the selection reach
 * the builder.
 */
#include "ai/editor/AIState.h"

#include <cstring>

#include "ai/RouteTable.h"
#include "ai/editor/EditorMeshLists.h"
#include "ai/editor/EditorTeardown.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/Window.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/Device.h"
#include "platform/input/Cursor.h"
#include "platform/panel/Panel.h"
#include "render/Camera.h"
#include "render/CameraTarget.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleSystem.h"
#include "world/BEntity.h"
#include "render/StandardRenderers.h"
#include "session/game/PlayerManager.h"
#include "session/net/SendControlsEvent.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/CollisionCategory.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"

using namespace platform::gfx;

namespace {

constexpr uint32_t kEditorBackground = 0xFF323232u;  // (255, 50, 50, 50)

Device* GameDevice()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    return graphics ? graphics->GetDevice() : nullptr;
}

void CentreCursor()
{
    Application* app = Application::Instance();
    if (!app || !app->GetWindow()) return;
    platform::input::SetCursorClientPosition(app->GetWindow(), app->GetClientWidth() / 2, app->GetClientHeight() / 2);
}

bool CtrlHeld()
{
    const InputManager* input = InputManager::Instance();
    return input && (input->KeyState(kKeyLeftControl) || input->KeyState(157));
}

}  // namespace

// Starting values only: the panel's Construct command overwrites all of them except unusedNumber
// and unusedFlag.
AIState::AIState()
{
    m_parameters.snapDistance = 10.0f;
    m_parameters.minArea = 10.0f;
    m_parameters.minPerimeter = 50.0f;
    m_parameters.unusedNumber = 5.0f;
    m_parameters.areaDiscard = m_parameters.perimeterDiscard = m_parameters.unusedFlag = true;
    m_parameters.cleanVertices = m_parameters.cleanMesh = true;
}

AIState::~AIState() = default;

// Null while another state, such as the menus, is current. The dialog finds its target through
// this call, so its commands then reach nobody.
AIState* AIState::Current()
{
    Application* app = Application::Instance();
    return app ? dynamic_cast<AIState*>(app->GetStateManager().Current()) : nullptr;
}

void AIState::Enter()
{
    // The panel lives as long as the editor runs and is never closed by the player.
    m_dialog = std::make_unique<AIEditorDialog>([] { return static_cast<AIEditorTarget*>(AIState::Current()); },
                                                [] { return Timer::Instance() ? uint32_t(Timer::Instance()->GameTime()) : 0u; });

    if (Timer* timer = Timer::Instance()) timer->Reset();
    m_world = std::make_unique<PhysicsWorld>();
    m_world->SetGravity(0.0f, -63.7f, 0.0f);

    CentreCursor();
    if (InputManager* input = InputManager::Instance()) input->FlushKeyboard();
    RegisterStandardRenderers();

    // A failed load returns before the pick ray, camera and panel exist, which is one reason the
    // other methods test these for null.
    LevelManager* levels = LevelManager::Instance();
    if (!levels || !levels->Load(kLevel)) {
        // The editor cannot run without its level: back to the menus, the bindings still saved at exit.
        qlog::Write("***LoadLevel failed***\n");
        qlog::Write("{AIState::Enter} The level \"Test_Big\" did not load; back to the menus.\n");
        if (Application* app = Application::Instance()) app->GetStateManager().ChangeState(new MenuState());
        return;
    }

    if (Device* device = GameDevice()) {
        Light light;
        light.type = kLightPoint;
        light.position = {0.0f, 300.0f, 0.0f};
        light.range = 2000.0f;
        light.falloff = 1.0f;
        light.attenuation0 = 1.0f;
        light.diffuse = {0.25f, 0.25f, 0.25f, 0.0f};
        device->SetLight(0, light);
        device->LightEnable(0, true);
        // Light 1 reuses the settings of light 0 with a brighter colour. Light 0 stays at its
        // place above the origin, while Update carries light 1 along with the camera.
        light.diffuse = {0.55f, 0.55f, 0.55f, 0.0f};
        device->SetLight(1, light);
        device->LightEnable(1, true);
    }

    Space* space = m_world->GetSpace();
    m_pickRay = std::make_unique<RayGeom>();
    if (m_pickRay->Create(space)) {
        // The callback holds a plain pointer to this state, which owns the ray and deletes it in
        // Exit.
        m_pickRay->SetHitCallback([this](std::int32_t triangle) { OnPickRayHit(triangle); });
        m_pickRay->SetClosestHit(true);
        // As long as the camera's far plane, so a cell that can be seen straight ahead can also be
        // picked.
        m_pickRay->SetLength(20000.0f);
        m_pickRay->SetCollisionBits(CatCellRay, MaskCellRay);
    }

    // The level's collision mesh as the race has it: the navigation mesh's rays pass through it.
    if (m_levelMesh.BuildFromLevel(space, levels->GetFile())) m_levelMesh.SetCollisionBits(CatLevel, MaskLevel);

    m_camera = std::make_unique<Camera>();
    m_camera->SetTarget(nullptr);
    m_camera->SetMode(Camera::FreeFlight);
    m_camera->SetFarPlane(20000.0f);
    m_camera->SetEye({0.0f, 120.0f, -260.0f});
    // Normalised to about (0, -0.33, 0.94), a look some 19 degrees below the horizon.
    m_camera->SetLookDirection(Normalize(Vector3(0.0f, -0.35f, 1.0f)));
    m_camera->ApplyProjection();

    SendControlsEvent::Start();
    if (Server* server = Server::Instance()) server->InitializeLocalPlayer();

    if (Device* device = GameDevice()) {
        Application* app = Application::Instance();
        // With no application or a client height of 0, the back buffer's height stands in, so the
        // panel is not laid out for a window of no height.
        const int height = app && app->GetClientHeight() > 0 ? app->GetClientHeight() : int(device->BackBufferHeight());
        m_panel = std::make_unique<platform::Panel>(device, m_dialog->GetModel(), 4, height);
    }
    if (Timer* timer = Timer::Instance()) {
        timer->Tick();
        timer->SetRunning(true);  // the game clock runs
    }
    platform::ShowCursor(true);
    m_entered = true;
}

// The order matters. The panel was given the dialog's model, so it goes before the dialog. The
// level mesh, the pick ray and the navigation geometry (destroyed in Clear) were made in the
// physics world's space, so they go before the world.
void AIState::Exit()
{
    m_panel.reset();
    m_dialog.reset();
    m_levelMesh.Destroy();
    m_pickRay.reset();
    Clear();
    EndEditorGame();
    m_world.reset();
    m_camera.reset();
    platform::ShowCursor(false);
    m_entered = false;
}

void AIState::Update()
{
    if (!m_world) return;  // the level did not load; the menus are on their way
    InputManager* input = InputManager::Instance();

    // Reset before the step, because OnPickRayHit sets it when the ray meets a cell; a frame in
    // which the ray hits none leaves -1.
    m_pickedCell = -1;
    m_world->Step();
    if (Server* server = Server::Instance()) server->ApplyAllInputs();

    const bool panelHasMouse = m_panel && m_panel->WantsMouse();
    if (m_mouseLook && m_camera) {
        m_camera->Update();
        // Aimed after this frame's step, so the new view is picked from in the next one. With
        // mouse look off the ray keeps its last aim.
        if (m_pickRay) m_pickRay->Set(m_camera->GetEye(), m_camera->GetLookDirection());
        if (Device* device = GameDevice()) {
            Light light;
            // The light is read back, moved and set again, so its colour and range stay as Enter
            // made them.
            if (platform::Succeeded(device->GetLight(1, light))) {
                const Vector3& eye = m_camera->GetEye();
                light.position = {eye.x, eye.y, eye.z};
                device->SetLight(1, light);
            }
        }
        // Putting the cursor back each frame keeps the window's edge from stopping the look.
        CentreCursor();
    }
    (void)panelHasMouse;

    if (ParticleSystem* particles = ParticleSystem::Instance())
        particles->Update(Timer::Instance() ? float(Timer::Instance()->GameDelta()) : 0.0f);

    // Runs before the drawing, so what a panel command changes is seen in the same frame.
    UpdatePanel();
    if (Device* device = GameDevice()) {
        device->Clear(kClearTarget | kClearZBuffer | kClearStencil, kEditorBackground, 1.0f, 0);
        device->BeginScene();
        Render();
        if (m_panel) m_panel->Draw();
        device->EndScene();
        device->Present();
    }

    if (SoundManager* sound = SoundManager::Instance(); sound && m_camera) {
        const Vector3 eye = m_camera->GetEye();
        const Vector3 still(0.0f, 0.0f, 0.0f);
        const Vector3 front = m_camera->GetLookDirection();
        sound->Update(&eye, &still, front.x, front.y, front.z, 0.0f, 1.0f, 0.0f);
    }

    if (!input) return;
    const bool panelHasKeys = m_panel && m_panel->WantsKeyboard();
    if (!panelHasKeys && input->KeyState(1)) {
        // Drops the waiting events, so none that the editor queued is handled once the menus run.
        // The return after the state change keeps this frame from doing anything more with a state
        // that is being left.
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        if (Application* app = Application::Instance()) app->GetStateManager().ChangeState(new MenuState());
        return;
    }
    // While the panel takes the keyboard, typing into a field must not also set off the editor's
    // letter keys.
    if (panelHasKeys) return;
    // Only presses count: M is a toggle, and acting on its release as well would undo it at once.
    for (const KeyEvent& event : input->GetKeyEvents())
        if (event.flags & kKeyFlagPressed) HandleKey(event.scanCode);
}

void AIState::UpdatePanel()
{
    if (!m_dialog) return;
    // Ticked before the test for a panel, so a held-back tilt update is carried out even when
    // there is no device to draw a panel on.
    m_dialog->Tick();
    if (!m_panel) return;
    platform::PanelInput in;
    if (InputManager* input = InputManager::Instance()) {
        // While the camera looks with the mouse the cursor is held at the centre: the panel
        // takes the mouse only once mouse look is off (M).
        if (!m_mouseLook) {
            in.mouseX = input->GetCursorX();
            in.mouseY = input->GetCursorY();
            for (int i = 0; i < 3; ++i) in.buttons[i] = (input->GetMouseButtons()[i] & 0x80) != 0;
            in.wheel = input->KeyState(259) ? 1.0f : (input->KeyState(260) ? -1.0f : 0.0f);
        } else {
            // A point far outside every control, so the held cursor cannot hover over or click
            // anything.
            in.mouseX = in.mouseY = -100000;
        }
        in.ctrl = CtrlHeld();
        in.shift = input->KeyState(42) || input->KeyState(54);
        for (const KeyEvent& event : input->GetKeyEvents()) {
            const bool pressed = (event.flags & kKeyFlagPressed) != 0;
            in.keys.push_back({event.scanCode, pressed});
            if (pressed) {
                const unsigned char c = input->CharFromKey(event.scanCode, event.flags);
                // Only printable ASCII, 32 to 126, is passed on as text. A control character such
                // as backspace (8) reaches the panel only as a key in in.keys.
                if (c >= 32 && c < 127) in.characters.push_back(char(c));
            }
        }
    }
    const Timer* timer = Timer::Instance();
    // Real time in seconds, so 20 ms becomes 0.02; the panel does not depend on the game clock
    // running. Without a timer a frame counts as a sixtieth of a second.
    m_panel->Update(in, timer ? float(timer->RealDelta() / 1000.0) : 1.0f / 60.0f);
}

void AIState::HandleKey(uint8_t scanCode)
{
    switch (scanCode) {
    case 16:  // Q
        if (m_camera) m_camera->CycleMode();
        break;
    case 30:  // A
        if (PlayerManager* players = PlayerManager::Instance(); players && m_camera) {
            if (BEntity* next = players->NextPlayer()) {
                // The camera turns to the next player only if that entity is a CameraTarget;
                // otherwise it keeps its present view.
                if (auto* target = dynamic_cast<CameraTarget*>(next)) m_camera->SetupChase(target, Camera::kSpectatorChase);
            }
        }
        break;
    case 38: LinkSelected(); break;  // L
    case 44:                         // Z
        if (m_camera) {
            m_camera->SetTarget(nullptr);
            m_camera->SetMode(Camera::FreeFlight);
        }
        break;
    case 50:  // M
        m_mouseLook = !m_mouseLook;
        // A free cursor moves over the panel; the camera's look holds it in the window.
        if (InputManager* input = InputManager::Instance()) input->ConfineCursor(m_mouseLook);
        break;
    case 183:                                    // Print Screen
        if (GraphicsDevice* graphics = GraphicsDevice::Instance()) {
            // The counter goes up with each picture, so consecutive ones get different file names.
            const std::string name = "qor_" + std::to_string(m_screenshotCounter++) + ".bmp";
            graphics->SaveScreenshot(name.c_str());
        }
        break;
    case 199: SetTiltFlag(false); break;       // Home
    case 207: SetTiltFlag(true); break;        // End
    case 210: SetForcedDiscard(false); break;  // Insert
    case 211: SetForcedDiscard(true); break;   // Delete
    default: break;
    }
}

// Clear comes first because m_exportCells points at the builder's cells, and those pointers must
// not be kept across a rebuild of the builder mesh.
void AIState::Construct()
{
    Clear();
    if (LevelManager* levels = LevelManager::Instance(); levels && levels->IsLoaded())
        m_builder.Construct(levels->GetFile(), m_parameters);
    m_constructed = true;
}

// Only stores the options; they take effect at the next Export.
void AIState::SetExportOptions(bool forceDiscard, bool tiltDiscard, bool buildRoutes, float minTilt, float maxTilt)
{
    m_forceDiscard = forceDiscard;
    m_tiltDiscard = tiltDiscard;
    m_buildRoutes = buildRoutes;
    m_minTilt = minTilt;
    m_maxTilt = maxTilt;
}

// Clear also empties the selection and the forced and tilted lists, since they hold indices of the
// previous export, which may name other cells in the new one. The builder fills m_navMesh and
// m_exportCells together, and everything after that is made from m_navMesh.
void AIState::Export()
{
    Clear();
    m_builder.Export(m_navMesh, &m_exportCells, m_forceDiscard, m_tiltDiscard, m_minTilt, m_maxTilt);
    // An export without a fresh route table keeps none, so the drivers never follow routes of
    // other cells.
    m_navMesh.routes.clear();
    // The pick ray hits this geometry, and its GetCell turns a triangle back into a cell index; it
    // has to be rebuilt whenever the cells change.
    if (PhysicsWorld* world = PhysicsWorld::Instance()) m_navGeom.BuildFromNavMesh(world->GetSpace(), m_navMesh);
    if (m_buildRoutes) {
        qlog::Write("building route table.\n");
        // Needs the finished cells. The table has count x count entries, so 3000 cells make 9
        // million. A mesh the build refuses is left without a table.
        BuildRouteTable(m_navMesh);
        qlog::Write("Done building route table.\n");
    }
    UpdateRenderBuffers();
    if (m_dialog) m_dialog->SetNumCells(int(m_navMesh.cells.size()));
}

// The mesh file gets m_navMesh as the last Export left it, so later marks and links are not in it.
// Export must also come between Construct and Save, because Construct empties m_navMesh.
void AIState::Save()
{
    m_builder.Save(kBuilderFile);
    m_navMesh.Save(kMeshFile);
}

// Does not call Clear, so the pointers in m_exportCells belong to the time before the load until
// Export refills them. The panel exports straight after this call; any other caller has to do the
// same.
void AIState::LoadBuilder()
{
    m_builder.Load(kBuilderFile);
    m_constructed = true;
}

// Drops everything derived from the last export together, since the lists, geometry and buffers
// all refer to its cells. The builder mesh and m_constructed are left alone, so Export can start
// from here.
void AIState::Clear()
{
    m_selection.clear();
    m_forced.clear();
    m_tilted.clear();
    m_navGeom.Destroy();
    m_navVertices.reset();
    m_cellIndices.reset();
    m_cellIndexCount = 0;
    m_navMesh.cells.clear();
    m_navMesh.vertices.clear();
    m_navMesh.routes.clear();
    m_exportCells.clear();
    m_loggedRouteFrom = m_loggedRouteTo = -1;
}

BuilderCell* AIState::BuilderCellOf(int cell) const
{
    // The sign is tested before the cast, because -1 as an unsigned index would be a huge number.
    // Callers must expect null.
    return cell >= 0 && std::size_t(cell) < m_exportCells.size() ? m_exportCells[std::size_t(cell)] : nullptr;
}

// Records the cell under the ray on every hit, pressed or not. Selecting depends on the left
// button being held, not on a fresh press, so sweeping the view with Ctrl and the button down adds
// each cell the ray reports. A press meant for the panel selects nothing.
void AIState::OnPickRayHit(std::int32_t triangle)
{
    const std::int32_t cell = m_navGeom.GetCell(triangle);
    if (cell < 0) return;
    m_pickedCell = cell;
    const InputManager* input = InputManager::Instance();
    if (!input || !input->KeyState(kKeyLeftButton)) return;
    if (m_panel && m_panel->WantsMouse()) return;
    SelectPicked(CtrlHeld());
}

void AIState::SelectPicked(bool add)
{
    if (m_pickedCell < 0) return;
    if (!add) m_selection.clear();
    editormesh::InsertCell(m_selection, m_pickedCell);
}

// The mark is kept twice: on the builder cell, where it outlives an export, and in m_forced, which
// Clear empties. The navigation mesh itself is not changed here. The index buffer is rebuilt once,
// after the whole selection is done.
void AIState::SetForcedDiscard(bool set)
{
    for (int cell : m_selection) {
        BuilderCell* builderCell = BuilderCellOf(cell);
        if (!builderCell) continue;
        builderCell->forcedDiscard = set;
        if (set) editormesh::InsertCell(m_forced, cell);
        else editormesh::EraseCell(m_forced, cell);
    }
    UpdateForcedIndexBuffer();
}

// Works as SetForcedDiscard does, with the tilt mark and its own list and buffer.
void AIState::SetTiltFlag(bool set)
{
    for (int cell : m_selection) {
        BuilderCell* builderCell = BuilderCellOf(cell);
        if (!builderCell) continue;
        builderCell->tiltFlag = set;
        if (set) editormesh::InsertCell(m_tilted, cell);
        else editormesh::EraseCell(m_tilted, cell);
    }
    UpdateTiltIndexBuffer();
}

// Links the first selected cell to each of the others, not the others among themselves: a
// selection of 4, 7, 9 calls AddLink for 4 with 7 and 4 with 9, never for 7 with 9. Cells without
// a builder cell are passed over, but if the first has none, nothing is linked.
void AIState::LinkSelected()
{
    if (m_selection.size() < 2) return;
    BuilderCell* first = BuilderCellOf(m_selection.front());
    if (!first) return;
    for (std::size_t i = 1; i < m_selection.size(); ++i)
        if (BuilderCell* other = BuilderCellOf(m_selection[i])) first->AddLink(other, BuilderCell::ManualList);
}
