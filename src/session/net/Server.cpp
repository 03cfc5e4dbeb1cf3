/*
 * Hosts the network session and turns what happens in it into game events. A joining or leaving
 * player is reported on the session's thread, which posts an event; the handlers at the end of the
 * code then create or remove the car and the player record on the main thread and tell the
 * clients. In the other direction, the Send methods, some of them called through hooks set while
 * hosting, build an event that SendEvent frames and passes to the session. Once a frame
 * ApplyAllInputs turns the recorded control bits into driving, aiming and firing. New entities
 * take their ids from one counter, m_nextEntityId.
 */
#include "session/net/Server.h"

#include "ai/AIController.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "input/InputManager.h"
#include "math/ByteStreamReader.h"
#include "math/MatrixHelpers.h"
#include "platform/ErrorText.h"
#include "session/game/PlayerManager.h"
#include "session/net/NetworkManager.h"
#include "session/net/SVEvents.h"
#include "sound/SoundManager.h"
#include "world/AddEntityEvent.h"
#include "world/Crate.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/Prop.h"
#include "world/RemoveEntityEvent.h"
#include "world/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace net = platform::net;

namespace {
void LogFailure(const char* text, platform::Result result)
{
    qlog::Write(text);
    qlog::Write("\n");
    qlog::Printf("%s : %s\n", platform::ResultName(result), platform::ResultDescription(result));
}

// Without an event manager the event is destroyed here unhandled, and the caller is not told.
void PostEvent(std::unique_ptr<Event> event)
{
    if (EventManager* events = EventManager::Instance()) events->Post(std::move(event));
}

// Translates bit by bit, so a caller's bit with no counterpart here is dropped. This is why
// callers can pass a mask such as netsend::AllBits.
std::uint32_t ToLayerFlags(std::uint32_t flags)
{
    std::uint32_t layer = 0;
    if (flags & netsend::Guaranteed) layer |= net::kSendGuaranteed;
    if (flags & netsend::NonSequential) layer |= net::kSendNonSequential;
    if (flags & netsend::NoLoopback) layer |= net::kSendNoLoopback;
    return layer;
}
}  // namespace

// All four conditions are needed: the managers can exist before they are inited, and a player
// needs both a record and a car.
bool GameReadyForNetwork()
{
    const PlayerManager* players = PlayerManager::Instance();
    const EntityManager* entities = EntityManager::Instance();
    return players && entities && players->IsInited() && entities->IsInited();
}

// Passes the session's callbacks on to the server. It holds a plain reference, so it must not
// outlive the server, and the session that calls it must be closed before it is destroyed.
class Server::Handler : public net::ServerHandler {
public:
    explicit Handler(Server& server) : m_server(server) {}
    void OnCreatePlayer(const net::PlayerInfo& player) override { m_server.OnCreatePlayer(player); }
    void OnDestroyPlayer(net::PlayerId id) override { m_server.OnDestroyPlayer(id); }
    void OnReceive(net::PlayerId from, std::span<const std::uint8_t> bytes) override { m_server.OnReceive(from, bytes); }

private:
    Server& m_server;
};

Server::Server() : m_handler(std::make_unique<Handler>(*this)) {}

// Closing here ends the session while the handler it calls back into still exists.
Server::~Server() { Close(); }

bool Server::Init()
{
    // A second Init drops the running session first, hooks included, so the server has to be
    // started again afterwards.
    if (m_session) Close();
    return InitServer();
}

bool Server::InitServer()
{
    m_session = std::make_unique<net::ServerSession>(*m_handler);
    m_initialised = true;
    return true;
}

bool Server::Start()
{
    // Init need not have been called: the session is created on demand, also after a Close.
    if (!m_initialised && !InitServer()) {
        qlog::Line("{Server::Start} Failed to init server.");
        return false;
    }
    const NetworkManager* network = NetworkManager::Instance();
    net::ServerOptions options;
    options.application = NetworkManager::ApplicationId();
    options.sessionName = m_name;
    options.maxPlayers = m_maxPlayers;
    // With no network manager the server falls back to the standard game port on the loopback
    // address, where only this machine can reach it.
    options.port = network ? network->GetPort() : NetworkManager::GamePort;
    options.bindAddress = network ? network->GetBindAddress() : std::string(net::kLoopbackAddress);
    // The host's hooks are in place before the first client can arrive.
    InstallHostHooks();
    const platform::Result result = m_session->Host(options);
    if (platform::Failed(result)) {
        // Close removes the hooks only when m_hosting is set, which has not happened yet, so a
        // failed start must undo them itself. The session object stays, and Start can be called
        // again.
        RemoveHostHooks();
        LogFailure("{Server::Start} Failed to host server.", result);
        return false;
    }
    m_hosting = true;
    return true;
}

