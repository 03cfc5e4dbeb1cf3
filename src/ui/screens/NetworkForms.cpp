/*
 * Takes the player from the multiplayer menu into a networked game, either by connecting to a
 * typed address or by starting a local server with typed rules. Both ways first check that the
 * game start exists, then bring up the connection or the server, and only then ask for the game
 * state. A state that cannot be made therefore has to be followed by undoing the network side, and
 * the menu stays open.
 */
#include "ui/screens/NetworkForms.h"

#include <cstdio>
#include <cstdlib>

#include "app/Log.h"
#include "platform/Window.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceRecord.h"
#include "session/net/Client.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "ui/Desktop.h"
#include "ui/screens/ChooserForms.h"
#include "ui/screens/GameStart.h"
#include "world/EntityManager.h"

namespace gui {

// strtol skips leading white space and stops at the first character that is no digit: "16 players"
// gives 16 and "abc" gives 0. A number out of range becomes the largest or smallest long. The
// fixed base 10 keeps "010" at ten.
long ReadTypedNumber(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

NetworkForm::NetworkForm()
{
    SetEventHandler("ClientClick", [this](Widget* w) { ClientClick(w); });
    SetEventHandler("ServerClick", [this](Widget* w) { ServerClick(w); });
    if (PlayerManager* players = PlayerManager::Instance()) players->Init();
    if (EntityManager* entities = EntityManager::Instance()) entities->Init();
    if (NetworkManager* network = NetworkManager::Instance()) network->Init();
    Load(FormFile);
    RequireControl(*this, "NetworkForm", "ip");
}

void NetworkForm::ClientClick(Widget*)
{
    // Tested before the client is touched, so an unavailable mode leaves the connection as it was.
    if (!GameStarts::clientGame) {
        ReportUnavailable("NetworkForm", "Joining a game");
        return;
    }
    Client* client = Client::Instance();
    if (!client) return;
    client->Init();
    if (NetworkManager* network = NetworkManager::Instance()) network->SetPort(1337);
    char name[16];
    // One digit from 0 to 9 follows the word, so the name fits the buffer; two players can draw
    // the same one.
    std::snprintf(name, sizeof name, "Client%d", std::rand() % 10);
    client->GetInfo().SetName(name);
    client->SetClientInfo();
    const Widget* ip = FindChild("ip");
    if (!client->Connect(ip ? ip->GetText() : std::string())) {
        qlog::Write("client failed to connect\n");
        client->Disconnect();
        return;
    }
    GameState* state = GameStarts::clientGame();
    // The connection is already open at this point and must be closed again when there is no game
    // to use it.
    if (!state) {
        client->Disconnect();
        return;
    }
    ChangeGameState(state);
}

void NetworkForm::ServerClick(Widget*)
{
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::make_unique<DeathOptionsForm>(), true);
}

DeathOptionsForm::DeathOptionsForm()
{
    SetEventHandler("MaxPlayers", [this](Widget* w) { MaxPlayersClick(w); });
    SetEventHandler("ServerName", [](Widget*) {});
    SetEventHandler("StartClick", [this](Widget* w) { StartClick(w); });
    SetEventHandler("LevelClick", [this](Widget* w) { LevelClick(w); });
    Load(FormFile);
    m_levelName = "DeathTest";
    const std::pair<const char*, const char*> defaults[] = {
        {"MaxPlayers", "16"}, {"MaxFrags", "20"}, {"MaxTime", "5:00"}, {"lblLevel", "Deathtest"}};
    for (const auto& [control, text] : defaults)
        if (Widget* w = RequireControl(*this, "DeathOptionsForm", control)) w->SetText(text);
    RequireControl(*this, "DeathOptionsForm", "ServerName");
}

// A missing control reads as an empty text, which ReadTypedNumber turns into 0.
std::string DeathOptionsForm::TextOf(const char* control) const
{
    const Widget* w = FindChild(control);
    return w ? w->GetText() : std::string();
}

void DeathOptionsForm::MaxPlayersClick(Widget*) { platform::MessageBox("Random test", "hiya"); }

void DeathOptionsForm::StartClick(Widget*)
{
    if (!GameStarts::deathmatchHost) {
        ReportUnavailable("DeathOptionsForm", "The hosted deathmatch");
        return;
    }
    const long maxPlayers = ReadTypedNumber(TextOf("MaxPlayers"));
    m_fragLimit = int(ReadTypedNumber(TextOf("MaxFrags")));
    // At most the first 8 characters are parsed; a shorter or empty text is passed whole.
    m_timeLimit = ParseRaceTime(TextOf("MaxTime").substr(0, 8).c_str());
    const std::string serverName = TextOf("ServerName");
    // The player limit goes to the server alone, while the frag and time limits go to the game
    // state below.
    if (!StartLocalServer(serverName, int(maxPlayers), 1337, false, true)) return;
    GameState* state = GameStarts::deathmatchHost(m_levelName, m_fragLimit, m_timeLimit);
    if (!state) {
        // The server is already up here, so it is removed and the network shut down before the
        // player gets the form back.
        delete Server::Instance();
        if (NetworkManager* network = NetworkManager::Instance()) network->Shutdown();
        qlog::Write("{DeathOptionsForm} The deathmatch could not be set up.\n");
        return;
    }
    ChangeGameState(state);
}

// The chooser receives the addresses of m_levelName and of the label, so this form has to stay
// alive beneath it.
void DeathOptionsForm::LevelClick(Widget*)
{
    if (Desktop* desktop = Desktop::Instance())
        desktop->PushWindow(std::make_unique<SelectLevelForm>(&m_levelName, FindChild("lblLevel"), "*.dth"), true);
}

}  // namespace gui
