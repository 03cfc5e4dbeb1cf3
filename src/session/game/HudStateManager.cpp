#include "session/game/HudStateManager.h"

#include "app/Application.h"
#include "app/GameState.h"
#include "app/Timer.h"

HudStateManager::HudStateManager(GameState* first, GameState* owner, Camera* camera)
    : StateManager(first, true), m_owner(owner), m_camera(camera), m_cameraCanvas(camera)
{
}

HudStateManager::~HudStateManager()
{
    // The current sub-state's Exit reaches this manager's owner and camera: run it while they
    // are still here rather than from the base's destructor.
    ChangeState(nullptr);
}

int HudStateManager::Width() const
{
    if (m_width > 0) return m_width;
    const Application* app = Application::Instance();
    return app && app->GetClientWidth() > 0 ? app->GetClientWidth() : 640;
}

int HudStateManager::Height() const
{
    if (m_height > 0) return m_height;
    const Application* app = Application::Instance();
    return app && app->GetClientHeight() > 0 ? app->GetClientHeight() : 480;
}

void HudStateManager::SetViewSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

double HudStateManager::Now()
{
    const Timer* timer = Timer::Instance();
    return timer ? timer->GameTime() : 0.0;
}

HudStateManager* HudStateManager::Of(const GameState& state)
{
    return dynamic_cast<HudStateManager*>(state.GetManager());
}