void Server::Close()
{
    // The session's thread is joined here, so nothing of it runs once the server is gone.
    if (m_session) {
        m_session->Close();
        m_session.reset();
    }
    // The flags make a repeated Close harmless: with no session and m_hosting false there is
    // nothing left to undo.
    if (m_hosting) RemoveHostHooks();
    m_initialised = false;
    m_hosting = false;
}

// Connects the entity, level and vehicle code to the server for as long as it hosts. The callbacks
// look the server up when they run instead of capturing it, so one that runs with no server does
// nothing.
void Server::InstallHostHooks()
{
    if (EntityManager* entities = EntityManager::Instance())
        entities->SetHostBroadcasts({[](BEntity& entity) {
                                         if (Server* server = Server::Instance()) server->SendEntityAdded(entity);
                                     },
                                     [](std::int32_t id) {
                                         if (Server* server = Server::Instance()) server->SendEntityRemoved(id);
                                     }});
    if (LevelManager* levels = LevelManager::Instance()) levels->SetServerHandOver(LevelHandOver());
    LinkPlayersToVehicles();
    // The links are copied, changed and set back as a whole, so the ones already there survive.
    // LinkPlayersToVehicles therefore has to come before this copy.
    Vehicle::GameLinks links = Vehicle::Links();
    links.sendDamage = [](Vehicle& vehicle, int level) {
        Server* server = Server::Instance();
        PlayerManager* players = PlayerManager::Instance();
        const Player* driver = players ? players->FindByEntity(vehicle.GetId()) : nullptr;
        // Only a remote client hears of its damage; the host and the computer drivers do not.
        if (server && driver && driver->networkId >= net::kFirstClientPlayerId)
            server->SendDamage(driver->networkId, level);
    };
    Vehicle::SetGameLinks(std::move(links));
}

// Clears what InstallHostHooks set, except that of the vehicle links only sendDamage is reset; the
// others stay as they are.
void Server::RemoveHostHooks()
{
    if (EntityManager* entities = EntityManager::Instance()) entities->SetHostBroadcasts({});
    if (LevelManager* levels = LevelManager::Instance()) levels->SetServerHandOver({});
    Vehicle::GameLinks links = Vehicle::Links();
    links.sendDamage = nullptr;
    Vehicle::SetGameLinks(std::move(links));
}

// The clamped value is stored for the next Start and also given to a session that already exists,
// so the limit can change while hosting.
void Server::SetMaxPlayers(int n)
{
    n = std::clamp(n, MinPlayers, MaxPlayers);
    m_maxPlayers = n;
    if (m_session) m_session->SetMaxPlayers(n);
}

void Server::SetServerName(const std::string& name)
{
    m_name = name;
    if (m_session) m_session->SetSessionName(name);
}

std::string Server::LocalAddress() const { return m_session ? m_session->LocalAddress() : std::string(); }
std::uint16_t Server::LocalPort() const { return m_session ? m_session->LocalPort() : 0; }

// The common way out for the Send methods. False means that there is no session or that the
// session refused the frame; the refusal is logged, the missing session is not.
bool Server::SendEvent(SVEvent& event, net::PlayerId destination, std::uint32_t callerFlags)
{
    if (!m_initialised || !m_session) return false;
    const std::vector<std::uint8_t> frame = Frame(event);
    const platform::Result result =
        m_session->SendTo(destination, frame, ToLayerFlags(ServerSendFlags(event, callerFlags)));
    if (platform::Failed(result)) {
        LogFailure("{Server::SendEvent} Send failed ...", result);
        return false;
    }
    return true;
}

