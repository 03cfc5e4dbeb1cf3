/*
 * Starts, runs and tears down a deathmatch, for the hosting process and for a joined client alike.
 * The DeathmatchGame functions make the shared objects and supply the next state: a host goes
 * straight into the match, while a client first waits for its connection. World, session and
 * server are owned by the file-level pointers but looked up through Instance(), and in the match
 * the presence of a Server instance picks the host's or the client's branch. The match's Exit
 * reads its results first and then releases things in a fixed order, the HUD before the session
 * and the entities before the world.
 */
#include "session/game/DeathmatchStates.h"

#include <algorithm>
#include <climits>

#include "ai/AIController.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/StateManager.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "input/InputTypes.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"
#include "session/game/DeathmatchHooks.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/GameTeardown.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceResults.h"
#include "session/net/Client.h"
#include "session/net/NetworkManager.h"
#include "session/net/SendControlsEvent.h"
#include "session/net/Server.h"
#include "sound/AmbientSoundEvent.h"
#include "sound/SoundManager.h"
#include "ui/Desktop.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace DeathmatchHooks {
std::function<void(Camera& camera)> pushHud;
std::function<void(const RaceResults& results)> returnToNetworkMenus;
std::function<void(const std::string& message)> showMessage;
std::function<void(Vehicle& local, Camera& camera)> handleActions;
std::function<void()> frameDrawn;

namespace {
std::string g_queuedMessage;
}

// There is one slot, so a second message replaces one not yet taken. The match's Exit takes it
// once the menus are back.
void QueueMessage(const std::string& message) { g_queuedMessage = message; }

// The queued message, once.
std::string TakeQueuedMessage()
{
    std::string message;
    // The swap leaves the slot empty, so a message cannot turn up again after a later match.
    message.swap(g_queuedMessage);
    return message;
}
}  // namespace DeathmatchHooks

namespace {

// These stay null when the instance was made elsewhere; resetting them then leaves that instance
// alone.
std::unique_ptr<PhysicsWorld> g_world;
std::unique_ptr<DeathmatchSession> g_session;
std::unique_ptr<Server> g_server;

double GameNow()
{
    const Timer* timer = Timer::Instance();
    return timer ? timer->GameTime() : 0.0;
}

}  // namespace

// --- the objects of a match ---

