// The in-game overlays over the shipped forms: the HUD's arithmetic (health bar, radar, arrow,
// held item, weapon slots, help keys), its key table, the chat and the console, the help screen's
// frozen clock, and a game that ends with the chat or the help open.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "render/Camera.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/Client.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "support/GfxTestWindow.h"
#include "ui/Desktop.h"
#include "ui/Edit.h"
#include "ui/MessageWindow.h"
#include "ui/hud/ChatForm.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HelpScreen.h"
#include "ui/hud/HudGeometry.h"
#include "ui/hud/HudHooks.h"
#include "session/game/DeathmatchHooks.h"
#include "session/net/SVEvents.h"
#include "math/ByteStreamWriter.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kPress = 0x80;

// ---- the arithmetic ----

TEST(HudGeometry, TheHealthBarsColourAndLength)
{
    struct Case {
        int health;
        std::uint32_t colour;
        float right;
    };
    const Case cases[] = {
        {-50, 0xFFC00000u, 16.0f},  // an empty bar, not a negative one
        {0, 0xFFC00000u, 16.0f},     {299, 0xFFC00000u, 45.0f},  {300, 0xFFBBBB00u, 46.0f},
        {499, 0xFFBBBB00u, 65.0f},   {500, 0xFF00C000u, 66.0f},  {1000, 0xFF00C000u, 116.0f},
        {1200, 0xFF00C000u, 136.0f},  // past the background's right edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hud::HealthBarColor(c.health), c.colour) << c.health;
        const hud::Rect bar = hud::HealthBarQuad(c.health, 480);
        EXPECT_EQ(bar.left, 16.0f);
        EXPECT_EQ(bar.right, c.right) << c.health;
        EXPECT_EQ(bar.top, 448.0f);
        EXPECT_EQ(bar.bottom, 464.0f);
    }
    EXPECT_GT(hud::HealthBarQuad(1200, 480).right, hud::HealthBarBackground(480).right);
    EXPECT_EQ(hud::HealthBarBackground(960).top, 927.0f);
}