bool Server::SendPlayerList(net::PlayerId destination)
{
    // The destination doubles as the event's recipient, which is how the joining client learns its
    // own network id.
    SV_PlayerList_Event event(destination);
    return SendEvent(event, destination, netsend::AllBits);
}

bool Server::SendPlayerAdded(const Player& player)
{
    SV_PlayerAdded_Event event(player);
    return SendEvent(event, net::kAllPlayers, netsend::AllBits);
}

bool Server::SendPlayerRemoved(std::uint32_t networkId)
{
    SV_PlayerRemoved_Event event(networkId);
    return SendEvent(event, net::kAllPlayers, netsend::AllBits);
}

bool Server::SendWorldState()
{
    SV_WorldState_Event event;
    return SendEvent(event, net::kAllPlayers, netsend::AllBits);
}

bool Server::SendFinalWorldState()
{
    // Passing true makes this snapshot guaranteed, unlike the periodic ones, where a lost snapshot
    // is made good by the next.
    SV_WorldState_Event event(true);
    return SendEvent(event, net::kAllPlayers, netsend::AllBits);
}

bool Server::SendGameInit(net::PlayerId destination)
{
    SV_GameInit_Event event;
    return SendEvent(event, destination, netsend::AllBits);
}

bool Server::SendEntityAdded(BEntity& entity)
{
    SV_EntityAdded_Event event(&entity);
    return SendEvent(event, net::kAllPlayers, netsend::AllBits);
}

bool Server::SendEntityRemoved(std::int32_t entityId)
{
    SV_EntityRemoved_Event event(entityId);
    return SendEvent(event, net::kAllPlayers, netsend::AllBits);
}

bool Server::BroadcastChat(const std::string& text)
{
    if (text.empty()) return false;
    SV_Chat_Event event(text);
    // Clearing NoLoopback lets the host receive its own broadcast. It comes back through OnReceive
    // with kSelf as the sender and is dispatched there like any server event.
    return SendEvent(event, net::kAllPlayers, netsend::AllBits & ~netsend::NoLoopback);
}

bool Server::SendDamage(net::PlayerId destination, int level)
{
    // Checked before the cast: a level of 256 would otherwise become 0 in the byte and pass for
    // low damage.
    if (level < 0 || level > 2) return false;
    SV_Damage_Event event(static_cast<std::uint8_t>(level));
    return SendEvent(event, destination, netsend::AllBits);
}

void Server::Disconnect(net::PlayerId id)
{
    if (m_session) m_session->DisconnectPlayer(id);
}

// Sets up the host's own player directly, not through posted events, so the record and the car are
// both registered on return. The car belongs to this method until AddEntity, so each earlier
// failure releases it.
bool Server::InitializeLocalPlayer()
{
    EntityManager* entities = EntityManager::Instance();
    PlayerManager* players = PlayerManager::Instance();
    Vehicle* vehicle = entities ? entities->NewVehicle() : nullptr;
    if (!vehicle || !players) {
        if (vehicle) vehicle->Release();
        qlog::Write("{Server::InitializeLocalPlayer} Failed to initialize new player.\n");
        return false;
    }
    // The record is given the id the car will get further down. The counter moves only on success,
    // so a failed attempt uses up no id.
    Player* player = players->CreatePlayer(m_nextEntityId, Player::HostId, "Blah");
    if (!player) {
        vehicle->Release();
        return false;
    }
    if (!vehicle->Spawn()) {
        qlog::Write("{Server::InitializeLocalPlayer} The host's car failed to spawn.\n");
        // The record was registered before the spawn was tried, so it has to be taken out again or
        // it would name a car that does not exist.
        players->RemovePlayer(Player::HostId);
        vehicle->Release();
        return false;
    }
    players->SetLocalPlayer(player);
    entities->AddEntity(m_nextEntityId, vehicle);
    ++m_nextEntityId;
    return true;
}