namespace DeathmatchGame {

PhysicsWorld* World() { return PhysicsWorld::Instance(); }

void MakeWorld()
{
    // A world that is already there is kept, which lets the host's start, the waiting state and
    // the match's Enter all call this.
    if (!PhysicsWorld::Instance()) g_world = std::make_unique<PhysicsWorld>();
}

void ReleaseWorld() { g_world.reset(); }

void MakeSession()
{
    // An existing session is kept with whatever it holds.
    if (!DeathmatchSession::Instance()) g_session = std::make_unique<DeathmatchSession>();
    // With no race to drive, computer drivers find their routes on the match's mesh, once its
    // level has loaded one.
    AIController::SetMatchNavMesh([]() -> const NavMesh* {
        // The session is looked up at each call rather than captured, so the answer turns to null
        // when the session is gone or has no level.
        const DeathmatchSession* session = DeathmatchSession::Instance();
        return session && session->HasLevel() ? &session->GetNavMesh() : nullptr;
    });
}

void ReleaseSession()
{
    // The mesh source is withdrawn before the session goes, since it reaches the mesh through the
    // session.
    AIController::SetMatchNavMesh({});
    g_session.reset();
}

void ReleaseServer()
{
    // A server that another start made is closed here, and left to its maker to delete.
    if (Server* server = Server::Instance()) server->Close();
    g_server.reset();
}

namespace {
void ReadyRegistries()
{
    if (PlayerManager* players = PlayerManager::Instance()) players->Init();
    if (EntityManager* entities = EntityManager::Instance()) entities->Init();
    if (NetworkManager* network = NetworkManager::Instance()) network->Init();
}
}  // namespace

bool HostMatch(const HostSettings& settings, StateManager& game)
{
    ReadyRegistries();
    NetworkManager* network = NetworkManager::Instance();
    if (network) network->SetOpenToNetwork(settings.openToNetwork);
    MakeWorld();
    g_server = std::make_unique<Server>();
    // The player limit, name and port are set between Init and Start; a failed Init skips both the
    // settings and the Start.
    bool started = g_server->Init();
    if (started) {
        g_server->SetMaxPlayers(settings.maxPlayers);
        g_server->SetServerName(settings.serverName);
        if (network) network->SetPort(settings.port);
        started = g_server->Start();
    }
    // Either failure ends here. No session has been made yet, so only the server, the network and
    // the world are undone.
    if (!started) {
        g_server.reset();
        if (network) network->Shutdown();
        ReleaseWorld();
        qlog::Write("Show error report to user, failed to start server.\n");
        return false;
    }
    GameState* state = BeginHostedMatch(settings.deathmatch, settings.fragLimit, settings.timeLimitMs);
    // BeginHostedMatch has already released the session and the world when it returns null, which
    // leaves the server and the network to this caller.
    if (!state) {
        ReleaseServer();
        if (network) network->Shutdown();
        return false;
    }
    game.ChangeState(state);
    return true;
}

GameState* BeginHostedMatch(const std::string& deathmatch, int fragLimit, int timeLimitMs)
{
    // HostMatch has made the world by now; a caller that started the server itself may not have.
    if (!World()) MakeWorld();
    MakeSession();
    DeathmatchSession& session = *DeathmatchSession::Instance();
    // A match without its file has no level to play on, and its clients could not load it.
    if (!session.Load(deathmatch)) {
        qlog::Printf("ERROR: {DeathmatchGame::HostMatch} The deathmatch \"%s\" cannot be played; no match is hosted.\n",
                     deathmatch.c_str());
        ReleaseSession();
        ReleaseWorld();
        return nullptr;
    }
    session.SetRules(fragLimit, timeLimitMs);
    // This start time is provisional: the match's Enter resets the clock and sets the host's start
    // time again.
    session.SetStartTime(GameNow());
    return new DeathmatchServerState();
}

// This readies the players and entities itself, because a caller that connected the client on its
// own has not been through JoinMatch. The network is left out, as its connection has already
// begun.
GameState* BeginJoinedMatch()
{
    if (PlayerManager* players = PlayerManager::Instance()) players->Init();
    if (EntityManager* entities = EntityManager::Instance()) entities->Init();
    MakeSession();
    return new ClientGameState();
}

// True means only that the connection has begun. ClientGameState then watches whether it is made
// or fails.
bool JoinMatch(const std::string& hostText, const std::string& playerName, StateManager& game)
{
    ReadyRegistries();
    Client* client = Client::Instance();
    if (!client) return false;
    client->GetInfo().SetName(playerName);
    if (!client->Connect(hostText)) {
        qlog::Write("client failed to connect\n");
        // No world or session exists at this point, so dropping the connection is all there is to
        // undo.
        client->Disconnect();
        return false;
    }
    game.ChangeState(BeginJoinedMatch());
    return true;
}

}  // namespace DeathmatchGame

// --- the match ---

DeathmatchServerState::DeathmatchServerState() = default;
// Defined here, where HudStateManager is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
DeathmatchServerState::~DeathmatchServerState() = default;

const char* DeathmatchServerState::GetHelpText()
{
    return "It is an all-out struggle\nfor survival in this clash\nof players.  Shoot, dodge,\nand connive your way to the\n"
           "top place in this action mode";
}