TEST(HudGeometry, TheRadarTurnsWithTheViewAndEndsAt360)
{
    const Vector3 north{0.0f, 0.0f, 1.0f};
    // Ahead is up the radar, to the right is right.
    hud::RadarPoint p = hud::ToRadar(0.0f, 100.0f, north);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y, -100.0f, 1e-4f);
    p = hud::ToRadar(100.0f, 0.0f, north);
    EXPECT_NEAR(p.x, 100.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    // Looking along +x with the eye tilted down: what lies along +z is to the left.
    p = hud::ToRadar(0.0f, 50.0f, Vector3{2.0f, -1.0f, 0.0f});
    EXPECT_NEAR(p.x, -50.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    EXPECT_TRUE(hud::ToRadar(0.0f, 360.0f, north).onRadar);
    EXPECT_FALSE(hud::ToRadar(0.0f, 360.5f, north).onRadar);
    EXPECT_FALSE(hud::ToRadar(300.0f, 300.0f, north).onRadar);
}

TEST(HudGeometry, TheArrowTurnsToTheCheckpointAndShrinksWithDistance)
{
    constexpr float kPi = 3.14159265f;
    const Vector3 north{0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(hud::ArrowAngle({10.0f, 5.0f, 10.0f}, north), kPi / 4.0f, 1e-4f);
    EXPECT_NEAR(hud::ArrowAngle({-10.0f, 0.0f, 0.0f}, north), -kPi / 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(hud::ArrowAngle({0.0f, 0.0f, -3.0f}, north)), kPi, 1e-3f);
    EXPECT_NEAR(hud::ArrowAngle({0.0f, 0.0f, 3.0f}, {0.0f, -1.0f, 2.0f}), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(hud::ArrowScale(0.0f), 1.25f);
    EXPECT_FLOAT_EQ(hud::ArrowScale(125.0f), 1.0f);
    EXPECT_FLOAT_EQ(hud::ArrowScale(250.0f), 0.75f);
    EXPECT_FLOAT_EQ(hud::ArrowScale(4000.0f), 0.75f);
}

TEST(HudGeometry, HeldItemsAndWeaponSlots)
{
    // The held item arrives from other machines: only the five icons draw.
    for (const auto& [item, icon] : {std::pair{0, 0}, {4, 4}, {5, -1}, {200, -1}, {255, -1}, {-1, -1}, {1000, -1}})
        EXPECT_EQ(hud::ItemIcon(item), icon) << item;
    for (const auto& [slot, next, previous] :
         {std::tuple{0, 1, 7}, {3, 4, 2}, {6, 7, 5}, {7, 0, 6}, {9, 0, 7}, {-2, 0, 7}}) {
        EXPECT_EQ(hud::NextWeaponSlot(slot), next) << slot;
        EXPECT_EQ(hud::PreviousWeaponSlot(slot), previous) << slot;
    }
}

TEST(HudGeometry, TheHelpShowsEachActionsHighestKey)
{
    std::map<KeyCode, InputAction> binds{{17, ActionAccelerate}, {200, ActionAccelerate}, {31, ActionReverse},
                                         {57, ActionBrake},      {kKeyLeftButton, ActionFirePrimary}};
    std::istringstream lines(hud::HelpKeyNames(binds));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[ActionAccelerate], InputManager::KeyName(200));
    EXPECT_EQ(names[ActionReverse], "S");
    EXPECT_EQ(names[ActionTurnLeft], "???");
    EXPECT_EQ(names[ActionBrake], "Space");
    EXPECT_EQ(names[ActionFirePrimary], InputManager::KeyName(kKeyLeftButton));
    EXPECT_EQ(names[ActionCameraZoomOut], "???");
}

// ---- the overlays on the window stack ----

// A game state of the test's own, for the pause menu's owner and the help text.
struct PlainState : GameState {
    const char* GetHelpText() override { return "Plain help"; }
};

// The managers of a running game, the window stack and the application's freeze flags, in a
// run directory where the staged forms and textures are; a server hosting on a free loopback
// port takes the chat lines.
class HudOverlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::create_directories(m_dir.Path() / "data" / "config");
        for (const char* folder : {"forms", "Textures"})
            fs::create_directory_symlink(fs::path(QOR_RUN_DIR) / "data" / folder, m_dir.Path() / "data" / folder);
        fs::current_path(m_dir.Path());
        qlog::SetLogStream(&m_log);
        m_app = std::make_unique<Application>();
        m_app->GetStateManager().ChangeState(new PlainState());
        m_app->GetStateManager().Update();
        new Timer();
        new EventManager();
        new InputManager();
        new NetworkManager();
        new Client();
        new EntityManager();
        new PlayerManager();
        new gui::Desktop();
        ScreenHooks::openPauseMenu = [this](GameState* owner) { m_pauseOwners.push_back(owner); };
        PlayerManager::Instance()->Init();
        EntityManager::Instance()->Init();
        ASSERT_TRUE(NetworkManager::Instance()->SetPort(0));
        auto* server = new Server();
        ASSERT_TRUE(server->Init());
        ASSERT_TRUE(server->Start());
        ASSERT_NE(PlayerManager::Instance()->CreatePlayer(1, Player::HostId, "Blah"), nullptr);
        PlayerManager::Instance()->SetLocalPlayer(PlayerManager::Instance()->GetPlayer(Player::HostId));
        auto hud = std::make_unique<HUD>();
        m_hud = hud.get();
        m_hud->SetCamera(&m_camera);
        Stack().PushWindow(std::move(hud), true);
    }
    void TearDown() override
    {
        ScreenHooks::openPauseMenu = nullptr;
        Stack().PopAll(false);
        EventManager::Instance()->Dispatch();
        if (Server* server = Server::Instance()) server->Close();
        PlayerManager::Instance()->Clear();
        delete Server::Instance();
        delete gui::Desktop::Instance();
        delete RaceLevel::Instance();
        delete PlayerManager::Instance();
        delete EntityManager::Instance();
        delete Client::Instance();
        delete NetworkManager::Instance();
        delete InputManager::Instance();
        delete EventManager::Instance();
        delete Timer::Instance();
        m_app.reset();
        qlog::SetLogStream(nullptr);
        fs::current_path(m_oldDir);
    }

    gui::Desktop& Stack() { return *gui::Desktop::Instance(); }
    void Key(std::uint8_t code) { Stack().GetTopWindow()->KeyDown(code, kPress); }
    // The chat lines the server has been handed and not yet taken.
    std::size_t Queued() const { return EventManager::Instance()->QueuedCount(); }

    testsupport::TempDir m_dir;
    std::ostringstream m_log;
    std::unique_ptr<Application> m_app;
    fs::path m_oldDir;
    Camera m_camera;
    HUD* m_hud = nullptr;
    std::vector<GameState*> m_pauseOwners;
};