// Gives a remote player's record a car and posts both for registration. On false the record is
// destroyed with the argument, and the caller must turn the client away.
bool Server::InitializeNewPlayer(std::unique_ptr<Player> record)
{
    EntityManager* entities = EntityManager::Instance();
    Vehicle* vehicle = entities && record ? entities->NewVehicle() : nullptr;
    if (!vehicle) {
        qlog::Write("{Server::InitializeNewPlayer} Failed to initialize new player.\n");
        return false;
    }
    record->entityId = m_nextEntityId;
    vehicle->SetModelName(Vehicle::DefaultModel);
    // The car is posted ahead of its player, and both carry the same id: with the counter at 7 the
    // record and the car get 7 and the next entity 8.
    PostEvent(std::make_unique<AddEntityEvent>(vehicle, m_nextEntityId));
    ++m_nextEntityId;
    PostEvent(std::make_unique<PlayerJoinedEvent>(std::move(record)));
    return true;
}

// Unlike a remote player's, this record is registered at once while the car waits for its event.
// Until then ApplyPlayerInput finds no vehicle for the player and skips it.
Player* Server::AddAIPlayer(std::uint32_t networkId, const std::string& name, const std::string& modelName)
{
    EntityManager* entities = EntityManager::Instance();
    PlayerManager* players = PlayerManager::Instance();
    Vehicle* vehicle = entities ? entities->NewVehicle() : nullptr;
    if (!vehicle) {
        qlog::Write("{Server::InitializeNewPlayer} Failed to initialize new player.\n");
        return nullptr;
    }
    vehicle->SetModelName(modelName.empty() ? std::string(Vehicle::DefaultModel) : modelName);
    // The car owns its driver and lets it go with its physics.
    auto driver = std::make_unique<AIController>();
    driver->Init(*vehicle);
    vehicle->AdoptController(std::move(driver));
    Player* player = players ? players->CreatePlayer(m_nextEntityId, networkId, name) : nullptr;
    if (!player) {
        // The car has not been posted yet, so it is still this method's to release; the driver was
        // already handed to it.
        vehicle->Release();
        qlog::Write("failed to add player.\n");
        return nullptr;
    }
    PostEvent(std::make_unique<AddEntityEvent>(vehicle, m_nextEntityId));
    ++m_nextEntityId;
    return player;
}

// The id is fixed when the event is posted, not when it is handled, so several entities registered
// in one frame still get different ids.
void Server::RegisterEntity(BEntity* entity)
{
    if (!entity) return;
    PostEvent(std::make_unique<AddEntityEvent>(entity, m_nextEntityId));
    ++m_nextEntityId;
}

// Routes the crates and props of a level through the server, so that they get their ids from the
// same counter as the cars.
LevelManager::ServerHandOver Server::LevelHandOver()
{
    LevelManager::ServerHandOver handOver;
    handOver.spawnCrate = [](int prototype, const Vector3& position, const Vector3& direction, const Vector3& up) {
        if (Server* server = Server::Instance()) server->SpawnEntity(prototype, position, direction, up);
    };
    handOver.spawnProp = [](const LevelManager::LevelProp& object) {
        if (Server* server = Server::Instance()) server->SpawnLevelProp(object);
    };
    return handOver;
}

void Server::SpawnEntity(int spawnType, const Vector3& position, const Vector3& direction, const Vector3& up)
{
    EntityManager* entities = EntityManager::Instance();
    Crate* crate = entities ? entities->NewCrate() : nullptr;
    if (!crate) {
        qlog::Write("Error Allocating a Spawn Entity\n");
        return;
    }
    // The prototype fills in the crate and fails for an unknown type; the crate is then released,
    // as nothing else holds it.
    if (!CratePrototypes::Apply(*crate, spawnType)) {
        qlog::Printf("{Server::SpawnEntity} No crate of spawn type %d.\n", spawnType);
        crate->Release();
        return;
    }
    // Raises the crate 1.4 units above the given point: (10, 0, 5) becomes (10, 1.4, 5).
    crate->SetPosition(position + Vector3{0.0f, 1.4f, 0.0f});
    crate->SetDirection(direction);
    crate->SetUp(up);
    RegisterEntity(crate);
}

void Server::SpawnLevelProp(const LevelManager::LevelProp& object)
{
    EntityManager* entities = EntityManager::Instance();
    Prop* prop = entities ? entities->NewProp() : nullptr;
    if (!prop) return;
    if (!prop->Setup(object.propKind, object.modelName, object.position, object.direction, object.up, object.mass,
                     object.health)) {
        prop->Release();
        return;
    }
    RegisterEntity(prop);
}