void DeathmatchServerState::Enter()
{
    const bool host = Server::Instance() != nullptr;
    DeathmatchSession* session = DeathmatchSession::Instance();
    Timer* timer = Timer::Instance();
    EventManager* events = EventManager::Instance();
    if (timer) {
        // A client's session may already hold the host's clock, read against the clock that is
        // about to start again from 0: it moves back with it.
        const double before = timer->GameTime();
        timer->Reset();
        // With a start of 12000 and a clock at 15000, 3000 ms have passed. The start becomes
        // -3000, so the reset clock at 0 still gives 3000.
        if (session && !host) session->SetStartTime(session->GetStartTime() - before);
    }
    DeathmatchGame::MakeWorld();
    // Set here for host and client both, since the world may have been made earlier without the
    // match's gravity.
    PhysicsWorld::Instance()->SetGravity(0.0f, Gravity, 0.0f);
    if (InputManager* input = InputManager::Instance()) input->ConfineCursor(true);
    if (GraphicsDevice::Instance()) RegisterStandardRenderers();
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->LoadSounds("InGameSounds.txt");
        sound->LoadMusic("Music/battle.mp3");
        sound->PlayMusic();
    }
    if (timer) timer->Tick();
    const double realNow = timer ? timer->RealTime() : 0.0;
    SendControlsEvent::Start();
    if (events) {
        events->Schedule(std::make_unique<AmbientSoundEvent>(std::rand()), TimerSpec{realNow, 10000.0, 1}, EventClock::Real);
        if (host) {
            // Only the host makes its player here. A client's car arrives later, so m_local can
            // stay null for its first frames.
            Server::Instance()->InitializeLocalPlayer();
            events->Schedule(std::make_unique<WorldStateTickEvent>(),
                             TimerSpec{0.0, WorldStateTickEvent::Interval, -1}, EventClock::Real);
        } else if (Client* client = Client::Instance()) {
            client->SetClientInfo();
        }
        // Scheduled on host and client alike, against the game clock that was reset above; the
        // first tick is due FirstDelayMs from now.
        events->Schedule(std::make_unique<DeathmatchTickEvent>(),
                         TimerSpec{GameNow() + DeathmatchTickEvent::FirstDelayMs, DeathmatchTickEvent::IntervalMs, -1},
                         EventClock::Game);
    }
    m_rocket.Load("rocket");
    if (DeathmatchHooks::pushHud) DeathmatchHooks::pushHud(m_camera);
    if (timer) {
        // The clock is ticked once before it is set running, so the loading above falls before the
        // match's running time.
        timer->Tick();
        timer->SetRunning(true);
    }
    // The manager keeps plain pointers to this state, its camera and the session, so Exit must
    // destroy it before any of them goes. The match and the view size are given to it before its
    // first Update.
    m_hud = std::make_unique<HudStateManager>(new DeathmatchHudState(), this, &m_camera);
    m_hud->SetMatch(session);
    if (const Application* app = Application::Instance())
        m_hud->SetViewSize(app->GetClientWidth(), app->GetClientHeight());
    if (host && session) {
        // The cast drops the fraction, so the host's start is a whole number: 1234.7 becomes 1234.
        // It replaces the value set by BeginHostedMatch.
        session->SetStartTime(static_cast<double>(static_cast<std::int64_t>(GameNow())));
        session->Colors().Start(static_cast<float>(GameNow()));
        // Posted rather than run, so the cars are placed at a later dispatch, when the start time
        // and colours are already set.
        if (events) events->Post(std::make_unique<RespawnAllEvent>());
    }
}

