// The menu screens over the shipped form files and data folders, with the window stack, the
// in-process server on a free loopback port and game states of the tests' own: what each button
// does, the choosers, the results texts, the pause menu's freeze and clock, the career screen,
// and a start that fails leaving the menus as they were.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "app/MenuState.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "session/game/CareerRecord.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/game/RaceResults.h"
#include "session/net/Client.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "ui/Desktop.h"
#include "ui/ListView.h"
#include "ui/screens/CareerForm.h"
#include "ui/screens/ChooserForms.h"
#include "ui/screens/GameStart.h"
#include "ui/screens/MainMenuForm.h"
#include "ui/screens/MenuHooks.h"
#include "ui/screens/NetworkForms.h"
#include "ui/screens/PauseMenuForm.h"
#include "ui/screens/ResultsForm.h"
#include "ui/screens/SinglePlayerForms.h"
#include "world/EntityManager.h"
#include "input/InputManager.h"
#include "platform/Window.h"
#include "platform/input/Cursor.h"
#include "platform/input/ScriptedInput.h"
#include "support/GfxTestWindow.h"

namespace fs = std::filesystem;
using namespace gui;

namespace {

// A game state of the tests: which mode made it and on what.
struct FakeGame : GameState {
    explicit FakeGame(std::string what) : what(std::move(what)) {}
    std::string what;
};

// The cast of a null pointer yields null, so an empty string comes back both when no state is
// pending and when the pending state is not one of the tests' fakes. Once the state manager's
// Update has made the fake current, the answer is empty again.
std::string PendingWhat()
{
    auto* fake = dynamic_cast<FakeGame*>(Application::Instance()->GetStateManager().Pending());
    return fake ? fake->what : std::string();
}

// The managers of a running game's process, the window stack, the application's state manager
// and its freeze flags, in the run directory where the forms and data folders are staged.
class MenuScreens : public ::testing::Test {
public:
    void SetUp() override
    {
        // The staged forms and data folders, read where they are, and a config folder of the
        // test's own for whatever the input manager writes.
        m_oldDir = fs::current_path();
        // Making the config folder also makes data above it, which has to exist before the links
        // below can be placed in it. Config itself is a real folder, so what is written there
        // stays out of the staged files.
        fs::create_directories(m_dir.Path() / "data" / "config");
        for (const char* folder : {"forms", "levels", "Models", "Textures"})
            fs::create_directory_symlink(fs::path(QOR_RUN_DIR) / "data" / folder, m_dir.Path() / "data" / folder);
        // Relative paths such as data/levels resolve in the temporary folder from here on. The
        // current directory belongs to the whole process, so the old one is kept in m_oldDir and
        // TearDown goes back to it.
        fs::current_path(m_dir.Path());
        // The log goes into m_log because several tests can tell a refused start or a form that
        // failed to load only by the text logged for it.
        qlog::SetLogStream(&m_log);
        m_app = std::make_unique<Application>();
        // The pointers are dropped on purpose: the tests and TearDown get at these objects through
        // their Instance() functions, so each test starts with a fresh set of them.
        new Timer();
        new EventManager();
        new NetworkManager();
        new Client();
        new EntityManager();
        new PlayerManager();
        new Desktop();
        // Port 0 lets the system pick a free port, so servers started by tests running side by
        // side do not collide. Tests that need hosting to fail put a taken port here instead.
        GameStarts::portOverride = 0;
    }
    void TearDown() override
    {
        // The hooks are static and outlive the test body, while some of the lambdas put into them
        // hold references to locals of that body. They are cleared first, before the windows and
        // managers go down, so nothing can call into a finished test.
        GameStarts::quickRace = nullptr;
        GameStarts::timeTrial = nullptr;
        GameStarts::careerRace = nullptr;
        GameStarts::deathmatchHost = nullptr;
        GameStarts::clientGame = nullptr;
        GameStarts::checkpointEditor = nullptr;
        GameStarts::aiEditor = nullptr;
        GameStarts::optionsForm = nullptr;
        GameStarts::portOverride = -1;
        // Popping a window leaves its deletion to an event, so the dispatch has to follow while
        // both the event manager and the desktop still exist. Deleting the desktop first would
        // leave those deletions to run without it.
        Desktop::Instance()->PopAll(false);
        EventManager::Instance()->Dispatch();
        delete Desktop::Instance();
        // Few tests make a race level, and for the others this deletes a null pointer, which does
        // nothing.
        delete RaceLevel::Instance();
        m_app.reset();
        // The stream is detached after the application is gone, so anything logged while it shuts
        // down still lands in m_log, and before m_log itself is destroyed with the fixture.
        qlog::SetLogStream(nullptr);
        fs::current_path(m_oldDir);
    }

    Desktop& Stack() { return *Desktop::Instance(); }
    template <typename F>
    F* Top()
    {
        return uitest::TopForm<F>();
    }
    template <typename F, typename... Args>
    F& Open(Args&&... args)
    {
        // The reference returned stays good until the form is closed and the event manager
        // dispatches, as the deferred deletion happens then. Tests that go on using a form after a
        // plate closed it must do so before that dispatch.
        return uitest::OpenForm<F>(true, std::forward<Args>(args)...);
    }
    // A plate of the form file clicked, as the mouse or Return clicks it.
    static void Press(Form& form, const char* control) { uitest::PressControl(form, control); }
    // A handler that no control of the shipped forms names.
    static void Call(Form& form, const char* handler)
    {
        // Handlers are kept by name behind a common holder type, so the click handler has to be
        // cast back out before it can be called with the form as its sender. A failed ASSERT
        // leaves just this function: the failure is recorded, but the calling test carries on.
        auto it = form.GetHandlers().find(handler);
        ASSERT_NE(it, form.GetHandlers().end()) << handler;
        auto* holder = dynamic_cast<const TypedHandlerHolder<ClickHandler>*>(it->second.get());
        ASSERT_NE(holder, nullptr) << handler;
        holder->Get()(&form);
    }
    std::string Log() const { return m_log.str(); }
    // A levels folder of the test's own in place of the staged one, holding these race files.
    void UseLevels(const std::vector<std::string>& races)
    {
        // The link is removed first, and removing a link leaves its target alone. Without that
        // step the race files would be written through the link into the staged levels folder that
        // the other tests read. Call this before opening a form that lists levels.
        const fs::path levels = m_dir.Path() / "data" / "levels";
        fs::remove(levels);
        fs::create_directories(levels);
        for (const std::string& race : races) std::ofstream(levels / (race + ".lvl")) << "LAPS 3\n";
    }
    // A control that is not there gives a text such as "<missing LevelDisplay>", so the comparison
    // fails with the control's name in the message instead of the test crashing on a null pointer.
    std::string TextOf(const Form& form, const char* control) const
    {
        const Widget* w = form.FindChild(control);
        return w ? w->GetText() : "<missing " + std::string(control) + ">";
    }