TEST_F(HudOverlays, TheFormsHaveWhatTheOverlaysLookUp)
{
    EXPECT_EQ(HUD::Instance(), m_hud);
    ASSERT_NE(m_hud->GetChatWindow(), nullptr);
    ASSERT_NE(m_hud->GetConsole(), nullptr);
    ASSERT_NE(m_hud->GetDebugWatch(), nullptr);
    ASSERT_NE(m_hud->GetChatForm().GetChat(), nullptr);
    EXPECT_TRUE(m_hud->GetChatWindow()->IsVisible());
    EXPECT_FALSE(m_hud->GetConsole()->IsVisible());
    EXPECT_FALSE(m_hud->GetDebugWatch()->IsVisible());
    EXPECT_EQ(m_log.str().find("Failed to load form"), std::string::npos) << m_log.str();
    EXPECT_EQ(m_log.str().find("ERROR"), std::string::npos) << m_log.str();
}

TEST_F(HudOverlays, TheKeyTable)
{
    // F9 twice is back to solid fill; F10 the physics view; F11 the debug watch.
    Key(HUD::KeyF9);
    EXPECT_TRUE(m_hud->IsWireframe());
    Key(HUD::KeyF9);
    EXPECT_FALSE(m_hud->IsWireframe());
    Key(HUD::KeyF10);
    EXPECT_TRUE(m_hud->IsPhysicsDebug());
    Key(HUD::KeyF11);
    EXPECT_TRUE(m_hud->GetDebugWatch()->IsVisible());
    Key(HUD::KeyF11);
    EXPECT_FALSE(m_hud->GetDebugWatch()->IsVisible());

    // Tab with no player's car leaves the camera where it is.
    m_camera.SetMode(Camera::AimChase);
    Key(HUD::KeyTab);
    EXPECT_EQ(m_camera.GetTarget(), nullptr);
    EXPECT_EQ(m_camera.GetMode(), Camera::AimChase);

    // Escape: the pause menu, owned by the running game state.
    Key(HUD::KeyEscape);
    ASSERT_EQ(m_pauseOwners.size(), 1u);
    EXPECT_EQ(m_pauseOwners[0], m_app->GetStateManager().Current());

    // F8: free flight without a target.
    Key(HUD::KeyF8);
    EXPECT_EQ(m_camera.GetMode(), Camera::FreeFlight);

    // The grave accent: the console in the chat window's place.
    Key(HUD::KeyGrave);
    EXPECT_TRUE(m_hud->IsConsoleOpen());
    EXPECT_TRUE(m_hud->GetConsole()->IsVisible());
    EXPECT_FALSE(m_hud->GetChatWindow()->IsVisible());
    Key(HUD::KeyGrave);
    EXPECT_FALSE(m_hud->IsConsoleOpen());
    EXPECT_TRUE(m_hud->GetChatWindow()->IsVisible());

    // F1: the help over the HUD, not covering it.
    Key(HUD::KeyF1);
    EXPECT_EQ(Stack().GetWindowCount(), 2);
    EXPECT_NE(dynamic_cast<HelpScreen*>(Stack().GetTopWindow()), nullptr);
    EXPECT_EQ(Stack().GetFirstDrawn(), 0);
}

TEST_F(HudOverlays, TabFollowsTheNextPlayersCar)
{
    PhysicsWorld world;
    Vehicle* car = EntityManager::Instance()->NewVehicle();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(EntityManager::Instance()->AddEntity(1, car));
    Key(HUD::KeyTab);
    EXPECT_EQ(m_camera.GetTarget(), car);
    EXPECT_EQ(m_camera.GetMode(), Camera::AimChase);
    EXPECT_FLOAT_EQ(m_camera.GetMinDistance(), 6.0f);
    EXPECT_FLOAT_EQ(m_camera.GetMaxDistance(), 75.0f);
    EXPECT_NEAR(m_camera.GetDistance(), 33.541f, 1e-3f);
    EXPECT_NEAR(m_camera.GetDefaultOffsetDirection().y, 15.0f / 33.541f, 1e-4f);
    EntityManager::Instance()->Shutdown();
}

