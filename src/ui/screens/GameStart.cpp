/*
 * Starts games hosted in this process and passes their states to the application. LaunchGame runs
 * in a fixed order: server, then state, then windows, then state change, so a failure in the first
 * two steps leaves the menus untouched. The GameStarts routines are empty until they are set, and
 * callers test them before use.
 */
#include "ui/screens/GameStart.h"

#include "app/Application.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "session/game/PlayerManager.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "ui/Desktop.h"
#include "ui/Form.h"
#include "world/EntityManager.h"

namespace gui {

namespace GameStarts {

std::function<GameState*(const std::string&)> quickRace;
std::function<GameState*(const std::string&)> timeTrial;
std::function<GameState*(const CareerRecord&)> careerRace;
std::function<GameState*(const std::string&, int, int)> deathmatchHost;
std::function<GameState*()> clientGame;
std::function<GameState*()> checkpointEditor;
std::function<GameState*()> aiEditor;
std::function<std::unique_ptr<Form>()> optionsForm;
int portOverride = -1;

}  // namespace GameStarts

void ReportUnavailable(const char* screen, const char* what)
{
    qlog::Printf("{%s} %s is not available yet.\n", screen, what);
}

bool StartLocalServer(const std::string& serverName, int playerLimit, std::uint32_t port, bool resetFirst,
                      bool openToNetwork)
{
    NetworkManager* network = NetworkManager::Instance();
    if (resetFirst) {
        if (PlayerManager* players = PlayerManager::Instance()) players->Init();
        if (EntityManager* entities = EntityManager::Instance()) entities->Init();
        if (network) network->Init();
    } else if (network && !network->IsInitialised()) {
        // A failed host shut the network down; a second attempt from the same screen makes it
        // ready again instead of failing for ever.
        network->Init();
    }
    // On success no pointer is kept here; the running server is reached through
    // Server::Instance().
    auto* server = new Server();
    server->Init();
    server->SetMaxPlayers(playerLimit);
    server->SetServerName(serverName);
    if (network) {
        network->SetOpenToNetwork(openToNetwork);
        // An override of 0 counts as set: -1 keeps the caller's port, such as 1337, while 0 is
        // passed on as 0.
        network->SetPort(GameStarts::portOverride >= 0 ? std::uint32_t(GameStarts::portOverride) : port);
    }
    if (!network || !server->Start()) {
        delete server;
        // Only the path without a reset shuts the network down; its next attempt then finds it
        // uninitialised and sets it up above. The other path calls Init every time.
        if (!resetFirst && network) network->Shutdown();
        qlog::Write("Show error report to user, failed to start server.\n");
        return false;
    }
    return true;
}

bool LaunchGame(const std::function<GameState*()>& make, const std::string& serverName, int playerLimit,
                std::uint32_t port, bool clearWindows)
{
    if (!StartLocalServer(serverName, playerLimit, port)) return false;
    // An empty make is treated like one that returns null: the server just started is deleted
    // again.
    GameState* state = make ? make() : nullptr;
    if (!state) {
        delete Server::Instance();
        qlog::Write("{LaunchGame} The game could not be set up.\n");
        return false;
    }
    // The windows go only now that nothing can fail any more. The click handler of one of them may
    // still be running, hence the deferred deletion.
    if (clearWindows)
        if (Desktop* desktop = Desktop::Instance()) desktop->PopAll(true);
    ChangeGameState(state);
    return true;
}

void ChangeGameState(GameState* state)
{
    // The state is owned here until the manager takes it, so it is deleted, not leaked, when there
    // is no application.
    std::unique_ptr<GameState> owned(state);
    if (Application* app = Application::Instance()) app->GetStateManager().ChangeState(owned.release());
}

}  // namespace gui