// One frame in a fixed order: physics, inputs, camera, drawing, sound, then the player's actions.
// The camera follows the positions of this frame's step, and the drawing uses the camera as just
// moved.
void DeathmatchServerState::Update()
{
    Server* server = Server::Instance();
    Client* client = Client::Instance();
    const DeathmatchSession* session = DeathmatchSession::Instance();
    const bool over = session && (session->IsRoundOver() || session->IsFragLimitReached());
    // A host that closes after the end of the match leaves the banner to finish.
    if (!server && client && !m_hostLost && !over &&
        (client->ConnectionLost() || client->GetConnectionState() != Client::Connected)) {
        // The host is gone: nothing more will move here.
        qlog::Write("ERROR: {DeathmatchServerState} The connection to the host was lost; back to the menus.\n");
        // The flag lets this branch run once only. Should Update be called again before the state
        // has changed, no second message or menu state is made.
        m_hostLost = true;
        DeathmatchHooks::QueueMessage("The connection to the host was lost.");
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        if (GetManager()) GetManager()->ChangeState(new MenuState());
        return;
    }
    // The inputs are applied after the step, so they reach the physics at the next frame's step.
    if (PhysicsWorld* world = PhysicsWorld::Instance()) world->Step();
    if (server)
        server->ApplyAllInputs();
    else if (client)
        client->ApplyAllInputs();
    const PlayerManager* players = PlayerManager::Instance();
    // Looked up anew each frame instead of being kept, because the car can arrive during the
    // match. It is null when there is no local vehicle or it is not a Vehicle.
    m_local = players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
    // A client's places follow the frags the snapshots bring, frame by frame; its own car joins
    // the standings once it has arrived (until then the HUD would read no place, "0th").
    if (!server)
        if (DeathmatchSession* standings = DeathmatchSession::Instance()) standings->UpdateScores();
    // A client's own car arrives with the host's messages, after the match has begun: the camera
    // takes it then, as the match's HUD does with a car that is already there.
    if (!m_following && m_local && !m_camera.GetTarget()) m_camera.SetupChase(m_local, Camera::kRaceChase);
    // Once true this is never cleared, so the chase view is set up at most once here. It also
    // notices a target that was given to the camera elsewhere.
    if (!m_following) m_following = m_camera.GetTarget() != nullptr;
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->Update();
    if (m_following) m_camera.Update();
    if (ParticleSystem* particles = ParticleSystem::Instance()) {
        const Timer* timer = Timer::Instance();
        // Without a timer the step is 0 and the particles do not age.
        particles->Update(timer ? static_cast<float>(timer->GameDelta()) : 0.0f);
    }
    Draw();
    if (SoundManager* sound = SoundManager::Instance()) {
        const Vector3 eye = m_camera.GetEye();
        sound->Update(&eye);
    }
    // Run last, so a view changed by the actions shows from the next frame's drawing on.
    if (m_local && DeathmatchHooks::handleActions) DeathmatchHooks::handleActions(*m_local, m_camera);
}

// Without a device the colours still advance and the HUD sub-states still run; only the drawing is
// left out.
void DeathmatchServerState::Draw()
{
    DeathmatchSession* session = DeathmatchSession::Instance();
    std::uint8_t r = 0, g = 0, b = 0;
    if (session) {
        session->Colors().Update(static_cast<float>(GameNow()));
        session->Colors().GetColor(r, g, b);
    }
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr;
    if (graphics) graphics->SetSkyColor(r, g, b);
    if (device) {
        // Opaque alpha on top, then red, green and blue: 16, 32 and 48 give 0xFF102030. The sky is
        // given the same three values.
        const std::uint32_t argb = 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
        device->Clear(platform::gfx::kClearTarget | platform::gfx::kClearZBuffer | platform::gfx::kClearStencil, argb, 1.0f, 0);
        device->BeginScene();
        if (m_following) m_camera.RenderScene();
    }
    // The sub-states run their rules also where nothing is drawn.
    if (m_hud) m_hud->Update();
    if (device) {
        if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->Draw();
        device->EndScene();
        // Called after the scene has ended and before it is presented, so the hook finds a
        // finished frame.
        if (DeathmatchHooks::frameDrawn) DeathmatchHooks::frameDrawn();
        device->Present();
    }
}

// Without a local car the defaults come back unchanged, and a null session counts as a round that
// is not over.
RaceResults DeathmatchServerState::ResultsOf(const Vehicle* local, const DeathmatchSession* session)
{
    RaceResults results;
    if (!local) return results;
    results.bestLap = static_cast<int>(local->GetBestLapTime());
    results.roundOver = session && (session->IsRoundOver() || session->IsFragLimitReached());
    // A place is given only for a finished match; after quitting early the default stays.
    if (results.roundOver) results.place = session->GetPlace(local);
    results.fragCount = local->GetFrags();
    results.suicideCount = local->GetSuicides();
    // Suicides count against frags and nothing stops at 0: 7 and 2 give 5, while 1 and 3 give -2.
    results.score = results.fragCount - results.suicideCount;
    return results;
}