TEST_F(HudOverlays, TheChatSendsOnReturnAndDropsOnEscape)
{
    ChatForm& chat = m_hud->GetChatForm();
    m_hud->ToggleChat();
    EXPECT_TRUE(m_hud->IsChatOpen());
    EXPECT_EQ(Stack().GetTopWindow(), &chat);
    EXPECT_EQ(Stack().GetFirstDrawn(), 0);
    EXPECT_TRUE(m_app->GetActionFreeze());

    // Escape drops the typed line.
    const std::size_t before = Queued();
    chat.GetChat()->SetText("qwe");
    Key(ChatForm::KeyEscape);
    EXPECT_FALSE(m_hud->IsChatOpen());
    EXPECT_EQ(Stack().GetTopWindow(), m_hud);
    EXPECT_FALSE(m_app->GetActionFreeze());
    EXPECT_EQ(chat.GetChat()->GetText(), "");
    EXPECT_EQ(Queued(), before);

    // Return on an empty line closes the chat and sends nothing.
    m_hud->ToggleChat();
    Key(ChatForm::KeyReturn);
    EXPECT_FALSE(m_hud->IsChatOpen());
    EXPECT_EQ(Queued(), before);

    // Return sends the line to the host and closes the chat.
    m_hud->ToggleChat();
    chat.GetChat()->SetText("tyre");
    Key(ChatForm::KeyReturn);
    EXPECT_EQ(Queued(), before + 1);
    EXPECT_FALSE(m_hud->IsChatOpen());
    EXPECT_EQ(chat.GetChat()->GetText(), "");
    EXPECT_EQ(Stack().GetWindowCount(), 1);
}

TEST_F(HudOverlays, TheConsoleAndTheChatExcludeEachOther)
{
    m_hud->ToggleChat();
    ASSERT_TRUE(m_hud->IsChatOpen());
    // The grave accent while chatting: the chat closes and the console opens.
    m_hud->ToggleConsole();
    EXPECT_FALSE(m_hud->IsChatOpen());
    EXPECT_TRUE(m_hud->IsConsoleOpen());
    EXPECT_FALSE(m_app->GetActionFreeze());
    EXPECT_EQ(Stack().GetWindowCount(), 1);
    // While the console is open the chat cannot open.
    m_hud->ToggleChat();
    EXPECT_FALSE(m_hud->IsChatOpen());
    EXPECT_EQ(Stack().GetWindowCount(), 1);
}

TEST_F(HudOverlays, ChatLinesAreCleanedAndTheWindowsKeepTheirLast)
{
    m_hud->AddChatLine(std::string("Dusty: \x1b[31mhi\x07\n") + std::string(400, 'x'));
    ASSERT_EQ(m_hud->GetChatWindow()->GetCount(), 1);
    const std::string shown = m_hud->GetChatWindow()->GetMessages().front().text;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_EQ(shown.rfind("Dusty: [31mhi", 0), 0u);
    EXPECT_LE(shown.size(), 200u);
    EXPECT_EQ(m_hud->GetConsole()->GetMessages().front().text, shown);
    for (int i = 0; i < 50; ++i) m_hud->AddChatLine("line " + std::to_string(i));
    EXPECT_EQ(m_hud->GetChatWindow()->GetCount(), m_hud->GetChatWindow()->GetMaxMessages());
    EXPECT_EQ(m_hud->GetConsole()->GetCount(), m_hud->GetConsole()->GetMaxMessages());
    EXPECT_GT(m_hud->GetChatWindow()->GetMaxMessages(), 0);
    EXPECT_EQ(m_hud->GetChatWindow()->GetMessages().front().text, "line 49");
}

