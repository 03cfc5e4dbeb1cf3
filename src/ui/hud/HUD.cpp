/*
 * Draws the in-game overlay and handles its keys. Draw sets up a pixel projection, takes the car
 * from the camera's target, draws the panels for it and then lets Form::Draw put the loaded
 * widgets on top; if the target is no Vehicle, the panels are left out. The chat form moves
 * between m_chatForm and the desktop's window stack, so ToggleChat and CloseChat keep its owner,
 * m_chatOpen and the action freeze in step. Chat and console exclude one another. The panels share
 * the device's World transform and texture, and those that move the transform set it back to
 * identity.
 */
#include "ui/hud/HUD.h"

#include <cstdio>

#include "app/Application.h"
#include "app/Log.h"
#include "app/ScreenHooks.h"
#include "input/InputManager.h"
#include "math/MatrixHelpers.h"
#include "platform/Window.h"
#include "platform/gfx/Device.h"
#include "render/Camera.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/CLEvents.h"
#include "ui/Desktop.h"
#include "ui/DrawQuad.h"
#include "ui/MessageWindow.h"
#include "ui/hud/ChatForm.h"
#include "ui/hud/HelpScreen.h"
#include "ui/hud/HudGeometry.h"
#include "world/Vehicle.h"

namespace {

using platform::gfx::TransformType;

// One name per line, in slot order: DrawWeapons prints this beside the eight counts and relies on
// both having the same number of lines.
constexpr const char* kWeaponNames = "M. GUN\nROCKET\nSTINGER\nMORTAR\nHOMING\nGRENADE\nMINE\nHELLFIRE";
constexpr const char* kItemTextures[HUD::ItemIcons] = {"item_nitro.tga", "item_repair.tga", "item_shield.tga",
                                                        "item_reflect.tga", "item_wall.tga"};
// Where the next-player key puts the camera: behind and above whoever it follows.
constexpr Vector3 kSpectatorChase{0.0f, 15.0f, -30.0f};

platform::gfx::Device* CurrentDevice()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    return graphics ? graphics->GetDevice() : nullptr;
}

// A function-local static, so SetArmsReader may be called before any HUD exists and the reader
// outlives each of them.
HudArmsReader& ArmsReader()
{
    static HudArmsReader reader;
    return reader;
}

// The car's weapon manager: its slot and ammunition. The car keeps no held item of its own yet
// (the item manager will), so none shows until then.
HudArms CarArms(const Vehicle& car)
{
    HudArms arms;
    const WeaponManager& weapons = car.GetWeapons();
    arms.slot = weapons.GetCurrentWeapon();
    // The counts are narrowed to 16 bits, so a value outside 0 to 65535 would wrap.
    for (std::size_t i = 0; i < arms.ammo.size(); ++i) arms.ammo[i] = std::uint16_t(weapons.GetAmmunition(int(i)));
    arms.heldItem = 255;
    return arms;
}

// A texture that fails to load is logged and the HUD carries on without it.
void LoadChecked(TextureHandle& handle, const char* name, const char* what)
{
    if (!handle.Load(name)) qlog::Printf("{HUD::HUD} Got no %s texture.\n", what);
}

// Falls back to 640, as WindowHeight does to 480, when there is no application or its client area
// has no size, so the projection never gets a zero extent.
int WindowWidth()
{
    const Application* app = Application::Instance();
    return app && app->GetClientWidth() > 0 ? app->GetClientWidth() : 640;
}

int WindowHeight()
{
    const Application* app = Application::Instance();
    return app && app->GetClientHeight() > 0 ? app->GetClientHeight() : 480;
}

}  // namespace

void HUD::SetArmsReader(HudArmsReader reader) { ArmsReader() = std::move(reader); }

HudArms HUD::ReadArms(const Vehicle& vehicle)
{
    // An installed reader replaces the whole answer, weapons included, and not just the held item.
    return ArmsReader() ? ArmsReader()(vehicle) : CarArms(vehicle);
}

HUD::HUD() : m_chatForm(std::make_unique<ChatForm>())
{
    m_font = gui::CreateInterfaceFont("Small Fonts", 7, 0);
    if (m_font) {
        float w = 0.0f;
        // Only the height matters here; the width of the space is thrown away.
        m_font->MeasureText(" ", &w, &m_lineHeight);
    }
    // Covers both a missing font and a measured height of zero, since the weapons panel takes its
    // size and row positions from this value.
    if (m_lineHeight <= 0.0f) m_lineHeight = 10.0f;
    Load(FormFile);
    // These raw pointers own nothing, and a name the form file lacks leaves null, so the later
    // uses check them first.
    m_chatWindow = FindChildAs<gui::MessageWindow>("ChatWindow");
    m_console = FindChildAs<gui::MessageWindow>("Console");
    m_debugWatch = FindChild("DebugWatch");
    if (m_debugWatch) m_debugWatch->SetVisible(false);
    if (!m_chatWindow || !m_console) qlog::Printf("ERROR: {HUD::HUD} %s lacks ChatWindow or Console.\n", FormFile);
    LoadChecked(m_crosshair, "xhair.tga", "xhair");
    LoadChecked(m_arrow, "arrow.tga", "marker");
    LoadChecked(m_checkpoint, "circle.tga", "checkpoint");
    LoadChecked(m_radar, "radar.tga", "radar");
    for (int i = 0; i < ItemIcons; ++i) m_items[std::size_t(i)].Load(kItemTextures[i]);
    m_chat = m_chatForm.get();
}