    // Members are destroyed in reverse order, so the folder and the log text outlive the
    // application even if TearDown did not get as far as resetting it.
    testsupport::TempDir m_dir;
    std::ostringstream m_log;
    std::unique_ptr<Application> m_app;
    fs::path m_oldDir;
};

TEST_F(MenuScreens, EveryShippedFormLoadsWithTheControlsItsScreenLooksUp)
{
    // Each form is opened on top of the last and none is closed, so the count of 10 below is the
    // nine opened through Open and the pause menu pushed by itself. A bad form file shows up in
    // the log, which is why the log is searched for each kind of failure.
    Open<MainMenuForm>();
    Open<NetworkForm>();
    Open<DeathOptionsForm>();
    Open<SinglePlayerForm>();
    Open<FreeModeForm>();
    std::string level, model;
    Open<SelectLevelForm>(&level, nullptr, "*.lvl");
    Open<SelectModelForm>(&model, nullptr);
    Open<CareerForm>();
    Open<ResultsForm>();
    // The pause menu is given no game here, since what is tested is that its form file loads and
    // has its controls. Its effects on a running game are tested in the PauseMenu fixture.
    Stack().PushWindow(std::make_unique<PauseMenuForm>(nullptr), false);
    EXPECT_EQ(Stack().GetWindowCount(), 10);
    EXPECT_EQ(Log().find("Failed to load form"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("parse error"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("scan error"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("has no control"), std::string::npos) << Log();
}

// What each plate of the menus does, one row a plate: the screen it is on, the plate, and the
// window stack and state after it.
TEST_F(MenuScreens, EachPlateDoesWhatItsScreenSays)
{
    struct Case {
        const char* name;
        std::function<Form&(MenuScreens&)> open;
        const char* control;  // a plate of the form, or a handler no plate names
        bool isHandler;
        const std::type_info* topAfter;  // null: the stack is empty
        // The change is counted from the stack the opener built, not from an empty one. Back from
        // free mode starts with three windows, so -1 leaves two, with the single player screen on
        // top.
        int countChange;
        // Null means the log is not looked at for this row, not that it has to be empty.
        const char* logged;
    };
    // The openers stack the screens in the order a player reaches them, so that a Cancel plate has
    // the right screen to fall back to. Each returns the topmost form, which is the one whose
    // plate is pressed.
    auto main = [](MenuScreens& t) -> Form& { return t.Open<MainMenuForm>(); };
    auto single = [](MenuScreens& t) -> Form& {
        t.Open<MainMenuForm>();
        return t.Open<SinglePlayerForm>();
    };
    auto freeMode = [](MenuScreens& t) -> Form& {
        t.Open<MainMenuForm>();
        t.Open<SinglePlayerForm>();
        return t.Open<FreeModeForm>();
    };
    auto network = [](MenuScreens& t) -> Form& {
        t.Open<MainMenuForm>();
        return t.Open<NetworkForm>();
    };
    auto death = [](MenuScreens& t) -> Form& {
        t.Open<MainMenuForm>();
        t.Open<NetworkForm>();
        return t.Open<DeathOptionsForm>();
    };
    // No start hook is set in this test, so the rows for races, joins, editors and options check
    // the refusal: the message in the log, the same screen on top and the same number of windows.
    const Case cases[] = {
        {"multiplayer", main, "Multi", false, &typeid(NetworkForm), +1, nullptr},
        {"single player", main, "Single", false, &typeid(SinglePlayerForm), +1, nullptr},
        {"options before there are options", main, "Options", false, &typeid(MainMenuForm), 0,
         "{MainMenuForm} The options screen is not available yet.\n"},
        {"checkpoint editor not there", main, "Checkpoints", false, &typeid(MainMenuForm), 0,
         "{MainMenuForm} The checkpoint editor is not available yet.\n"},
        {"AI editor not there", main, "AIEditor", false, &typeid(MainMenuForm), 0,
         "{MainMenuForm} The AI editor is not available yet.\n"},
        {"quick race not there", main, "QuickRace", false, &typeid(MainMenuForm), 0,
         "{MainMenuForm} The quick race is not available yet.\n"},
        {"free mode", single, "FreeMode", false, &typeid(FreeModeForm), +1, nullptr},
        {"career", single, "Career", false, &typeid(CareerForm), +1, nullptr},
        {"bunt does nothing", single, "BuntClick", true, &typeid(SinglePlayerForm), 0, nullptr},
        {"back from single player", single, "Cancel", false, &typeid(MainMenuForm), -1, nullptr},
        {"level chooser", freeMode, "Level", false, &typeid(SelectLevelForm), +1, nullptr},
        {"car chooser", freeMode, "Car", false, &typeid(SelectModelForm), +1, nullptr},
        {"grand prix does nothing", freeMode, "PrixClick", true, &typeid(FreeModeForm), 0, nullptr},
        {"time trial not there", freeMode, "TimeTrial", false, &typeid(FreeModeForm), 0,
         "{FreeModeForm} The time trial is not available yet.\n"},
        {"back from free mode", freeMode, "Cancel", false, &typeid(SinglePlayerForm), -1, nullptr},
        {"host", network, "Host", false, &typeid(DeathOptionsForm), +1, nullptr},
        {"join not there", network, "Join", false, &typeid(NetworkForm), 0,
         "{NetworkForm} Joining a game is not available yet.\n"},
        {"back from multiplayer", network, "Cancel", false, &typeid(MainMenuForm), -1, nullptr},
        {"deathmatch level chooser", death, "Level", false, &typeid(SelectLevelForm), +1, nullptr},
        {"server name does nothing", death, "ServerName", true, &typeid(DeathOptionsForm), 0, nullptr},
        {"deathmatch not there", death, "Start", false, &typeid(DeathOptionsForm), 0,
         "{DeathOptionsForm} The hosted deathmatch is not available yet.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows left by the row before are taken off and the log is emptied, so neither a
        // leftover screen nor an earlier message can make this row pass.
        Stack().PopAll(false);
        m_log.str("");
        Form& form = c.open(*this);
        const int before = Stack().GetWindowCount();
        if (c.isHandler) {
            Call(form, c.control);
        } else {
            Press(form, c.control);
        }
        EXPECT_EQ(Stack().GetWindowCount(), before + c.countChange);
        ASSERT_NE(Stack().GetTopWindow(), nullptr);
        // Applying typeid to the dereferenced pointer gives the window's exact run-time type, so a
        // class derived from the expected form would not pass here.
        EXPECT_EQ(typeid(*Stack().GetTopWindow()), *c.topAfter) << typeid(*Stack().GetTopWindow()).name();
        if (c.logged) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        }
        // Holds for each row: a plate that opens a screen has no reason to host, and a plate whose
        // mode is not there must give up before a server is started or a state asked for.
        EXPECT_EQ(Server::Instance(), nullptr);
        EXPECT_EQ(Application::Instance()->GetStateManager().Pending(), nullptr);
        EventManager::Instance()->Dispatch();  // a closed window is deleted now
    }
}

TEST_F(MenuScreens, TheQuickRaceFromTheMainMenuIsOnTestAndLeavesTheMenuToTheMenuState)
{
    // The hook gets the level name and its result becomes the pending state. The main menu has no
    // level chooser, so the name "test" expected below is the one its plate supplies. Update is
    // not called, so the fake game stays pending and never runs.
    GameStarts::quickRace = [](const std::string& level) { return new FakeGame("race " + level); };
    Form& menu = Open<MainMenuForm>();
    Press(menu, "QuickRace");
    ASSERT_NE(Server::Instance(), nullptr) << Log();
    EXPECT_TRUE(Server::Instance()->IsHosting());
    EXPECT_EQ(Server::Instance()->GetServerName(), "QOR Single Player Race Server");
    EXPECT_EQ(Server::Instance()->GetMaxPlayers(), 10);
    EXPECT_EQ(NetworkManager::Instance()->GetBindAddress(), "127.0.0.1") << "a race is nobody else's to join";
    EXPECT_EQ(PendingWhat(), "race test");
    EXPECT_EQ(Stack().GetWindowCount(), 1) << "the menu state's exit takes the main menu off";
}

TEST_F(MenuScreens, FreeModeRacesOnTheChosenLevelAndEmptiesTheStack)
{
    GameStarts::quickRace = [](const std::string& level) { return new FakeGame("race " + level); };
    GameStarts::timeTrial = [](const std::string& level) { return new FakeGame("trial " + level); };
    for (const char* plate : {"Race", "TimeTrial"}) {
        SCOPED_TRACE(plate);
        Open<MainMenuForm>();
        Open<SinglePlayerForm>();
        auto& freeMode = Open<FreeModeForm>();
        // The level is set from code instead of through the chooser. It replaces the default
        // "test", so the names checked below show that the form's current choice reaches the hook.
        freeMode.SetLevelName("Arena");
        Press(freeMode, plate);
        // Unlike the main menu's own quick race, which leaves its window to the menu state's exit,
        // a start from free mode takes the screens off itself, before a state change has been
        // carried out.
        EXPECT_EQ(Stack().GetWindowCount(), 0);
        EXPECT_EQ(PendingWhat(), std::string(plate) == "Race" ? "race Arena" : "trial Arena");
        ASSERT_NE(Server::Instance(), nullptr);
        EventManager::Instance()->Dispatch();  // the three screens are deleted now
        // The server is a single instance, so the first plate's has to go before the second plate
        // can host its own. The second round's state then replaces the one still pending from the
        // first.
        delete Server::Instance();
    }
}

// A socket holding a loopback UDP port, so a server cannot host there.
struct TakenPort {
    TakenPort()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The port is left at zero, so bind picks a free one and getsockname reads back which. If
        // the socket cannot be made or bound, port ends up 0, and a test can check for that before
        // relying on the port being taken.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~TakenPort() { Release(); }
    // Can be called twice: setting fd to -1 keeps the destructor from closing the same number
    // again, which by then could belong to a socket opened since, such as the server's.
    void Release()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fd = -1;
    int port = 0;
};

TEST_F(MenuScreens, ARaceThatCannotHostLeavesTheMenusAsTheyWereAndASecondTryWorks)
{
    int made = 0;
    // Counting the calls shows how far a start got. The counter is a local held by reference,
    // which is fine because TearDown clears the hook before anything could call it again.
    GameStarts::quickRace = [&made](const std::string& level) {
        ++made;
        return new FakeGame("race " + level);
    };
    TakenPort taken;
    ASSERT_GT(taken.port, 0);
    // The server is sent to the port the test's own socket is holding, so hosting fails for
    // certain and without depending on what else runs on the machine.
    GameStarts::portOverride = taken.port;
    Open<MainMenuForm>();
    Open<SinglePlayerForm>();
    auto& freeMode = Open<FreeModeForm>();
    Press(freeMode, "Race");
    EXPECT_NE(Log().find("Show error report to user, failed to start server.\n"), std::string::npos) << Log();
    EXPECT_EQ(Server::Instance(), nullptr);
    // Hosting comes before the game state is made. With the count at 0, the failed start has built
    // no state that would then have to be thrown away.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Stack().GetWindowCount(), 3);
    // Comparing addresses shows that this is the very form that was pressed, with the player's
    // choices still in it, and not a menu rebuilt after the failure.
    EXPECT_EQ(Stack().GetTopWindow(), &freeMode);
    EXPECT_EQ(Application::Instance()->GetStateManager().Pending(), nullptr);

    taken.Release();
    // The override still names the same port, which is free now. The same form object is pressed
    // again, so this also shows that the failed try left nothing behind that blocks a later one.
    Press(freeMode, "Race");
    EXPECT_NE(Server::Instance(), nullptr) << Log();
    EXPECT_EQ(PendingWhat(), "race test");
    EXPECT_EQ(Stack().GetWindowCount(), 0);
}

TEST_F(MenuScreens, AModeThatCannotBeSetUpTakesItsServerDownAndKeepsTheMenus)
{
    // This fails one step later than a taken port: the server is already up when the hook returns
    // null. The start then has to undo the hosting as well, or the next try would find a server in
    // its way.
    GameStarts::quickRace = [](const std::string&) -> GameState* { return nullptr; };
    Open<MainMenuForm>();
    Open<SinglePlayerForm>();
    auto& freeMode = Open<FreeModeForm>();
    Press(freeMode, "Race");
    EXPECT_EQ(Server::Instance(), nullptr);
    EXPECT_EQ(Stack().GetWindowCount(), 3);
    EXPECT_EQ(Application::Instance()->GetStateManager().Pending(), nullptr);
}

TEST_F(MenuScreens, TheDeathmatchHostReadsItsRulesAndOpensToTheNetwork)
{
    struct Rules {
        std::string level;
        // Both start at -1, which no rule read from the form gives here, so a hook that was never
        // called cannot pass for one called with the right numbers.
        int frags = -1, time = -1;
    } seen;
    GameStarts::deathmatchHost = [&seen](const std::string& level, int frags, int time) {
        seen = {level, frags, time};
        return new FakeGame("deathmatch");
    };
    Open<MainMenuForm>();
    Open<NetworkForm>();
    auto& options = Open<DeathOptionsForm>();
    // The defaults come with the form, and Start is pressed with them as they stand. The one field
    // changed is the server name, which shows that the texts are read when the plate is pressed.
    EXPECT_EQ(TextOf(options, "MaxPlayers"), "16");
    EXPECT_EQ(TextOf(options, "MaxFrags"), "20");
    EXPECT_EQ(TextOf(options, "MaxTime"), "5:00");
    EXPECT_EQ(TextOf(options, "lblLevel"), "Deathtest");
    options.FindChild("ServerName")->SetText("Friday Night");
    Press(options, "Start");
    ASSERT_NE(Server::Instance(), nullptr) << Log();
    EXPECT_EQ(Server::Instance()->GetServerName(), "Friday Night");
    EXPECT_EQ(Server::Instance()->GetMaxPlayers(), 16);
    EXPECT_TRUE(NetworkManager::Instance()->IsOpenToNetwork());
    EXPECT_EQ(seen.level, "DeathTest");
    EXPECT_EQ(seen.frags, 20);
    // The time limit is handed over in milliseconds: "5:00" is 5 x 60 x 1000 = 300000.
    EXPECT_EQ(seen.time, 300000);
    EXPECT_EQ(PendingWhat(), "deathmatch");
    EXPECT_EQ(Stack().GetWindowCount(), 3) << "the menu state's exit takes the options off";
}

TEST_F(MenuScreens, TheDeathmatchRulesTakeWhatIsTypedAsTheyCan)
{
    GameStarts::deathmatchHost = [](const std::string&, int, int) { return new FakeGame("deathmatch"); };
    Open<NetworkForm>();
    auto& options = Open<DeathOptionsForm>();
    // Typed texts the fields' masks would not let through, set from code.
    options.FindChild("MaxPlayers")->SetText("lots");
    options.FindChild("MaxFrags")->SetText("x");
    // Cut to eight characters, this is "1:02:345": 1 x 60000 + 2 x 1000 + 345 = 62345, the value
    // expected below. The digits 678 after it must not count.
    options.FindChild("MaxTime")->SetText("1:02:345678");
    Press(options, "Start");
    ASSERT_NE(Server::Instance(), nullptr) << Log();
    EXPECT_EQ(Server::Instance()->GetMaxPlayers(), 1) << "a limit that does not read is held to at least one player";
    // A frag limit that does not read becomes 0, while the player limit is raised to 1. The form
    // can still be asked after Start because it stays open until the menu state's exit.
    EXPECT_EQ(options.GetFragLimit(), 0);
    EXPECT_EQ(options.GetTimeLimit(), 62345) << "only the first eight characters are read";
}

TEST_F(MenuScreens, AHostThatFailedCanTryAgainFromTheSameScreen)
{
    GameStarts::deathmatchHost = [](const std::string&, int, int) { return new FakeGame("deathmatch"); };
    Open<NetworkForm>();
    auto& options = Open<DeathOptionsForm>();
    TakenPort taken;
    GameStarts::portOverride = taken.port;
    Press(options, "Start");
    EXPECT_EQ(Server::Instance(), nullptr);
    EXPECT_FALSE(NetworkManager::Instance()->IsInitialised()) << "the failed host shut the network down";
    taken.Release();
    // The failed host shut the network down and the network screen is not opened again, so this
    // plate has to bring the network back up by itself before it can host on the freed port.
    Press(options, "Start");
    EXPECT_NE(Server::Instance(), nullptr) << Log();
    EXPECT_EQ(PendingWhat(), "deathmatch");
}

TEST_F(MenuScreens, AJoinThatCannotStartStaysOnTheNetworkScreen)
{
    GameStarts::clientGame = [] { return new FakeGame("client"); };
    Open<MainMenuForm>();
    auto& network = Open<NetworkForm>();
    // A text that cannot be an address makes the connection fail at once, inside the click. An
    // address nobody answers at would leave the client connecting instead, as the pause menu tests
    // use it.
    network.FindChild("ip")->SetText("no host here!");
    Press(network, "Join");
    EXPECT_NE(Log().find("client failed to connect\n"), std::string::npos) << Log();
    EXPECT_EQ(Client::Instance()->GetConnectionState(), Client::NotConnected);
    EXPECT_EQ(Stack().GetTopWindow(), &network);
    EXPECT_EQ(Application::Instance()->GetStateManager().Pending(), nullptr);
}

TEST_F(MenuScreens, OpeningTheNetworkScreenResetsTheNetworkEachTime)
{
    // The first half starts from a network that is shut down, the second from one that is running
    // on another port. Opening the screen has to bring both to the same state, initialised and on
    // port 1337.
    NetworkManager::Instance()->Shutdown();
    Open<NetworkForm>();
    EXPECT_TRUE(NetworkManager::Instance()->IsInitialised());
    NetworkManager::Instance()->SetPort(4000);
    Open<NetworkForm>();
    EXPECT_EQ(NetworkManager::Instance()->GetPort(), 1337);
}

TEST_F(MenuScreens, TheChoosersListTheShippedLevelsAndCarsAndAChoiceShowsAtOnce)
{
    Open<MainMenuForm>();
    Open<SinglePlayerForm>();
    auto& freeMode = Open<FreeModeForm>();
    EXPECT_EQ(TextOf(freeMode, "LevelDisplay"), "test");
    EXPECT_EQ(TextOf(freeMode, "ModelDisplay"), "caddy");

    Press(freeMode, "Car");
    auto* cars = Top<SelectModelForm>();
    ASSERT_NE(cars, nullptr);
    // The names are expected in sorted order, and the list has to follow the same order, since the
    // index selected below is taken to mean the name at that place.
    EXPECT_EQ(cars->GetNames(), (std::vector<std::string>{"buggy", "caddy", "pickup"}));
    auto* list = cars->FindChildAs<ListView>("Models");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    // Selecting from code runs the same handler as a click in the list. Index 2 is "pickup", and
    // the free mode form below the chooser has its name and its label changed before the chooser
    // closes.
    list->SelectItem(2);
    EXPECT_EQ(freeMode.GetModelName(), "pickup");
    EXPECT_EQ(TextOf(freeMode, "ModelDisplay"), "pickup");
    EXPECT_EQ(Stack().GetTopWindow(), cars) << "the chooser stays open";
    Press(*cars, "Cancel");
    // This deletes the closed chooser, so the cars and list pointers must not be used from here
    // on.
    EventManager::Instance()->Dispatch();
    EXPECT_EQ(Stack().GetTopWindow(), &freeMode);
    EXPECT_EQ(freeMode.GetModelName(), "pickup") << "leaving the chooser keeps the choice";

    Press(freeMode, "Level");
    auto* levels = Top<SelectLevelForm>();
    ASSERT_NE(levels, nullptr);
    // Every race file of the shipped levels folder, and nothing else of it.
    std::vector<std::string> races;
    // The expected names are read from the folder itself, so adding a level to the shipped data
    // does not break the test. A directory is walked in no particular order, hence the sort below
    // before the two lists are compared.
    for (const auto& e : fs::directory_iterator("data/levels"))
        if (e.path().extension() == ".lvl") races.push_back(e.path().stem().string());
    std::sort(races.begin(), races.end());
    EXPECT_EQ(levels->GetNames(), races);
    EXPECT_NE(std::find(races.begin(), races.end(), "test"), races.end());
    // The list matches the sorted names, so item 0 has to be races[0], whatever levels are
    // shipped.
    levels->FindChildAs<ListView>("Levels")->SelectItem(0);
    EXPECT_EQ(freeMode.GetLevelName(), races[0]);
}

TEST_F(MenuScreens, ADeathmatchChooserOverAFolderWithoutDeathmatchesIsEmpty)
{
    std::string level = "DeathTest";
    auto& chooser = Open<SelectLevelForm>(&level, nullptr, "*.nosuchkind");
    EXPECT_TRUE(chooser.GetNames().empty());
    EXPECT_EQ(chooser.FindChildAs<ListView>("Levels")->GetItemCount(), 0);
    // With nothing to list there is nothing to select, and the caller's level name must come
    // through the opening of the chooser unchanged.
    EXPECT_EQ(level, "DeathTest");
}

TEST_F(MenuScreens, TheResultsTexts)
{
    struct Case {
        const char* name;
        RaceResults results;
        const char* upper;
        const char* labels;
        const char* values;
    };
    RaceResults won;
    won.roundOver = true;
    won.place = 1;
    // Times are in milliseconds and shown as minutes, seconds and thousandths: 83456 is 60000 +
    // 23000 + 456, so 1:23:456. The lap of 27001 shows the padding, as 0:27:001.
    won.bestTime = 83456;
    won.bestLap = 27001;
    won.averageLap = 27818;
    won.fragCount = 2;
    won.suicideCount = 0;
    won.score = 10;
    // Only the three counts are set, so the place line and the three times are left out of the
    // texts. A count set to 0 still gets its line: zero is a result, a field left untouched is
    // not.
    RaceResults quit;  // left through the pause menu before the end
    quit.fragCount = 0;
    quit.suicideCount = 1;
    quit.score = 0;
    RaceResults fourth;
    fourth.roundOver = true;
    fourth.place = 4;
    // The place decides the ending: 1, 2 and 3 have their own, and 11 has to give "11th", which a
    // rule looking at the last digit alone would turn into "11st".
    RaceResults eleventh = fourth;
    eleventh.place = 11;
    RaceResults second = fourth, third = fourth;
    second.place = 2;
    third.place = 3;
    const Case cases[] = {
        {"a race won", won, "--[ Round Over ]--\n1st place!\n",
         "Best Time: \nBest Lap: \nAverage Lap: \nFrag Count: \nSuicide Count: \nScore: \n",
         "1:23:456\n0:27:001\n0:27:818\n2\n0\n10\n"},
        {"a quit", quit, "--[ Round Stats ]--\n", "Frag Count: \nSuicide Count: \nScore: \n", "0\n1\n0\n"},
        {"untouched", RaceResults{}, "--[ Round Stats ]--\n", "", ""},
        {"second", second, "--[ Round Over ]--\n2nd place\n", "", ""},
        {"third", third, "--[ Round Over ]--\n3rd place\n", "", ""},
        {"fourth", fourth, "--[ Round Over ]--\n4th place\n", "", ""},
        {"eleventh", eleventh, "--[ Round Over ]--\n11th place\n", "", ""},
    };
    // One form serves all the cases, so each SetStats must replace the texts of the one before.
    // The quit after the win would show old times if lines were added or left standing.
    auto& form = Open<ResultsForm>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.SetStats(c.results);
        EXPECT_EQ(TextOf(form, "upperpart"), c.upper);
        EXPECT_EQ(TextOf(form, "vowels"), c.labels);
        EXPECT_EQ(TextOf(form, "stats"), c.values);
    }
}

TEST_F(MenuScreens, TheReturnToFreeModeRebuildsTheMenusWithTheResultsOnTop)
{
    // This fills the hooks through which game code reaches the menus without knowing the forms.
    // The test calls the hook itself, in place of a game that has ended.
    InstallMenuHooks();
    Open<MainMenuForm>();  // whatever was open goes
    RaceResults results;
    results.roundOver = true;
    results.place = 2;
    results.score = 7;
    ScreenHooks::returnToFreeMode("Arena", results);
    // Four windows, not five: the main menu opened above is gone, and the hook has built its own
    // stack. Closing the windows one by one below shows the order: results, free mode, then single
    // player.
    ASSERT_EQ(Stack().GetWindowCount(), 4);
    auto* top = Top<ResultsForm>();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(TextOf(*top, "upperpart"), "--[ Round Over ]--\n2nd place\n");
    Press(*top, "Cancel");
    EventManager::Instance()->Dispatch();
    auto* freeMode = Top<FreeModeForm>();
    ASSERT_NE(freeMode, nullptr);
    EXPECT_EQ(freeMode->GetLevelName(), "Arena");
    EXPECT_EQ(TextOf(*freeMode, "LevelDisplay"), "Arena");
    Press(*freeMode, "Cancel");
    EventManager::Instance()->Dispatch();
    EXPECT_NE(Top<SinglePlayerForm>(), nullptr);
    // The fixture's TearDown does not clear these two hooks, so the test does it itself to keep
    // them from reaching into the next one.
    ScreenHooks::returnToFreeMode = nullptr;
    ScreenHooks::openPauseMenu = nullptr;
}

// The pause menu over a running game: freeze flags and a race's clock stopped while it is open,
// everything back however it closes.
class PauseMenu : public MenuScreens {
protected:
    struct Game : GameState {};

    // The hooks are installed just for the one call and cleared right after it. A test that stops
    // early on a failed ASSERT therefore leaves none of them set.
    void OpenOver(GameState& game)
    {
        InstallMenuHooks();
        ScreenHooks::openPauseMenu(&game);
        ScreenHooks::returnToFreeMode = nullptr;
        ScreenHooks::openPauseMenu = nullptr;
    }
    // Both freezes are expected over any game, but the clock's scale depends on the mode: 0.0 when
    // a race level exists and 1.0 without one, so the caller passes it in.
    void ExpectOpenState(double scale)
    {
        EXPECT_TRUE(Application::Instance()->GetMouseFreeze());
        EXPECT_TRUE(Application::Instance()->GetActionFreeze());
        EXPECT_EQ(Timer::Instance()->Scale(), scale);
    }
    // To be called after a dispatch, since the menu's deletion is deferred and part of what it
    // gives back may come back only then.
    void ExpectRestored()
    {
        EXPECT_FALSE(Application::Instance()->GetMouseFreeze());
        EXPECT_FALSE(Application::Instance()->GetActionFreeze());
        EXPECT_EQ(Timer::Instance()->Scale(), 1.0);
    }
};

TEST_F(PauseMenu, EveryWayOfClosingRestoresTheFlagsAndTheClock)
{
    const std::vector<std::pair<const char*, std::function<void(PauseMenuForm&)>>> ways = {
        {"resume", [](PauseMenuForm& m) { Press(m, "Resume"); }},
        {"escape", [](PauseMenuForm& m) { m.KeyDown(1, 0x80); }},
        {"quit", [](PauseMenuForm& m) { Press(m, "Quit"); }},
        {"the game ending", [](PauseMenuForm&) { Desktop::Instance()->PopAll(true); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // The race level is what makes this a race to the pause menu: with it the clock must stand
        // at 0.0. A new one is made for each way of closing and deleted at the end of the round.
        new RaceLevel();
        // The game lives on the stack and the menu was opened over it, so the menu has to be
        // deleted by the dispatch below before this round ends.
        Game game;
        OpenOver(game);
        auto* menu = Top<PauseMenuForm>();
        ASSERT_NE(menu, nullptr);
        ExpectOpenState(0.0);
        close(*menu);
        EXPECT_EQ(Stack().GetWindowCount(), 0);
        EventManager::Instance()->Dispatch();  // the deferred deletion
        ExpectRestored();
        delete RaceLevel::Instance();
        // Quitting asks the state manager for the menus. The request is withdrawn here so that the
        // next way of closing starts without one.
        Application::Instance()->GetStateManager().ChangeState(nullptr);
        delete Application::Instance()->GetStateManager().Pending();
    }
}

// The cursor's display count (visible while it is 0 or more).
int CursorCount()
{
    // ShowCursor returns the count after its change, so raising it and taking one off gives the
    // count as it was, and the second call puts it back. At -1 the first call returns 0, the
    // result is -1, and the count ends at -1 again.
    const int count = platform::ShowCursor(true) - 1;
    platform::ShowCursor(false);
    return count;
}

TEST_F(PauseMenu, ResumeGivesTheGameItsCursorBackAndAGameThatEndsLeavesTheMenusTheirs)
{
    platform::input::ScriptedInput script;
    auto input = std::make_unique<InputManager>();
    ASSERT_TRUE(input->Init());
    struct EndingGame : GameState {
        // Every game's exit empties the window stack.
        void Exit() override { Desktop::Instance()->PopAll(true); }
    };
    StateManager& states = Application::Instance()->GetStateManager();
    states.ChangeState(new EndingGame());
    // ChangeState only asks for a state. It becomes the current one in Update, and the pause menu
    // below is opened over that current state.
    states.Update();
    // In game the cursor is hidden and held in the window.
    input->ConfineCursor(true);
    // The count may start above zero, so it is lowered until it first falls below, which leaves it
    // at -1 and the cursor hidden. One call alone might not be enough to hide it.
    while (platform::ShowCursor(false) >= 0) {
    }

    // Paused and resumed: the game gets its hidden, confined cursor back.
    OpenOver(*states.Current());
    EXPECT_GE(CursorCount(), 0);
    EXPECT_FALSE(platform::input::CursorConfined());
    Press(*Top<PauseMenuForm>(), "Resume");
    EventManager::Instance()->Dispatch();
    EXPECT_LT(CursorCount(), 0);
    EXPECT_TRUE(platform::input::CursorConfined());

    // Paused again, and the round ends under the menu: the game's exit pops it (deferred), the
    // menus show the cursor, and the menu's deletion after that leaves the cursor to them.
    OpenOver(*states.Current());
    states.ChangeState(new MenuState());
    // In this one call the old game's exit empties the stack and the menu state shows the main
    // menu. The pause menu object still exists until the dispatch after it, so the cursor is
    // checked only then.
    states.Update();
    EventManager::Instance()->Dispatch();
    EXPECT_NE(Top<MainMenuForm>(), nullptr);
    EXPECT_GE(CursorCount(), 0);
    EXPECT_FALSE(platform::input::CursorConfined());
    // The freeze flags and the clock are given back even in this case. It is only the cursor that
    // the menu must not return to the state it found.
    ExpectRestored();
    states.ChangeState(nullptr);
    input.reset();
}

TEST_F(PauseMenu, ADeathmatchKeepsItsClockRunning)
{
    Game game;
    OpenOver(game);
    // No race level was made here, so the clock keeps its scale of 1.0 while mouse and actions are
    // frozen as in a race.
    ExpectOpenState(1.0);
    Press(*Top<PauseMenuForm>(), "Resume");
    EventManager::Instance()->Dispatch();
    ExpectRestored();
}

TEST_F(PauseMenu, QuitGoesBackToTheMenusThroughTheGamesStateManagerAndDropsPendingWork)
{
    struct Marker : Event {
        explicit Marker(bool* ran) : ran(ran) {}
        void HandleEvent() override { *ran = true; }
        bool* ran;
    };
    // A manager apart from the application's shows that Quit follows the game to the manager that
    // runs it. Looking at the application's would not tell the two apart.
    StateManager manager(nullptr, false);
    Game game;
    manager.ChangeState(&game);
    manager.Update();
    OpenOver(game);
    bool ran = false;
    // The event is posted before the click, so it is already waiting when Quit drops the queue.
    // The closing of the menu still has to go through, which the check of the restored state after
    // the dispatch shows.
    EventManager::Instance()->Post(std::make_unique<Marker>(&ran));
    Press(*Top<PauseMenuForm>(), "Quit");
    EXPECT_NE(dynamic_cast<MenuState*>(manager.Pending()), nullptr);
    EventManager::Instance()->Dispatch();
    EXPECT_FALSE(ran) << "pending events are dropped";
    ExpectRestored();
    delete manager.Pending();
    manager.ChangeState(nullptr);
}

TEST_F(PauseMenu, QuitLeavesTheHostOnAClientAndKeepsTheServerOnTheHost)
{
    for (const bool hosting : {false, true}) {
        SCOPED_TRACE(hosting ? "host" : "client");
        // A server instance existing in the process is the one thing that differs between the two
        // rounds, so it is what tells a host from a client when Quit is pressed.
        if (hosting) new Server();
        Client& client = *Client::Instance();
        ASSERT_TRUE(client.Init());
        ASSERT_TRUE(client.Connect("127.0.0.1:9"));  // nobody answers there: it stays connecting
        // A client that is still connecting is enough for this test: Quit must break the attempt
        // off on a client and leave it alone on a host.
        ASSERT_EQ(client.GetConnectionState(), Client::Connecting);
        Game game;
        OpenOver(game);
        Press(*Top<PauseMenuForm>(), "Quit");
        EXPECT_EQ(client.GetConnectionState(), hosting ? Client::Connecting : Client::NotConnected);
        EXPECT_EQ(Server::Instance() != nullptr, hosting) << "the game's exit closes the server, not the menu";
        EventManager::Instance()->Dispatch();
        // On the host the client is still connecting at this point, and the server still stands.
        // Both are put back so that nothing carries over, and in the client's round deleting the
        // null server does nothing.
        client.Disconnect();
        delete Server::Instance();
        Application::Instance()->GetStateManager().ChangeState(nullptr);  // the menus it asked for
    }
}

TEST_F(PauseMenu, OptionsBeforeThereAreOptionsKeepThePauseMenu)
{
    Game game;
    OpenOver(game);
    // Cleared after the menu is opened, because opening it runs InstallMenuHooks, and nothing that
    // leaves in this hook may count here.
    GameStarts::optionsForm = nullptr;  // a build without the options screen
    Press(*Top<PauseMenuForm>(), "Options");
    EXPECT_NE(Log().find("{PauseMenuForm} The options screen is not available yet.\n"), std::string::npos);
    EXPECT_NE(Top<PauseMenuForm>(), nullptr);
    // With options there, they open over the pause menu without covering it.
    GameStarts::optionsForm = [] { return std::make_unique<ReturnForm>(); };
    Press(*Top<PauseMenuForm>(), "Options");
    // The pause menu and the form from the hook. Any form does for the options screen, since only
    // its place on the stack is checked.
    EXPECT_EQ(Stack().GetWindowCount(), 2);
}

TEST_F(MenuScreens, AnEmptyCareerShowsNoLevelsNoPointsAndGoDoesNothing)
{
    UseLevels({});
    // The hook is set although it must not be called. With it in place, Go can only be stopped by
    // there being no level selected, and not by a mode that is not available.
    GameStarts::careerRace = [](const CareerRecord& r) { return new FakeGame("career " + r.levelName); };
    Open<MainMenuForm>();
    Open<SinglePlayerForm>();
    auto& career = Open<CareerForm>();
    EXPECT_EQ(career.FindChildAs<ListView>("LevelSelect")->GetItemCount(), 0);
    EXPECT_EQ(TextOf(career, "PointDisplay"), "0 Points Collected.");
    EXPECT_EQ(TextOf(career, "LevelDisplay"), "");
    EXPECT_EQ(TextOf(career, "ModelDisplay"), "caddy");
    // With no level selected, Go returns before hosting, so there is no server, no pending state,
    // and the three screens stay as they were.
    Press(career, "Go");
    EXPECT_EQ(Server::Instance(), nullptr);
    EXPECT_EQ(Application::Instance()->GetStateManager().Pending(), nullptr);
    EXPECT_EQ(Stack().GetWindowCount(), 3);
}

TEST_F(MenuScreens, ACareerShowsItsLevelsAndRacesTheSelectedOne)
{
    UseLevels({"Arena", "Quarry", "test"});
    // A record holds the level, the place, the race time and the best lap, times in milliseconds.
    // Arena and Quarry get one each, while "test" gets none and so has to show as untried.
    ASSERT_TRUE(WriteCareerRecord({"Arena", 2, 83456, 27001}));
    ASSERT_TRUE(WriteCareerRecord({"Quarry", 4, 90000, 30000}));
    CareerRecord raced;
    // The record is copied out, as the hook gets it by reference and the career screen that passes
    // it closes during the start.
    GameStarts::careerRace = [&raced](const CareerRecord& r) {
        raced = r;
        return new FakeGame("career " + r.levelName);
    };
    auto& career = Open<CareerForm>();
    auto* list = career.FindChildAs<ListView>("LevelSelect");
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItem(0)->GetText(), "Arena");
    EXPECT_EQ(list->GetItem(0)->GetCell(0), "2");
    EXPECT_EQ(list->GetItem(0)->GetCell(1), "1:23:456");
    EXPECT_EQ(list->GetItem(0)->GetCell(2), "0:27:001");
    EXPECT_EQ(list->GetItem(2)->GetText(), "test") << "the untried levels come last";
    EXPECT_EQ(list->GetItem(2)->GetCell(0), "0");
    EXPECT_EQ(list->GetItem(2)->GetCell(1), "untried");
    EXPECT_EQ(list->GetItem(2)->GetCell(2), "untried");
    // The two recorded places, second on Arena and fourth on Quarry, make 8 points together.
    EXPECT_EQ(TextOf(career, "PointDisplay"), "8 Points Collected.");
    // Nothing has been selected by the test yet: the form picks the first level by itself when it
    // opens, so that Go works at once.
    EXPECT_EQ(TextOf(career, "LevelDisplay"), "Arena");
    list->SelectItem(1);
    EXPECT_EQ(TextOf(career, "LevelDisplay"), "Quarry");
    Press(career, "Go");
    ASSERT_NE(Server::Instance(), nullptr) << Log();
    EXPECT_EQ(Server::Instance()->GetServerName(), "QOR Career Race Server");
    // A career race is run alone, so the server has room for a single player, against the ten of a
    // quick race.
    EXPECT_EQ(Server::Instance()->GetMaxPlayers(), 1);
    // The whole record of the selected level reaches the hook, old place and time included, and
    // not just its name.
    EXPECT_EQ(raced.levelName, "Quarry");
    EXPECT_EQ(raced.place, 4);
    EXPECT_EQ(raced.time, 90000);
    EXPECT_EQ(PendingWhat(), "career Quarry");
    EXPECT_EQ(Stack().GetWindowCount(), 0);
}

TEST_F(MenuScreens, TheCareerRaceBeforeItIsThereLeavesTheCareerScreen)
{
    UseLevels({"test"});
    auto& career = Open<CareerForm>();
    // A level is selected here, unlike in the empty career, so the press below gets past that
    // check and stops at the missing hook. It has to stop there before a server is started.
    EXPECT_EQ(TextOf(career, "LevelDisplay"), "test");
    Press(career, "Go");
    EXPECT_NE(Log().find("{CareerForm} The career race is not available yet.\n"), std::string::npos) << Log();
    EXPECT_EQ(Server::Instance(), nullptr);
    EXPECT_EQ(Stack().GetTopWindow(), &career);
}

}  // namespace

namespace {

TEST_F(MenuScreens, TheMenuStateShowsTheMainMenuOnlyOnAnEmptyDesktop)
{
    // The state is entered and left by hand, without a state manager, so the window counts below
    // are its own doing alone.
    MenuState menus;
    menus.Enter();
    ASSERT_EQ(Stack().GetWindowCount(), 1);
    EXPECT_NE(Top<MainMenuForm>(), nullptr);
    menus.Exit();
    // Exit takes off one window, the top one, not the whole stack. With only the main menu open
    // that happens to empty it.
    EXPECT_EQ(Stack().GetWindowCount(), 0) << "leaving the menus takes the top window off";

    // Back from a game that left its results over the rebuilt menus: those show, not a new menu.
    Open<MainMenuForm>();
    Open<ResultsForm>();
    menus.Enter();
    // Entering on a desktop that already has windows adds none, so the results stay on top with
    // the rebuilt main menu below them.
    EXPECT_EQ(Stack().GetWindowCount(), 2);
    EXPECT_NE(Top<ResultsForm>(), nullptr);
}

}  // namespace

namespace {

// The window stack through each way into a game, with the menu state running them: what its
// exit leaves below the game, and what a game that comes back without starting finds.
TEST_F(MenuScreens, TheWindowStackThroughEachWayIntoAGame)
{
    // These fakes have no Exit of their own, and leave the windows alone when a game ends. What is
    // found on the stack is therefore what the menu state and the start plates left there.
    GameStarts::quickRace = [](const std::string& level) { return new FakeGame("race " + level); };
    GameStarts::deathmatchHost = [](const std::string&, int, int) { return new FakeGame("deathmatch"); };
    GameStarts::clientGame = [] { return new FakeGame("client"); };
    StateManager& states = Application::Instance()->GetStateManager();
    auto backToMenus = [&] {
        // The old server and connection go first, so the next way in starts without them. Update
        // then carries out the change to the menus, and the dispatch deletes the windows closed
        // since the last one. The first call finds no server, which is fine.
        delete Server::Instance();
        Client::Instance()->Disconnect();
        states.ChangeState(new MenuState());
        states.Update();
        EventManager::Instance()->Dispatch();
    };
    // Index 0 is the bottom of the stack. The names come from typeid and differ between compilers,
    // so they are compared with typeid names of the same build and not with written-out text.
    auto typeOf = [&](int i) -> std::string {
        Form* w = Stack().GetWindow(i);
        return w ? typeid(*w).name() : "none";
    };
    backToMenus();
    ASSERT_EQ(Stack().GetWindowCount(), 1);

    // The main menu's quick race: the menu state's exit takes the main menu off.
    Press(*Top<MainMenuForm>(), "QuickRace");
    states.Update();
    // Update has made the fake game current, so nothing is pending any more.
    EXPECT_EQ(PendingWhat(), "");
    EXPECT_EQ(Stack().GetWindowCount(), 0);

    // Free mode's race: the screens went before the state changed.
    Stack().PopAll(false);
    backToMenus();
    Press(*Top<MainMenuForm>(), "Single");
    Press(*Top<SinglePlayerForm>(), "FreeMode");
    Press(*Top<FreeModeForm>(), "Race");
    states.Update();
    EXPECT_EQ(Stack().GetWindowCount(), 0);
    EXPECT_NE(dynamic_cast<FakeGame*>(states.Current()), nullptr);

    // The hosted deathmatch: the main menu and the network screen stay below the game.
    backToMenus();
    Press(*Top<MainMenuForm>(), "Multi");
    Press(*Top<NetworkForm>(), "Host");
    Press(*Top<DeathOptionsForm>(), "Start");
    states.Update();
    // Three screens were open: the main menu, the network screen and the options. The menu state's
    // exit took off just the topmost.
    ASSERT_EQ(Stack().GetWindowCount(), 2);
    EXPECT_EQ(typeOf(0), typeid(MainMenuForm).name());
    EXPECT_EQ(typeOf(1), typeid(NetworkForm).name());

    // A join: the main menu stays below, and when the client comes back without reaching its
    // game the same main menu shows again.
    Stack().PopAll(false);
    backToMenus();
    // The address is kept so that the end of the test can tell this main menu from a new one of
    // the same type.
    Form* mainMenu = Stack().GetTopWindow();
    Press(*Top<MainMenuForm>(), "Multi");
    auto* network = Top<NetworkForm>();
    // An address where nobody answers is good enough for a join: it is well formed, so the attempt
    // starts and the client's state is entered while the client is still connecting.
    network->FindChild("ip")->SetText("127.0.0.1:9");
    Press(*network, "Join");
    states.Update();
    ASSERT_EQ(Stack().GetWindowCount(), 1) << Log();
    EXPECT_EQ(dynamic_cast<FakeGame*>(states.Current())->what, "client");
    // The main menu is still on the desktop, so the menu state adds no second one when it is
    // entered. The count of 1 and the unchanged address below both depend on that.
    backToMenus();
    EXPECT_EQ(Stack().GetWindowCount(), 1);
    EXPECT_EQ(Stack().GetTopWindow(), mainMenu);
    states.ChangeState(nullptr);
}

}  // namespace
