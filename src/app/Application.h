#pragma once

#include <fstream>
#include <string>

#include "app/Singleton.h"
#include "app/StateManager.h"
#include "platform/Window.h"

class Font;

// The default "Verdana" 10 bold font, created by Application::Run; null outside it.
extern Font* DefaultFont;

// The process-wide object: window, log, the state manager of the game states, the start-up
// error text and the two freeze flags that the pause menu, the help overlay and the chat window
// set.
class Application : public Singleton<Application> {
public:
    explicit Application(void* instance = nullptr);
    ~Application();

    bool Init();
    bool CreateSubsystems();
    int Run();
    void Shutdown();
    void DestroySubsystems();

    void SetClientSize(int width, int height);
    void SetFullscreenStyle(bool fullscreen);
    void OnDeviceLost();
    void OnDeviceReset();

    platform::Window* GetWindow() const { return m_window; }
    void* GetInstance() const { return m_instance; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    bool IsFullscreen() const { return m_fullscreen; }
    std::ofstream& GetLog() { return m_log; }
    StateManager& GetStateManager() { return m_stateManager; }

    const std::string& GetErrorText() const { return m_errorText; }
    void SetErrorText(std::string text) { m_errorText = std::move(text); }

    bool GetMouseFreeze() const { return m_mouseFreeze; }
    void SetMouseFreeze(bool freeze) { m_mouseFreeze = freeze; }
    bool GetActionFreeze() const { return m_actionFreeze; }
    void SetActionFreeze(bool freeze) { m_actionFreeze = freeze; }

    // The text that the entry shows when start-up fails.
    std::string StartupFailureText() const;

private:
    platform::Window* m_window = nullptr;
    void* m_instance = nullptr;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    bool m_fullscreen = false;
    std::ofstream m_log;
    StateManager m_stateManager{nullptr, true};
    std::string m_errorText;
    bool m_mouseFreeze = false;
    bool m_actionFreeze = false;
    bool m_classRegistered = false;
};

// The window procedure of the class "Qor".
intptr_t WndProc(platform::Window* window, platform::Msg msg, uintptr_t wParam, intptr_t lParam);

// The build tag written into the log header.
extern const char* BuildTag;