void Server::RemoveEntity(BEntity* entity)
{
    // The pending flag is set before the event is posted, so a second call for the same entity in
    // the meantime does not queue a second removal.
    if (!entity || entity->IsRemovalPending()) return;
    entity->SetRemovalPending(true);
    PostEvent(std::make_unique<RemoveEntityEvent>(entity));
}

// The session's service thread. It reads only the registries' inited flags, builds new objects
// nobody else knows yet and posts them; everything else happens on the main thread.
void Server::OnCreatePlayer(const net::PlayerInfo& info)
{
    if (!GameReadyForNetwork()) {
        // No game to join (it has not started or has just ended): the client is turned away
        // rather than kept waiting.
        m_session->DisconnectPlayer(info.id);
        return;
    }
    qlog::Printf("player %d connected\n", static_cast<int>(info.id));
    // The record starts without an entity id because m_nextEntityId is left to the main thread;
    // InitializeNewPlayer fills it in.
    PostEvent(std::make_unique<NewPlayerEvent>(std::make_unique<Player>(BEntity::NoId, info.id, "Hello")));
}

void Server::OnDestroyPlayer(net::PlayerId id)
{
    const PlayerManager* players = PlayerManager::Instance();
    // Once the game has shut down its registries there is no record or car left to clean up, so
    // the departure is ignored.
    if (!players || !players->IsInited()) return;
    qlog::Printf("player %d disconnected\n", static_cast<int>(id));
    PostEvent(std::make_unique<PlayerDepartedEvent>(id, false));
}

// Exceptions thrown while a message is decoded or dispatched are logged here and do not travel up
// into the session that made the call. A client's message is dropped while no game is ready.
void Server::OnReceive(net::PlayerId from, std::span<const std::uint8_t> bytes)
{
    if (from == net::kSelf) {
        // The host's own chat broadcast, looped back.
        qlog::Write("Got Server Sent Message...\n");
        try {
            DispatchSVEvent(bytes.data(), bytes.size());
        } catch (const std::exception& e) {
            qlog::Printf("{Servers ClientMessageProc} Caught exception ...\n%s\n", e.what());
        } catch (...) {
            qlog::Line("{Servers ClientMessageProc} Caught unknown exception.");
        }
        return;
    }
    if (!GameReadyForNetwork()) return;
    try {
        ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        DispatchCLEvent(reader, from);
    } catch (const std::exception& e) {
        qlog::Printf("{ServerMessageProc} Caught exception ...\n%s\n", e.what());
    } catch (...) {
        qlog::Line("{ServerMessageProc} Caught unknown exception.");
    }
}

// Input application, once a frame on the host.
void Server::ApplyAllInputs()
{
    // Every player's controls are applied before any entity is updated, so the update sees this
    // frame's driving for all cars.
    if (PlayerManager* players = PlayerManager::Instance())
        for (const auto& [id, player] : players->GetPlayers()) ApplyPlayerInput(player->inputBits, *player);
    if (EntityManager* entities = EntityManager::Instance()) entities->UpdateAll();
}

namespace {
bool Held(std::uint32_t bits, int action) { return InputHeld(bits, action); }
}  // namespace

// Tests one action's bit: for bits 9 (binary 1001) actions 0 and 3 are held. The action must be
// within 0 to 31, as a larger shift is undefined.
bool InputHeld(std::uint32_t bits, int action)
{
    return (bits >> action) & 1u;
}

// Later tests overwrite earlier ones, so brake beats reverse and reverse beats accelerate; with
// none held the car coasts.
std::int32_t DriveModeOf(std::uint32_t bits)
{
    std::int32_t mode = CarPhysics::Coast;
    if (InputHeld(bits, ActionAccelerate)) mode = CarPhysics::Forward;
    if (InputHeld(bits, ActionReverse)) mode = CarPhysics::Reverse;
    if (InputHeld(bits, ActionBrake)) mode = CarPhysics::Brake;
    return mode;
}

