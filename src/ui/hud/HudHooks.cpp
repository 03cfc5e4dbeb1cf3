/*
 * Fills the hooks with lambdas that reach the HUD through its singleton or build a new one on the
 * desktop.
 */
#include "ui/hud/HudHooks.h"

#include <memory>

#include "render/Camera.h"
#include "session/game/DeathmatchHooks.h"
#include "session/game/InGameFrame.h"
#include "session/net/SVEvents.h"
#include "ui/Desktop.h"
#include "ui/hud/HUD.h"

void InstallHudHooks()
{
    DeathmatchHooks::pushHud = [](Camera& camera) {
        gui::Desktop* desktop = gui::Desktop::Instance();
        if (!desktop) return;
        auto hud = std::make_unique<HUD>();
        // The camera is set before the move, after which this pointer is empty.
        hud->SetCamera(&camera);
        desktop->PushWindow(std::move(hud), true);
    };
    DeathmatchHooks::handleActions = [](Vehicle&, Camera& camera) { HandleQueuedActions(&camera); };
    SV_Chat_Event::SetLineSink([](const std::string& line) {
        // Looked up for each line, since no HUD may exist; the line is then dropped.
        if (HUD* hud = HUD::Instance()) hud->AddChatLine(line);
    });
}
