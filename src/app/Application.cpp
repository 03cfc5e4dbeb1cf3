/*
 * Brings the game up, runs its main loop and takes it down again. Init opens the log, makes the
 * window and creates the subsystem singletons, which are then reached through Instance(). Run
 * repeats a fixed order per pass: a window message if there is one, timer, events, input, and the
 * current game state. Closing the window makes WndProc post the quit message that ends this loop.
 * Shutdown may run twice, since both Run and the destructor call it.
 */
#include "app/Application.h"

#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

#include "app/EventManager.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "ui/Desktop.h"
#include "ui/hud/HudHooks.h"
#include "ui/Form.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "render/ModelManager.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleSystem.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/Client.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "ui/screens/MenuHooks.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"

Font* DefaultFont = nullptr;
const char* BuildTag = "RELEASE";

namespace {

constexpr const char* kClassName = "Qor";
constexpr const char* kLogFile = "qorout.txt";
// SetClientSize works out the frame from these same constants, so they must match the style the
// window has, or the client area comes out the wrong size.
constexpr uint32_t kWindowedStyle =
    platform::kStyleVisible | platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleMinimizeBox;
constexpr uint32_t kFullscreenStyle = platform::kStylePopup | platform::kStyleVisible | platform::kStyleSysMenu;

// Deletes a singleton through its global pointer, if one exists.
template <typename T>
void DeleteSingleton()
{
    delete T::Instance();
}

}  // namespace

Application::Application(void* instance)
{
    // There is no module handle on this platform; any non-null value stands for "this process".
    m_instance = instance ? instance : static_cast<void*>(this);
}

Application::~Application()
{
    Shutdown();
}

std::string Application::StartupFailureText() const
{
    return m_errorText.empty() ? std::string("Unknown error. Failed to start game.") : m_errorText;
}