LocalSteering SteerLocalPlayer(Vehicle& vehicle, const Player& player, std::int32_t mode)
{
    LocalSteering result;
    const InputManager* input = InputManager::Instance();
    if (input && input->GetMouseSteering()) {
        const Vector3 d = vehicle.GetDirection();
        const Vector3 a = vehicle.AimDirection();
        // Steers only when the aim is clearly ahead of or behind the car. With the aim nearly
        // square to it the dot product is close to 0, and the car is not turned.
        if (std::fabs(Dot(a, d)) > 0.05f) {
            // The sign tells the side of the aim. For direction (0, 0, 1) and aim (0.6, 0, 0.8)
            // the y part is 0.6, so steer is -1, a right turn; in reverse the sign flips and steer
            // is 1.
            float s = Cross(d, a).y;
            if (mode == CarPhysics::Reverse) s = -s;
            result.steer = s > 0.0f ? -1 : (s < 0.0f ? 1 : 0);
        }
    }
    // Aim mode 0: the view aims the turret (it has stored the direction); otherwise the turret
    // turns with the mouse (mode 1) or keeps its pitch and yaw (any other mode).
    result.mouseAim = player.aimMode != 0;
    if (player.aimMode == 1 && input)
        vehicle.GetWeapons().Aim(input->GetMouseMoveX() / 360.0f, input->GetMouseMoveY() / 360.0f);
    return result;
}

// Imitates gears: the pitch rises by 800 per unit of speed and falls back at 20 and 50. With
// throttle, 10 gives 8000 + 16100 = 24100, and passing 50 drops it from about 42100 to 38100. From
// speed 95 on, x stays at 65, which caps it at 74100.
int Server::EngineFrequency(float speed, bool throttle)
{
    float x = speed;
    int base = 0;
    if (speed < 20.0f) {
        base = throttle ? 16100 : 12100;
    } else if (speed < 50.0f) {
        base = throttle ? 18100 : 15100;
        x = speed - 20.0f;
    } else {
        base = throttle ? 22100 : 17100;
        x = std::min(speed - 30.0f, 65.0f);
    }
    return static_cast<int>(x * 800.0f + static_cast<float>(base));
}

// Applies one player's controls to its car for this frame. A player whose car is not registered
// yet, or is already gone, is skipped.
void Server::ApplyPlayerInput(std::uint32_t bits, Player& player)
{
    EntityManager* entities = EntityManager::Instance();
    Vehicle* vehicle = entities ? dynamic_cast<Vehicle*>(entities->GetEntity(player.entityId)) : nullptr;
    if (!vehicle) return;

    const float speed = vehicle->GetVelocity().Length();
    const bool throttle = Held(bits, ActionAccelerate) || Held(bits, ActionReverse);
    // The engine sound is updated before the alive check, so it follows a wrecked car too. A speed
    // that is not finite counts as 0, since converting NaN to an integer is undefined.
    if (SoundManager* sound = SoundManager::Instance())
        sound->UpdateSound(vehicle->GetEngineChannel(), &vehicle->GetPosition(), nullptr,
                           EngineFrequency(std::isfinite(speed) ? speed : 0.0f, throttle));

    WeaponManager& weapons = vehicle->GetWeapons();
    // A dead car is held on the brake and its pose still follows the physics, but the return keeps
    // it from steering, using items or firing.
    if (!vehicle->IsAlive()) {
        vehicle->GetCar().Drive(CarPhysics::Brake, -1);
        vehicle->SyncPoseFromChassis();
        weapons.UpdateMuzzle(vehicle->ChassisRotation(), vehicle->GetPosition(), false);
        return;
    }

    const std::int32_t mode = DriveModeOf(bits);
    std::int32_t steer = 0;
    bool mouseAim = false;
    const PlayerManager* players = PlayerManager::Instance();
    // Compares addresses, so the local player must be the very record held by the player manager,
    // not a copy.
    if (players && players->GetLocalPlayer() == &player) {
        const LocalSteering local = SteerLocalPlayer(*vehicle, player, mode);
        steer = local.steer;
        mouseAim = local.mouseAim;
    } else {
        // A remote or computer driver's turret and weapon follow its controls; its held item is
        // the host's own record and is never taken from the client.
        vehicle->SetAimDirection(player.aim);
        vehicle->SetCurrentWeapon(player.weaponSlot);
    }
    // The keys come after the mouse steering and override it. With both held, right wins because
    // it is tested last.
    if (Held(bits, ActionTurnLeft)) steer = 1;
    if (Held(bits, ActionTurnRight)) steer = -1;
    // The order matters: the pose is taken from the chassis after driving, the muzzle is placed
    // from that pose, and only then may the weapon fire from it.
    vehicle->GetCar().Drive(mode, steer);
    vehicle->SyncPoseFromChassis();
    weapons.UpdateMuzzle(vehicle->ChassisRotation(), vehicle->GetPosition(), mouseAim);
    if (Held(bits, ActionUseItem)) vehicle->GetItemManager().UseItem();
    if (Held(bits, ActionFirePrimary)) weapons.Fire();
}

