#include "app/MenuState.h"

#include "app/Application.h"
#include "input/InputManager.h"
#include "platform/Window.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "ui/Form.h"
#include "ui/screens/MainMenuForm.h"

// A deep slate blue behind the menus.
MenuState::MenuState() : m_clearColor(0xFF1A2233u) {}

void MenuState::Enter()
{
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->LoadSounds("MenuSounds.txt");
        sound->LoadMusic("Menu/MenuMusic.mp3");
        sound->PlayMusic();
    }
    // A screen already on the desktop (the results over the rebuilt menus, or the menus a join
    // that never reached its game left) is shown as it is.
    if (gui::Desktop* desktop = gui::Desktop::Instance())
        if (desktop->GetWindowCount() == 0) desktop->PushWindow(std::make_unique<gui::MainMenuForm>(), true);
    platform::ShowCursor(true);
    if (InputManager* input = InputManager::Instance()) input->ConfineCursor(false);
}

void MenuState::Exit()
{
    if (SoundManager* sound = SoundManager::Instance()) sound->UnloadAll();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PopWindow(false, true);
    while (platform::ShowCursor(false) >= 0) {
    }
    if (InputManager* input = InputManager::Instance()) input->ConfineCursor(true);
}

void MenuState::Update()
{
    gui::Desktop* desktop = gui::Desktop::Instance();
    if (desktop) desktop->Update();
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    if (platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr) {
        device->BeginScene();
        device->Clear(platform::gfx::kClearTarget, m_clearColor, 1.0f, 0);
        if (desktop) desktop->Draw();
        device->EndScene();
        device->Present();
    }
    // The menu's sounds start at volume 0 and get theirs from the per-frame update; there is no
    // listener to move here.
    if (SoundManager* sound = SoundManager::Instance()) sound->Update();
}