HUD::~HUD()
{
    // A game torn down with the chat open must not leave the next game's keys frozen.
    if (m_chatOpen)
        if (Application* app = Application::Instance()) app->SetActionFreeze(false);
}

void HUD::SetTexture(const TextureHandle* texture)
{
    // A null texture unbinds stage 0, which is how the panels get quads of plain colour.
    if (platform::gfx::Device* d = CurrentDevice()) d->SetTexture(0, texture ? texture->Get() : nullptr);
}

// ---- chat and console ----

void HUD::ToggleChat()
{
    // Leaves the console alone; ToggleConsole works the other way and closes an open chat first.
    if (m_consoleOpen) return;
    if (m_chatOpen) {
        CloseChat();
        return;
    }
    gui::Desktop* desktop = gui::Desktop::Instance();
    // Checked before the freeze, so a chat that can't be shown doesn't leave the game keys frozen.
    if (!desktop || !m_chatForm) return;
    if (Application* app = Application::Instance()) app->SetActionFreeze(true);
    // Taken before the move empties m_chatForm; CloseChat needs this pointer to recognise the form
    // on the stack.
    m_chat = m_chatForm.get();
    desktop->PushWindow(std::move(m_chatForm), false);
    m_chatOpen = true;
}

void HUD::CloseChat()
{
    if (!m_chatOpen) return;
    // Thawed before the stack is looked at, so the keys come back even if the chat is not the top
    // window.
    if (Application* app = Application::Instance()) app->SetActionFreeze(false);
    gui::Desktop* desktop = gui::Desktop::Instance();
    // PopWindow takes whatever is on top, so the chat has to be there first. The same test makes
    // the static_cast below valid, as the popped form is then the ChatForm that was pushed.
    if (desktop && desktop->GetTopWindow() == m_chat) {
        std::unique_ptr<gui::Form> form = desktop->PopWindow(false, false);
        m_chatForm.reset(static_cast<ChatForm*>(form.release()));
    }
    m_chatOpen = false;
}

void HUD::ToggleConsole()
{
    if (m_chatOpen) CloseChat();
    m_consoleOpen = !m_consoleOpen;
    // Both windows flip from their own current state, so they trade places only if the form file
    // starts one shown and the other hidden.
    if (m_chatWindow) m_chatWindow->SetVisible(!m_chatWindow->IsVisible());
    if (m_console) m_console->SetVisible(!m_console->IsVisible());
    if (m_consoleOpen) {
        platform::ShowCursor(true);
        if (InputManager* input = InputManager::Instance()) input->ConfineCursor(false);
    } else {
        platform::ShowCursor(false);
        if (InputManager* input = InputManager::Instance()) input->ConfineCursor(true);
    }
}

void HUD::AddChatLine(const std::string& text)
{
    // Cleaned once, so both windows receive the same text.
    const std::string line = CleanChatText(text);
    if (m_chatWindow) m_chatWindow->AddMessage(line);
    if (m_console) m_console->AddMessage(line);
}

// ---- keys ----

void HUD::KeyDown(std::uint8_t key, std::uint8_t flags)
{
    switch (key) {
    case KeyEscape: {
        Application* app = Application::Instance();
        GameState* owner = app ? app->GetStateManager().Current() : nullptr;
        // The hook gets the current game state, or null without an application. While no hook is
        // set, Escape opens nothing.
        if (ScreenHooks::openPauseMenu) ScreenHooks::openPauseMenu(owner);
        break;
    }
    case KeyTab: {
        PlayerManager* players = PlayerManager::Instance();
        // NextPlayer may yield something that is no Vehicle; the cast then gives null and the
        // camera stays where it is.
        auto* car = players ? dynamic_cast<Vehicle*>(players->NextPlayer()) : nullptr;
        if (car && m_camera) m_camera->SetupChase(car, kSpectatorChase);
        break;
    }
    case KeyGrave:
        ToggleConsole();
        break;
    case KeyF1:
        if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PushWindow(std::make_unique<HelpScreen>(), false);
        break;
    case KeyF8:
        if (m_camera) {
            // With no target, Draw finds no car, so the weapons, health bar, crosshair, radar and
            // arrow vanish during free flight.
            m_camera->SetTarget(nullptr);
            m_camera->SetMode(Camera::FreeFlight);
        }
        break;
    case KeyF9:
        // The new mode is chosen from the old flag, which is flipped afterwards: false selects
        // wireframe and then becomes true.
        if (platform::gfx::Device* d = CurrentDevice())
            d->SetRenderState(platform::gfx::RenderState::FillMode,
                              m_wireframe ? platform::gfx::kFillSolid : platform::gfx::kFillWireframe);
        m_wireframe = !m_wireframe;
        break;
    case KeyF10:
        m_physicsDebug = !m_physicsDebug;
        break;
    case KeyF11:
        if (m_debugWatch) m_debugWatch->SetVisible(!m_debugWatch->IsVisible());
        break;
    default:
        break;
    }
    // Reached for the HUD's own keys too, since the cases above break rather than return. A
    // handler that is set takes the place of the form's key handling.
    if (m_onKeyDown) m_onKeyDown(this, key, flags);
    else Form::KeyDown(key, flags);
}