void DeathmatchServerState::Exit()
{
    const PlayerManager* players = PlayerManager::Instance();
    DeathmatchSession* session = DeathmatchSession::Instance();
    // The standings are brought up to date first, so the place below counts the last frags.
    if (session) session->UpdateScores();
    // The results are copied out now, because the car and the session they come from are gone
    // before the menus receive them.
    const RaceResults results =
        ResultsOf(players ? dynamic_cast<const Vehicle*>(players->GetLocalVehicle()) : nullptr, session);
    // The current sub-state leaves while the session, the entities and the camera still exist.
    if (m_hud) m_hud->ChangeState(nullptr);
    m_hud.reset();
    m_rocket.Release();
    if (session) session->UnloadLevel();
    DeathmatchGame::ReleaseSession();
    // The entities go before the models and players released next, and before the physics world
    // further down.
    if (EntityManager* entities = EntityManager::Instance()) entities->Shutdown();
    ReleaseGameResources();
    if (Server::Instance()) {
        DeathmatchGame::ReleaseServer();
    } else if (Client* client = Client::Instance()) {
        client->Close();
    }
    DeathmatchGame::ReleaseWorld();
    if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PopAll(true);
    if (DeathmatchHooks::returnToNetworkMenus) DeathmatchHooks::returnToNetworkMenus(results);
    // The message is taken even when no hook can show it, so it does not linger. It is shown after
    // the menus return, to appear over them.
    const std::string message = DeathmatchHooks::TakeQueuedMessage();
    if (!message.empty() && DeathmatchHooks::showMessage) DeathmatchHooks::showMessage(message);
}

// --- the wait for the host ---

void ClientGameState::Enter()
{
    // The host's entities may come before the match's first frame: their world is made now.
    DeathmatchGame::MakeWorld();
}

void ClientGameState::Update()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    if (platform::gfx::Device* device = graphics ? graphics->GetDevice() : nullptr) {
        device->BeginScene();
        device->Clear(platform::gfx::kClearTarget, WaitColour, 1.0f, 0);
        device->EndScene();
        device->Present();
    }
    Client* client = Client::Instance();
    const InputManager* input = InputManager::Instance();
    // Escape is checked before the connection, so it wins when both come in the same frame, and
    // the return prevents a second change of state.
    if (input && input->KeyState(kKeyEscape)) {
        if (client) client->Disconnect();
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        if (GetManager()) GetManager()->ChangeState(new MenuState());
        return;
    }
    // Without a client the state counts as not connected, which leads back to the menus.
    const std::int32_t state = client ? client->GetConnectionState() : Client::NotConnected;
    // A change already pending is not replaced. Any other connection state falls through both
    // branches below, and the wait goes on.
    if (!GetManager() || GetManager()->Pending()) return;
    if (state == Client::Connected)
        GetManager()->ChangeState(new DeathmatchServerState());
    else if (state == Client::NotConnected) {
        qlog::Write("ERROR: {ClientGameState} The host could not be reached; back to the menus.\n");
        GetManager()->ChangeState(new MenuState());
        // Shown directly rather than queued, because the queue is emptied by the match's Exit,
        // which does not run on this path.
        if (DeathmatchHooks::showMessage) DeathmatchHooks::showMessage("The host could not be reached.");
    }
}

void ClientGameState::Exit()
{
    Client* client = Client::Instance();
    // When connected, the world, the session and the client pass to the match, whose own Exit
    // gives them up. Leaving in any other way releases them below.
    if (client && client->GetConnectionState() == Client::Connected) return;
    if (client) client->Close();
    DeathmatchGame::ReleaseWorld();
    DeathmatchGame::ReleaseSession();
}