TEST_F(HudOverlays, AGameEndingWithTheChatOpenLeavesTheNextGamesKeysAlive)
{
    m_hud->ToggleChat();
    ASSERT_TRUE(m_app->GetActionFreeze());
    // As the game states end: the HUD takes its own chat window off first, then the stack goes.
    m_hud->CloseChat();
    EXPECT_FALSE(m_app->GetActionFreeze());
    Stack().PopAll(true);
    EventManager::Instance()->Dispatch();
    EXPECT_EQ(HUD::Instance(), nullptr);
    EXPECT_FALSE(m_app->GetActionFreeze());

    // And when the stack goes with the chat still on it, the chat window goes with the stack
    // (it is the stack's while open) and the keys come back with the HUD.
    auto hud = std::make_unique<HUD>();
    HUD* second = hud.get();
    Stack().PushWindow(std::move(hud), true);
    second->ToggleChat();
    ASSERT_EQ(Stack().GetWindowCount(), 2);
    Stack().PopAll(true);
    EventManager::Instance()->Dispatch();
    EXPECT_EQ(HUD::Instance(), nullptr);
    EXPECT_FALSE(m_app->GetActionFreeze());
}

TEST_F(HudOverlays, TheHelpStopsARacesClockUntilItGoesByAnyWay)
{
    new RaceLevel();
    Timer::Instance()->SetRunning(true);
    for (const std::uint8_t closer : {std::uint8_t(1), std::uint8_t(28), std::uint8_t(59), std::uint8_t(0)}) {
        Key(HUD::KeyF1);
        auto* help = dynamic_cast<HelpScreen*>(Stack().GetTopWindow());
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(Timer::Instance()->Scale(), 0.0);
        EXPECT_TRUE(m_app->GetActionFreeze());
        EXPECT_TRUE(m_app->GetMouseFreeze());
        // Other keys do nothing to it.
        Key(30);
        EXPECT_EQ(Stack().GetTopWindow(), help);
        if (closer) {
            Key(closer);
            // Popped with deferred deletion: gone from the stack now, deleted at the dispatch.
            EXPECT_EQ(Stack().GetTopWindow(), m_hud);
        } else {
            // The game ends under it: the whole stack goes.
            Stack().PopAll(true);
        }
        EventManager::Instance()->Dispatch();
        EXPECT_EQ(Timer::Instance()->Scale(), 1.0) << int(closer);
        EXPECT_FALSE(m_app->GetActionFreeze());
        EXPECT_FALSE(m_app->GetMouseFreeze());
    }
}

TEST_F(HudOverlays, TheHelpListsTheBindingsAndTheGamesOwnHelp)
{
    InputManager::Instance()->SetDefaultBinds();
    HelpScreen help;
    std::istringstream lines(help.GetKeyNames());
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[ActionAccelerate], "W");
    EXPECT_EQ(names[ActionChat], "T");
    // Without a race the clock runs on under the help.
    EXPECT_EQ(Timer::Instance()->Scale(), 1.0);
}

TEST_F(HudOverlays, TheHooksPutTheHudOverAMatchAndTheReceivedChatInIt)
{
    InstallHudHooks();
    // A chat line as the host's message brings it.
    SV_Chat_Event sent("Tansy: nice\x07 line");
    ByteStreamWriter bytes;
    sent.Write(bytes);
    SV_Chat_Event line;
    line.SetPayload(bytes.Data(), bytes.Size());
    line.HandleEvent();
    ASSERT_EQ(m_hud->GetChatWindow()->GetCount(), 1);
    EXPECT_EQ(m_hud->GetChatWindow()->GetMessages().front().text, "Tansy: nice line");
    EXPECT_EQ(m_hud->GetConsole()->GetCount(), 1);

    // A match pushes a HUD of its own over its camera, covering.
    Stack().PopAll(true);
    EventManager::Instance()->Dispatch();
    Camera matchCamera;
    ASSERT_TRUE(DeathmatchHooks::pushHud);
    DeathmatchHooks::pushHud(matchCamera);
    ASSERT_NE(HUD::Instance(), nullptr);
    EXPECT_EQ(Stack().GetTopWindow(), HUD::Instance());
    EXPECT_EQ(HUD::Instance()->GetCamera(), &matchCamera);
    EXPECT_TRUE(DeathmatchHooks::handleActions);
    DeathmatchHooks::pushHud = nullptr;
    DeathmatchHooks::handleActions = nullptr;
    SV_Chat_Event::SetLineSink(nullptr);
}

}  // namespace