// ---- drawing ----

void HUD::DrawHealthBar(int health, int height)
{
    SetTexture(nullptr);
    const hud::Rect back = hud::HealthBarBackground(height);
    gui::DrawQuad(back.left, back.right, back.top, back.bottom, 0xC0000000u);
    const hud::Rect bar = hud::HealthBarQuad(health, height);
    // A health below 10 gives a bar of no width, and its quad is skipped while the background
    // stays.
    if (bar.right > bar.left) gui::DrawQuad(bar.left, bar.right, bar.top, bar.bottom, hud::HealthBarColor(health));
}

void HUD::DrawWeapons(const Vehicle& car, int width, int height)
{
    // In a 640 by 480 window the panel starts at (566, 384). With a line height of 10 it is 84
    // pixels high and ends at 468.
    const float x0 = float(width - 74);
    const float y0 = float(height - 96);
    const HudArms arms = ReadArms(car);
    SetTexture(nullptr);
    gui::DrawQuad(x0, x0 + 70.0f, y0, y0 + 8.0f * m_lineHeight + 4.0f, 0xDF000000u);
    // A slot outside 0 to 7 highlights the first row instead of a place beyond the panel.
    const int slot = arms.slot >= 0 && arms.slot < 8 ? arms.slot : 0;
    // For slot 2, with y0 at 384 and a line height of 10, the highlight runs from 406 to 416,
    // level with the third line of text.
    const float barTop = y0 + 2.0f + float(slot) * m_lineHeight;
    gui::DrawQuad(x0, x0 + 70.0f, barTop, barTop + m_lineHeight, 0xFFB01010u);
    if (m_font) {
        char counts[128];
        std::snprintf(counts, sizeof counts, "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d", arms.ammo[0], arms.ammo[1], arms.ammo[2],
                      arms.ammo[3], arms.ammo[4], arms.ammo[5], arms.ammo[6], arms.ammo[7]);
        m_font->DrawText(x0 + 2.0f, y0 + 2.0f, 0xFFFFFF00u, counts, 0);
        m_font->DrawText(x0 + 20.0f, y0 + 2.0f, 0xFFFFFFFFu, kWeaponNames, 0);
    }
    platform::gfx::Device* d = CurrentDevice();
    // Set again after the text, so that the icon quad and the panels that follow don't depend on
    // the vertex format the font drawing leaves.
    if (d) d->SetFVF(gui::QuadVertexFormat());
    // Gives -1 for no item or an id without an icon, which keeps the array index below in range.
    const int icon = hud::ItemIcon(arms.heldItem);
    if (icon >= 0) {
        SetTexture(&m_items[std::size_t(icon)]);
        gui::DrawQuad(x0 + 3.0f, x0 + 67.0f, y0 - 70.0f, y0 - 6.0f, 0xFFFFFFFFu);
    }
}