// The events of the session's work, on the main thread.
NewPlayerEvent::NewPlayerEvent(std::unique_ptr<Player> record) : record(std::move(record)) {}
NewPlayerEvent::~NewPlayerEvent() = default;

void NewPlayerEvent::HandleEvent()
{
    Server* server = Server::Instance();
    if (!server || !GameReadyForNetwork() || !record) return;
    // The id is saved first because the record is moved away in the next step, and both the
    // disconnect and the posted events need it.
    const net::PlayerId id = record->networkId;
    if (!server->InitializeNewPlayer(std::move(record))) {
        qlog::Write("{ServerMessageProc} Failed to initialize new player.\n");
        server->Disconnect(id);
        return;
    }
    // Posted behind the car and join events from InitializeNewPlayer, so the new player is already
    // registered when the list is built and finds itself in it.
    PostEvent(std::make_unique<SendGameInitEvent>(id));
    PostEvent(std::make_unique<SendPlayerListEvent>(id));
}

void WorldStateTickEvent::HandleEvent()
{
    if (Server* server = Server::Instance()) server->SendWorldState();
}

void SendGameInitEvent::HandleEvent()
{
    if (Server* server = Server::Instance()) server->SendGameInit(id);
}

void SendPlayerListEvent::HandleEvent()
{
    if (Server* server = Server::Instance()) server->SendPlayerList(id);
}

void PlayerDepartedEvent::HandleEvent()
{
    // A client may leave while its join is still queued. The first handling therefore only posts
    // again: the second handling, then the removal. By that time the join has registered the
    // player, and its record can be found.
    if (!secondHandling) {
        // Events posted now wait for the next dispatch, after the join's own events.
        PostEvent(std::make_unique<PlayerDepartedEvent>(networkId, true));
        PostEvent(std::make_unique<PlayerLeftEvent>(networkId));
        return;
    }
    Server* server = Server::Instance();
    PlayerManager* players = PlayerManager::Instance();
    if (!server || !players || !players->IsInited()) return;
    const Player* player = players->GetPlayer(networkId);
    if (!player) return;
    // The entity id comes from the player's record, so this must run before the PlayerLeftEvent
    // posted behind it deletes that record.
    server->SendEntityRemoved(player->entityId);
    server->SendPlayerRemoved(networkId);
}

PlayerJoinedEvent::PlayerJoinedEvent(std::unique_ptr<Player> player) : player(std::move(player)) {}
PlayerJoinedEvent::~PlayerJoinedEvent() = default;

void PlayerJoinedEvent::HandleEvent()
{
    PlayerManager* players = PlayerManager::Instance();
    if (!players || !player) return;
    const Player* added = players->AddPlayer(std::move(player));
    Server* server = Server::Instance();
    // Announced only when the manager accepted the record; from there on the manager owns it, and
    // its pointer is used instead of the moved-from member.
    if (added && server) server->SendPlayerAdded(*added);
}

void PlayerLeftEvent::HandleEvent()
{
    if (!Server::Instance()) return;
    PlayerManager* players = PlayerManager::Instance();
    EntityManager* entities = EntityManager::Instance();
    const Player* player = players ? players->GetPlayer(networkId) : nullptr;
    // The car goes first: its id is read from the record, which RemovePlayer then takes away.
    if (entities && entities->IsInited() && player) entities->RemoveEntity(player->entityId);
    if (players && players->IsInited()) players->RemovePlayer(networkId);
}
