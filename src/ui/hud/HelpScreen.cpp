/*
 * Shows the key bindings beside the current game state's help text and holds the game while it is
 * open. The constructor stops the clock of a race and freezes mouse and actions, and the
 * destructor undoes this, so the pause lasts exactly as long as the object. KeyDown just pops the
 * top window.
 */
#include "ui/hud/HelpScreen.h"

#include "app/Application.h"
#include "app/GameState.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/gfx/Device.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"
#include "session/game/RaceLevel.h"
#include "ui/Desktop.h"
#include "ui/DrawQuad.h"
#include "ui/hud/HudGeometry.h"

namespace {

constexpr std::uint8_t kHelpEscape = 1;
constexpr std::uint8_t kHelpReturn = 28;
constexpr std::uint8_t kHelpF1 = 59;

}  // namespace

HelpScreen::HelpScreen()
{
    if (RaceLevel::Instance())
        if (Timer* timer = Timer::Instance()) timer->SetScale(0.0);
    if (Application* app = Application::Instance()) {
        app->SetMouseFreeze(true);
        app->SetActionFreeze(true);
    }
    if (const InputManager* input = InputManager::Instance()) m_keyNames = hud::HelpKeyNames(input->GetBinds());
    else m_keyNames = hud::HelpKeyNames({});
}

HelpScreen::~HelpScreen()
{
    // However the screen goes (its keys, the stack emptied when a game ends), the clock and the
    // game's keys come back.
    if (Timer* timer = Timer::Instance()) {
        // Ticks before the scale changes, so this tick still runs under the scale set while the
        // screen was open.
        timer->Tick();
        timer->SetScale(1.0);
    }
    if (Application* app = Application::Instance()) {
        app->SetMouseFreeze(false);
        app->SetActionFreeze(false);
    }
}

void HelpScreen::KeyDown(std::uint8_t key, std::uint8_t)
{
    if (key != kHelpEscape && key != kHelpReturn && key != kHelpF1) return;
    // Whatever PopWindow hands back is dropped at once, so the screen may be gone after this
    // statement: use no member beyond it.
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PopWindow(true, true);
}

void HelpScreen::Draw()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* d = graphics ? graphics->GetDevice() : nullptr;
    if (!d) return;
    d->SetFVF(gui::QuadVertexFormat());
    d->SetTexture(0, nullptr);
    // Fixed coordinates for a 640 by 480 layout, centred on (320, 240).
    gui::DrawQuad(64.0f, 576.0f, 64.0f, 416.0f, 0xD0000000u);
    if (!DefaultFont) return;
    DefaultFont->DrawTextAligned(320.0f, 400.0f, 0xFFFFFFFFu, "Press 'Enter' To Continue", Font::kCenterX);
    DefaultFont->DrawTextAligned(68.0f, 96.0f, 0xFFFFFFFFu, ActionNames, 0);
    DefaultFont->DrawTextAligned(204.0f, 96.0f, 0xFFFFFF00u, m_keyNames.c_str(), 0);
    Application* app = Application::Instance();
    GameState* state = app ? app->GetStateManager().Current() : nullptr;
    DefaultFont->DrawTextAligned(384.0f, 96.0f, 0xFFFFFFFFu, state ? state->GetHelpText() : "No Help Available", 0);
}