void HUD::DrawRadar(const Vehicle& target)
{
    platform::gfx::Device* d = CurrentDevice();
    if (!d || !m_camera) return;
    // Lets the radar be drawn in world units around the car. The 720-unit square shrinks to 120
    // pixels and then moves, so it covers 16 to 136 on both axes; a point 300 units ahead lands 50
    // pixels above the centre. Scaling must come before the translation, or the offset would
    // shrink too.
    d->SetTransform(TransformType::World, MatrixScaling(1.0f / 6.0f, 1.0f / 6.0f, 1.0f) * MatrixTranslation(76.0f, 76.0f, 0.0f));
    SetTexture(&m_radar);
    gui::DrawQuad(-360.0f, 360.0f, -360.0f, 360.0f, 0xFFFFFFFFu);
    const Vector3 look = m_camera->GetLookDirection();
    // Offsets are taken from the followed car, while the turn comes from the camera, so up on the
    // radar is where the camera looks.
    const Vector3 own = target.ChassisPosition();
    if (const RaceLevel* race = RaceLevel::Instance()) {
        const Vector3 c = race->GetCheckpointPosition(target.GetNextCheckpoint());
        const hud::RadarPoint p = hud::ToRadar(c.x - own.x, c.z - own.z, look);
        if (p.onRadar) {
            SetTexture(&m_checkpoint);
            gui::DrawQuad(p.x - 20.0f, p.x + 20.0f, p.y - 20.0f, p.y + 20.0f, 0xF0FFFFFFu);
        }
    }
    SetTexture(nullptr);
    if (const PlayerManager* players = PlayerManager::Instance()) {
        for (const auto& [id, player] : players->GetPlayers()) {
            const BEntity* other = player->GetEntity();
            // Skips players without an entity and the followed car, which gets its own green mark
            // below.
            if (!other || other == &target) continue;
            const Vector3 at = other->GetPosition();
            const hud::RadarPoint p = hud::ToRadar(at.x - own.x, at.z - own.z, look);
            if (p.onRadar) gui::DrawQuad(p.x - 8.0f, p.x + 8.0f, p.y - 8.0f, p.y + 8.0f, 0xFFFF0000u);
        }
    }
    // Drawn after the others, so the own car stays visible when another one is close.
    gui::DrawQuad(-8.0f, 8.0f, -10.0f, 10.0f, 0xFF00FF00u);
    // Left scaled, the World transform would also shrink and shift whatever is drawn next.
    d->SetTransform(TransformType::World, IdentityMatrix);
}

void HUD::DrawCheckpointArrow(const Vehicle& car, int width, int height)
{
    const RaceLevel* race = RaceLevel::Instance();
    platform::gfx::Device* d = CurrentDevice();
    if (!race || !d || !m_camera) return;
    const Vector3 d3 = race->GetCheckpointPosition(car.GetNextCheckpoint()) - car.ChassisPosition();
    const float distance = d3.Length();
    const float angle = hud::ArrowAngle(d3, m_camera->GetLookDirection());
    const float scale = hud::ArrowScale(distance);
    // Half the window height serves as both the vertical centre and the radius on which the arrow
    // travels.
    const float h2 = float(height) / 2.0f;
    // Rotates about the origin first and then moves to the window's centre, so the arrow swings
    // around the centre instead of spinning in place.
    d->SetTransform(TransformType::World, MatrixRotationZ(angle) * MatrixTranslation(float(width) / 2.0f, h2, 0.0f));
    SetTexture(&m_arrow);
    // The quad sits h2 above the origin. At angle 0, scale 1 and height 480 it covers y from -240
    // to -208, which is 0 to 32 on the screen: a checkpoint straight ahead puts it at the middle
    // of the top edge.
    gui::DrawQuad(-16.0f * scale, 16.0f * scale, -h2, 32.0f * scale - h2, 0xFFFFFFFFu);
    d->SetTransform(TransformType::World, IdentityMatrix);
}

void HUD::Draw()
{
    const int w = WindowWidth();
    const int h = WindowHeight();
    platform::gfx::Device* d = CurrentDevice();
    if (d) {
        // Maps one unit to one pixel, with the origin at the top left and y growing downwards,
        // which the coordinates in the panel methods assume.
        d->SetTransform(TransformType::Projection, MatrixOrthoOffCenterLH(0.0f, float(w), float(h), 0.0f, 0.0f, 1.0f));
        d->SetTransform(TransformType::World, IdentityMatrix);
        d->SetTransform(TransformType::View, IdentityMatrix);
    }
    // Looked up anew for each frame, because the camera's target can change between frames, as the
    // Tab and F8 keys do.
    auto* car = m_camera ? dynamic_cast<Vehicle*>(m_camera->GetTarget()) : nullptr;
    if (d && car) {
        d->SetFVF(gui::QuadVertexFormat());
        DrawWeapons(*car, w, h);
        DrawHealthBar(car->GetHealth(), h);
        const int mode = m_camera->GetMode();
        // The crosshair belongs to the two aiming modes and is left out in the others.
        if (mode == Camera::TurretView || mode == Camera::AimChase) {
            SetTexture(&m_crosshair);
            const float cx = float(w) / 2.0f, cy = float(h) / 2.0f;
            gui::DrawQuad(cx - 16.0f, cx + 16.0f, cy - 16.0f, cy + 16.0f, m_crosshairColor);
        }
        DrawRadar(*car);
        DrawCheckpointArrow(*car, w, h);
        SetTexture(nullptr);
    }
    if (d) d->SetTransform(TransformType::World, IdentityMatrix);
    // Comes after the panels, so the chat and console windows cover them where they overlap.
    Form::Draw();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->ApplyGuiState();
}