// The log comes first so that later steps can write to it. A failed window takes its class
// registration back at once; after a failed subsystem, what was already made stays until Shutdown.
bool Application::Init()
{
    m_log.open(kLogFile, std::ios::out | std::ios::trunc);
    qlog::SetLogStream(m_log.is_open() ? &m_log : nullptr);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Each text is 8 characters and a terminator, so 16 bytes hold it.
    char date[16];
    char clock[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    qlog::Write("Qor [");
    qlog::Write(BuildTag);
    qlog::Write("] ");
    qlog::Write(date);
    qlog::Write(" ");
    qlog::Write(clock);
    qlog::Write(" - - - - - - - - - - - - - - - - - - - -\n");

    if (!platform::RegisterWindowClass(kClassName, WndProc)) return false;
    m_classRegistered = true;

    m_window = platform::CreateWindow(kClassName, "Qor", kWindowedStyle, 0, 0, platform::kDefaultPosition,
                                      platform::kDefaultPosition);
    if (!m_window) {
        platform::UnregisterWindowClass(kClassName);
        m_classRegistered = false;
        return false;
    }

    SetClientSize(640, 480);
    return CreateSubsystems();
}

bool Application::CreateSubsystems()
{
    // Multithreaded COM has no counterpart here: the network layer's threads need no set-up.
    new Timer();
    new EventManager();
    new GraphicsDevice();
    new SoundManager();
    new InputManager();
    new gui::Desktop();
    new NetworkManager();
    new Client();
    new ParticleSystem();
    new ModelManager();
    new EntityManager();
    new LevelManager();
    new PlayerManager();
    LinkPlayersToVehicles();

    // The objects above all exist before the first Init call, so an Init can look up any of them.
    // The graphics device needs the window, which is why Init creates that earlier. The first
    // failure ends the start-up and the remaining calls are not made.
    if (!GraphicsDevice::Instance()->Init(m_window, false)) return false;
    if (!ModelManager::Instance()->Init()) return false;
    if (!SoundManager::Instance()->Initialize(44100)) return false;
    if (!InputManager::Instance()->Init()) return false;
    if (!gui::Desktop::Instance()->Init(640, 480)) return false;
    return true;
}

int Application::Run()
{
    platform::ShowCursor(false);
    if (!m_window) return 1;
    platform::ShowWindow(m_window, true);

    auto defaultFont = std::make_unique<Font>("Verdana", 10, Font::kBold);
    defaultFont->BuildGlyphTexture(GraphicsDevice::Instance() ? GraphicsDevice::Instance()->GetDevice() : nullptr);
    defaultFont->CreateDrawResources();
    // DefaultFont only borrows the font, which the local pointer owns. Both are cleared before
    // Shutdown deletes the graphics device that the glyph texture was built with.
    DefaultFont = defaultFont.get();

    Timer::Instance()->SetRunning(true);
    gui::InstallMenuHooks();
    InstallHudHooks();
    m_stateManager.ChangeState(new MenuState());

    bool quit = false;
    while (!quit) {
        platform::Message msg;
        // At most one message is taken per pass, and the frame runs whether or not there was one.
        // After Quit the rest of this pass still runs once.
        if (platform::PeekMessage(msg)) {
            if (msg.type == platform::Msg::Quit) quit = true;
            else platform::DispatchMessage(msg);
        }
        Timer::Instance()->Update();
        EventManager::Instance()->Dispatch();
        InputManager* input = InputManager::Instance();
        input->Poll();
        input->ReadBuffered();
        // Must follow Poll and ReadBuffered and precede the state update. Both the queue and the
        // action states are wiped, so the game state sees no action by either way while the freeze
        // is on.
        if (m_actionFreeze) {
            input->GetActionQueue().clear();
            std::memset(input->GetActionStates(), 0, kActionCount);
        }
        if (m_mouseFreeze) input->SetMouseMove(0.0f, 0.0f);
        m_stateManager.Update();
    }

    // The last state is left while the managers and the font still exist.
    m_stateManager.ChangeState(nullptr);
    DefaultFont = nullptr;
    defaultFont.reset();
    Shutdown();
    return 0;
}

// The window, class and log parts each reset their own pointer or flag, so a second call passes
// over them.
void Application::Shutdown()
{
    DestroySubsystems();
    if (m_window) {
        // When the user closed the window it is already destroyed, though m_window still holds its
        // old value.
        if (platform::IsWindow(m_window)) platform::DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_classRegistered) {
        platform::UnregisterWindowClass(kClassName);
        m_classRegistered = false;
    }
    std::cout.flush();
    if (m_log.is_open()) {
        m_log.flush();
        // Detached before closing, so no later log call is sent to a closed stream.
        qlog::SetLogStream(nullptr);
        m_log.close();
    }
}

void Application::DestroySubsystems()
{
    // The network sessions end first and their threads are joined, so no message arrives while
    // the managers it would reach are going.
    if (NetworkManager* network = NetworkManager::Instance()) network->Shutdown();
    // A race still running at shut-down goes before the managers its cars and gates belong to.
    DeleteSingleton<RaceLevel>();
    DeleteSingleton<Server>();
    // Apart from ParticleSystem and ModelManager, the managers go in the reverse of their
    // creation, so those made earlier outlive those made after them.
    DeleteSingleton<PlayerManager>();
    DeleteSingleton<LevelManager>();
    DeleteSingleton<EntityManager>();
    DeleteSingleton<ParticleSystem>();
    DeleteSingleton<ModelManager>();
    DeleteSingleton<Client>();
    DeleteSingleton<NetworkManager>();
    DeleteSingleton<gui::Desktop>();
    DeleteSingleton<InputManager>();
    DeleteSingleton<SoundManager>();
    DeleteSingleton<GraphicsDevice>();
    DeleteSingleton<EventManager>();
    DeleteSingleton<Timer>();
}

// Makes the client area, not the outer frame, width by height, and moves the window to 0, 0. The
// frame is worked out from m_fullscreen, so SetFullscreenStyle has to be called first when both
// change.
void Application::SetClientSize(int width, int height)
{
    int outerWidth = width;
    int outerHeight = height;
    platform::AdjustWindowRect(m_fullscreen ? kFullscreenStyle : kWindowedStyle, outerWidth, outerHeight);
    platform::MoveWindow(m_window, 0, 0, outerWidth, outerHeight);
    m_clientWidth = width;
    m_clientHeight = height;
}

void Application::SetFullscreenStyle(bool fullscreen)
{
    m_fullscreen = fullscreen;
    platform::SetWindowStyle(m_window, fullscreen ? kFullscreenStyle : kWindowedStyle);
}

// The device goes last, after the others have let go of what they built on it. DefaultFont is null
// outside Run, hence its test.
void Application::OnDeviceLost()
{
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->ReleaseStateBlocks();
    if (DefaultFont) {
        DefaultFont->ReleaseDrawResources();
        DefaultFont->ReleaseGlyphTexture();
    }
    if (ModelManager* models = ModelManager::Instance()) models->OnDeviceLost();
    if (LevelManager* level = LevelManager::Instance()) level->OnDeviceLost();
    if (GraphicsDevice* graphics = GraphicsDevice::Instance()) graphics->ReleaseDevice();
}

// The graphics device comes first here, since the others rebuild on it. The font follows the same
// order as in Run, glyph texture before draw resources.
void Application::OnDeviceReset()
{
    if (GraphicsDevice* graphics = GraphicsDevice::Instance()) graphics->ReloadResources();
    if (ModelManager* models = ModelManager::Instance()) models->Init();
    if (LevelManager* level = LevelManager::Instance()) level->OnDeviceReset();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->Restore();
    if (DefaultFont) {
        DefaultFont->BuildGlyphTexture(GraphicsDevice::Instance() ? GraphicsDevice::Instance()->GetDevice() : nullptr);
        DefaultFont->CreateDrawResources();
    }
}

intptr_t WndProc(platform::Window* window, platform::Msg msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case platform::Msg::Destroy:
        platform::PostQuitMessage(0);
        return 0;
    case platform::Msg::KeyDown:
    case platform::Msg::KeyUp:
    case platform::Msg::ActivateApp:
        return 0;
    case platform::Msg::SysKeyDown:
        // Only Alt+F4 reaches the default handling (which closes the window); F10 and other Alt
        // combinations must not open menus or do anything else.
        if (wParam == platform::kKeyF4 && (lParam & platform::kAltContextBit))
            return platform::DefWindowProc(window, msg, wParam, lParam);
        return 0;
    default:
        return platform::DefWindowProc(window, msg, wParam, lParam);
    }
}
