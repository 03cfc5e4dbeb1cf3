// The options menu and its four settings screens over the shipped form files, with the input
// manager, the sound manager on the loopback mix and the window stack of a running process:
// the key table and its dialog, the mouse steps, the volume steps with Cancel, the files each
// screen writes, and the ways into the options from the menus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "ScreenTestSupport.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "sound/SoundManager.h"
#include "support/FileSizeLimit.h"
#include "support/GfxTestWindow.h"
#include "ui/Desktop.h"
#include "ui/ListView.h"
#include "ui/ScrollBox.h"
#include "ui/screens/AudioForm.h"
#include "ui/screens/ControlsForm.h"
#include "ui/screens/GameStart.h"
#include "ui/screens/MainMenuForm.h"
#include "ui/screens/MenuHooks.h"
#include "ui/screens/MouseForm.h"
#include "ui/screens/OptionsForm.h"
#include "ui/screens/PauseMenuForm.h"
#include "ui/screens/VideoForm.h"
#include "world/PhysicsWorld.h"

namespace fs = std::filesystem;
using namespace gui;

namespace {

// Both paths are relative, so they point into the test's own folder only once SetUp has changed
// the current directory.
constexpr const char* kBindsFile = "data/config/binds.txt";
constexpr const char* kSoundFile = "data/config/sound.txt";

// Each test gets a fresh set of process-wide managers and its own folder, so a test starts with no
// saved bindings or volumes and reaches the default values. The members are public because the
// lambdas of the save test call them through an OptionsScreens reference, which a derived test
// class could not do with protected members.
class OptionsScreens : public ::testing::Test {
public:
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::create_directories(m_dir.Path() / "data" / "config");
        // The three asset folders are links while data/config is a real folder, so whatever a
        // screen saves lands in the test's folder and not among the staged files.
        for (const char* folder : {"forms", "Textures", "Sounds"})
            fs::create_directory_symlink(fs::path(QOR_RUN_DIR) / "data" / folder, m_dir.Path() / "data" / folder);
        fs::current_path(m_dir.Path());
        // The stream is set before the managers are made, so what they log while starting is
        // caught as well.
        qlog::SetLogStream(&m_log);
        m_app = std::make_unique<Application>();
        // The pointers from these new expressions are not kept: the tests reach the objects
        // through Instance(), and TearDown deletes them the same way.
        new Timer();
        new EventManager();
        new InputManager();
        auto* sound = new SoundManager();
        sound->Initialize(44100, platform::audio::Output::Loopback);
        new Desktop();
    }
    // The order matters. Windows go first and the queued events are dispatched while every manager
    // still exists, then the managers are deleted in the reverse of the order they were made. The
    // log is detached because m_log ends with the fixture, and the old directory is restored
    // before m_dir is destroyed.
    void TearDown() override
    {
        // This pointer outlives the fixture, so it is cleared here to keep one test's menu hook
        // from reaching the next.
        GameStarts::optionsForm = nullptr;
        Desktop::Instance()->PopAll(false);
        EventManager::Instance()->Dispatch();
        delete Desktop::Instance();
        delete SoundManager::Instance();
        delete InputManager::Instance();
        delete EventManager::Instance();
        delete Timer::Instance();
        m_app.reset();
        qlog::SetLogStream(nullptr);
        fs::current_path(m_oldDir);
    }

    Desktop& Stack() { return *Desktop::Instance(); }
    InputManager& Input() { return *InputManager::Instance(); }
    SoundManager& Sound() { return *SoundManager::Instance(); }
    // Null means that the top window is not an F; the bind dialog test relies on this to see
    // whether the dialog has closed.
    template <typename F>
    F* Top()
    {
        return uitest::TopForm<F>();
    }
    template <typename F>
    F& Open()
    {
        return uitest::OpenForm<F>(true);
    }
    static void Press(Form& form, const char* control) { uitest::PressControl(form, control); }
    static ScrollBox& Box(Form& form, const char* name)
    {
        auto* box = form.FindChildAs<ScrollBox>(name);
        EXPECT_NE(box, nullptr) << name;
        static ScrollBox none;
        return box ? *box : none;
    }
    // The text "<empty>" replaces a null item, so a box without a selection shows up as a readable
    // mismatch instead of a crash.
    static std::string Shown(Form& form, const char* name)
    {
        const ScrollBoxItem* item = Box(form, name).GetCurrentItem();
        return item ? item->text : "<empty>";
    }
    // The key column of an action's row.
    static std::string KeyOf(ControlsForm& form, int action) { return form.GetList()->GetItem(action)->GetCell(0); }
    std::string Log() const { return m_log.str(); }
    static std::string FileText(const char* path) { return testsupport::ReadWholeFile(path); }

    testsupport::TempDir m_dir;
    std::ostringstream m_log;
    std::unique_ptr<Application> m_app;
    fs::path m_oldDir;
};

TEST_F(OptionsScreens, EachScreenLoadsItsFormWithEveryControlItLooksUp)
{
    Open<OptionsForm>();
    Open<AudioForm>();
    auto& controls = Open<ControlsForm>();
    Open<MouseForm>();
    Open<VideoForm>();
    // The dialog is normally opened by selecting a row; here it is pushed by hand with the
    // controls screen as its owner. It makes the sixth window after the five forms.
    Stack().PushWindow(std::make_unique<BindDialog>(&controls), false);
    EXPECT_EQ(Stack().GetWindowCount(), 6);
    for (const char* fault : {"Failed to load form", "parse error", "scan error", "has no control", "is not bound"})
        EXPECT_EQ(Log().find(fault), std::string::npos) << fault << "\n" << Log();
    // The rows stand for actions 0 to 12, so a row index given to KeyOf or SelectItem is also the
    // action number used in the bindings.
    EXPECT_EQ(controls.GetList()->GetItemCount(), 13);
}

// The options menu's plates, and the menus that open it: covering from the main menu, over the
// game from the pause menu, and without "Video" while a game runs.
TEST_F(OptionsScreens, TheOptionsMenuOpensEachScreenAndIsReachedFromBothMenus)
{
    struct Case {
        const char* plate;
        const std::type_info* screen;
    } cases[] = {
        {"Controls", &typeid(ControlsForm)}, {"Mouse", &typeid(MouseForm)}, {"Audio", &typeid(AudioForm)},
        {"Video", &typeid(VideoForm)},       {"Cancel", &typeid(MainMenuForm)},
    };
    InstallMenuHooks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        auto& main = Open<MainMenuForm>();
        Press(main, "Options");
        ASSERT_NE(Top<OptionsForm>(), nullptr);
        Press(*Top<OptionsForm>(), c.plate);
        // A newly opened screen is on top as soon as Press returns, but a closed one is checked
        // only after the events are dispatched. The "Cancel" case needs this before the main menu
        // can be seen on top.
        EventManager::Instance()->Dispatch();
        // This has to stop the test on null, since typeid of a dereferenced null pointer throws.
        // With a real window, typeid compares the exact class of the object, so a derived screen
        // would not match.
        ASSERT_NE(Stack().GetTopWindow(), nullptr);
        EXPECT_EQ(typeid(*Stack().GetTopWindow()), *c.screen);
        Stack().PopAll(false);
    }

    struct Game : GameState {};
    Game game;
    PhysicsWorld world;
    Stack().PushWindow(std::make_unique<PauseMenuForm>(&game), false);
    Press(*Top<PauseMenuForm>(), "Options");
    auto* options = Top<OptionsForm>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(Stack().GetFirstDrawn(), 0) << "the game's pause menu stays in view below";
    EXPECT_EQ(options->FindChild("Video"), nullptr);
    EXPECT_NE(options->FindChild("Audio"), nullptr);
    Press(*options, "Cancel");
    EventManager::Instance()->Dispatch();
    EXPECT_NE(Top<PauseMenuForm>(), nullptr);
}

TEST_F(OptionsScreens, AKeyServesOneActionAndOkWritesTheBindingsFileExactly)
{
    auto& controls = Open<ControlsForm>();
    // Opened with the bindings in force (the defaults: no file yet).
    EXPECT_EQ(KeyOf(controls, 0), "W");
    EXPECT_EQ(KeyOf(controls, 1), "S");
    EXPECT_EQ(KeyOf(controls, 5), "Left Button");
    EXPECT_EQ(KeyOf(controls, 9), "T");

    controls.SetBind(17, 1);  // "W" to Reverse: Accelerate loses it
    EXPECT_EQ(KeyOf(controls, 0), "???");
    EXPECT_EQ(KeyOf(controls, 1), "W");
    // The two tables run in opposite directions: GetBindTable looks up a key by action, and
    // GetBinds looks up an action by key. The screen edits the first, and the manager's own table
    // changes on OK.
    EXPECT_EQ(controls.GetBindTable().at(0), ControlsForm::kNoKey);
    EXPECT_EQ(Input().GetBinds().at(17), 0) << "nothing is applied before OK";

    // With any earlier file gone, the text read below can only come from this press of OK.
    fs::remove(kBindsFile);
    Press(controls, "Okay");
    // The first line holds the two mouse sensitivities and the second the steering flag. Then
    // comes one "key action" pair a line in rising key order, with mouse buttons from 256 up. "17
    // 1" is W on Reverse, and action 0 has no line because it lost its key.
    EXPECT_EQ(FileText(kBindsFile),
              "1.000000 1.000000\n0\n"
              "17 1\n20 9\n30 2\n32 3\n42 6\n46 10\n57 4\n200 11\n208 12\n256 5\n259 8\n260 7\n");
    // Thirteen actions less the one left without a key.
    EXPECT_EQ(Input().GetBinds().size(), 12u);
    EXPECT_EQ(Input().GetBinds().count(31), 0u) << "Reverse's old key went with the table";
    EventManager::Instance()->Dispatch();
    EXPECT_EQ(Stack().GetWindowCount(), 0);

    // A new screen shows what was applied; Default then OK gives Chat the Enter key.
    auto& again = Open<ControlsForm>();
    EXPECT_EQ(KeyOf(again, 0), "???");
    // The Default plate does not restore the table a first start uses: Chat began on "T", code 20,
    // and now gets Enter, code 28. Key 20 must therefore be gone after OK.
    Press(again, "Default");
    EXPECT_EQ(KeyOf(again, 0), "W");
    EXPECT_EQ(KeyOf(again, 9), "Enter");
    Press(again, "Okay");
    EXPECT_EQ(Input().GetBinds().at(28), 9);
    EXPECT_EQ(Input().GetBinds().count(20), 0u);
}

// The bind dialog, one row a key or button: what it does to the selected action (Camera Mode,
// "C") and whether it closes.
TEST_F(OptionsScreens, TheBindDialogAssignsClearsIgnoresAndCancels)
{
    struct Case {
        const char* what;
        int key;            // a scan code, or 256 + a mouse button
        const char* shown;  // Camera Mode's key afterwards
        bool closes;
    } cases[] = {
        {"a key", 19, "R", true},
        {"a key another action holds", 17, "W", true},
        {"backspace clears", 14, "???", true},
        {"the grave accent is never taken", 41, "C", false},
        {"escape cancels", 1, "C", true},
        {"the right button", 256 + 1, "Right Button", true},
        {"the wheel down", 256 + 4, "Mouse Wheel Down", true},
    };
    // OK is never pressed in this loop, so the manager keeps its bindings and each new screen
    // starts again with "C" on Camera Mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& controls = Open<ControlsForm>();
        controls.GetList()->SelectItem(10);
        // Selecting the row opens the dialog at once, with no dispatch in between.
        auto* dialog = Top<BindDialog>();
        ASSERT_NE(dialog, nullptr) << "selecting a row asks for the key";
        EXPECT_EQ(Stack().GetFirstDrawn(), 0) << "the table stays in view";
        EXPECT_EQ(controls.GetCaptured(), nullptr);
        // Codes from 256 up go in as mouse buttons: 256 + 4 becomes MouseButton(4), stored as 260
        // in the bindings file. Only smaller codes reach KeyDown, so the cast to uint8_t loses
        // nothing.
        if (c.key >= 256) dialog->MouseDown(MouseButton(c.key - 256), 320, 240);
        else dialog->KeyDown(uint8_t(c.key), 0x80);
        EventManager::Instance()->Dispatch();
        EXPECT_EQ(KeyOf(controls, 10), c.shown);
        EXPECT_EQ(Top<BindDialog>() != nullptr, !c.closes);
        // W belonged to Accelerate, so giving it to Camera Mode must leave row 0 without a key.
        if (c.key == 17) {
            EXPECT_EQ(KeyOf(controls, 0), "???");
        }
        // Also removes the dialog that the grave accent leaves open, so the next case starts from
        // an empty stack.
        Stack().PopAll(false);
        EventManager::Instance()->Dispatch();
    }
    // Cancel leaves the bindings as they were, whatever the table showed.
    auto& controls = Open<ControlsForm>();
    controls.SetBind(14, 0);
    Press(controls, "Cancel");
    EXPECT_EQ(Input().GetBinds().at(17), 0);
}

// Every step of both axes survives the round trip through the screen and the bindings file,
// inverted or not, and a sensitivity between steps shows the nearest one.
TEST_F(OptionsScreens, TheMouseStepsRoundTripThroughTheFile)
{
    for (int step = 1; step <= 10; ++step)
        for (bool invert : {false, true}) {
            SCOPED_TRACE("step " + std::to_string(step) + (invert ? " inverted" : ""));
            // A step is worth 0.2, so step 5 is a sensitivity of 1.0. Inversion has no field of
            // its own: it is the sign of the Y value, and the screen must split it into a step and
            // a Yes or No and join them again on OK.
            const float x = float(step) * 0.2f;
            const float y = invert ? -x : x;
            Input().SetMouseSensitivity(x, y);
            Input().SaveBinds();
            Input().LoadBinds();  // as the next start reads it
            auto& mouse = Open<MouseForm>();
            EXPECT_EQ(Shown(mouse, "XBox"), std::to_string(step));
            EXPECT_EQ(Shown(mouse, "YBox"), std::to_string(step));
            EXPECT_EQ(Shown(mouse, "InvertBox"), invert ? "Yes" : "No");
            Press(mouse, "Okay");
            EventManager::Instance()->Dispatch();
            float gotX = 0.0f, gotY = 0.0f;
            Input().GetMouseSensitivity(gotX, gotY);
            EXPECT_FLOAT_EQ(gotX, x);
            EXPECT_FLOAT_EQ(gotY, y);
        }

    struct Case {
        float sensitivity;
        // The index is the nearest step less one, with the sign ignored and the ends held. 1.39 /
        // 0.2 is 6.95, so step 7 and index 6; 0.29 gives 1.45, so index 0; 0.05 stays at index 0,
        // 7.5 at index 9, and -0.6 is step 3, index 2.
        int index;
    } nearest[] = {{1.4f, 6}, {1.39f, 6}, {0.29f, 0}, {0.31f, 1}, {0.05f, 0}, {2.0f, 9}, {7.5f, 9}, {-0.6f, 2}};
    for (const Case& c : nearest) EXPECT_EQ(MouseForm::IndexOf(c.sensitivity), c.index) << c.sensitivity;

    // Steering and Default.
    Input().SetMouseSteering(0);
    auto& mouse = Open<MouseForm>();
    // Both boxes are moved away from their default first, so Default has something to change back.
    Box(mouse, "SteerBox").SetIndex(1);
    Box(mouse, "XBox").SetIndex(0);
    Press(mouse, "Default");
    EXPECT_EQ(Shown(mouse, "XBox"), "5");
    EXPECT_EQ(Shown(mouse, "SteerBox"), "No");
    Box(mouse, "SteerBox").SetIndex(1);
    Press(mouse, "Okay");
    EXPECT_EQ(Input().GetMouseSteering(), 1);
    // Twenty characters cover exactly the sensitivity line and the steering line, which leaves the
    // key pairs out of the comparison.
    EXPECT_EQ(FileText(kBindsFile).substr(0, 20), "1.000000 1.000000\n1\n");
}

TEST_F(OptionsScreens, TheVolumeStepsHearChangesAtOnceAndCancelPutsThemBack)
{
    struct Step {
        int index;
        // A step is a tenth of 255 with the fraction dropped: step 1 is 25.5 and gives 25, step 5
        // is 127.5 and gives 127.
        int volume;
    } steps[] = {{0, 0}, {1, 25}, {2, 51}, {4, 102}, {5, 127}, {6, 153}, {8, 204}, {10, 255}};
    for (const Step& s : steps) EXPECT_EQ(AudioForm::VolumeOf(s.index), s.volume) << s.index;
    struct Shows {
        int volume;
        // A volume between two steps takes the upper one: 128 is just above step 5 (127) and shows
        // 6, and 26 is just above step 1 (25) and shows 2. A volume that is exactly a step finds
        // that same step again.
        int index;
    } shows[] = {{255, 10}, {128, 6}, {32, 2}, {0, 0}, {25, 1}, {26, 2}, {102, 4}, {204, 8}};
    for (const Shows& s : shows) EXPECT_EQ(AudioForm::IndexOf(s.volume), s.index) << s.volume;

    Sound().LoadMusic("Music/battle.mp3");
    Sound().PlayMusic();
    // The channel is kept so the checks below can read the volume of the playing music itself,
    // beside the manager's setting.
    const int music = Sound().GetMusicChannel();
    ASSERT_GE(music, 0);
    // The defaults (32, 128, 128, 255) open on 2, 6, 6, 10 and snap to those steps at once.
    auto& audio = Open<AudioForm>();
    EXPECT_EQ(Shown(audio, "MusicBox"), "2");
    EXPECT_EQ(Shown(audio, "VehicleBox"), "6");
    EXPECT_EQ(Shown(audio, "EffectsBox"), "6");
    EXPECT_EQ(Shown(audio, "AmbientBox"), "10");
    EXPECT_EQ(Sound().GetMusicVolume(), 51);
    EXPECT_EQ(Sound().GetVehicleVolume(), 153);
    EXPECT_EQ(Sound().GetAudio().GetVolume(music), 51);

    Box(audio, "MusicBox").SetIndex(9);
    EXPECT_EQ(Sound().GetAudio().GetVolume(music), 229) << "the music follows the box at once";
    Box(audio, "VehicleBox").SetIndex(3);
    EXPECT_EQ(Sound().GetVehicleVolume(), 76);
    // One channel is the music, so a second one has to come from moving the vehicle box.
    EXPECT_GE(Sound().GetChannels().size(), 2u) << "the engine preview plays";
    // Cancel has to return to the volumes from before the screen opened, 32 and 128, and not to
    // the 51 and 153 they were snapped to on opening.
    Press(audio, "Cancel");
    EXPECT_EQ(Sound().GetMusicVolume(), 32);
    EXPECT_EQ(Sound().GetVehicleVolume(), 128);
    EXPECT_EQ(Sound().GetEffectsVolume(), 128);
    EXPECT_EQ(Sound().GetAmbientVolume(), 255);
    EXPECT_EQ(Sound().GetAudio().GetVolume(music), 32);
    EXPECT_FALSE(fs::exists(kSoundFile)) << "Cancel saves nothing";
    EventManager::Instance()->Dispatch();

    auto& again = Open<AudioForm>();
    Press(again, "Default");
    EXPECT_EQ(Shown(again, "MusicBox"), "4");
    EXPECT_EQ(Shown(again, "VehicleBox"), "8");
    EXPECT_EQ(Shown(again, "EffectsBox"), "6");
    EXPECT_EQ(Shown(again, "AmbientBox"), "8");
    // Moves one box off its default, so the saved line proves that OK writes what the boxes show.
    // The order in the file is music, vehicle, effects, ambient.
    Box(again, "EffectsBox").SetIndex(10);
    Press(again, "Okay");
    EXPECT_EQ(FileText(kSoundFile), "102 204 255 204");
    EXPECT_EQ(Sound().GetAudio().GetVolume(music), 102);
}

// A save from any settings screen that the disk cuts short leaves the file it replaces whole.
TEST_F(OptionsScreens, ASaveCutShortKeepsThePreviousFileWhole)
{
    // The old file is made far longer than the limit of 8 bytes, so any overwriting or shortening
    // of it would show in the comparison.
    const std::string padding(200, ' ');
    struct Case {
        const char* file;
        std::function<void(OptionsScreens&)> confirm;
    } cases[] = {
        {kBindsFile, [](OptionsScreens& t) { Press(t.Open<ControlsForm>(), "Okay"); }},
        {kBindsFile, [](OptionsScreens& t) { Press(t.Open<MouseForm>(), "Okay"); }},
        {kSoundFile, [](OptionsScreens& t) { Press(t.Open<AudioForm>(), "Okay"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = std::string("kept ") + padding;
        std::ofstream(c.file) << before;
        {
            // The limit lives only in this block, around the save. The old file is written before
            // it starts, and the checks run after it has ended.
            testsupport::FileSizeLimit limit(8);
            ASSERT_TRUE(limit.Ok());
            c.confirm(*this);
        }
        EXPECT_EQ(FileText(c.file), before);
        EXPECT_TRUE(testsupport::OtherEntries("data/config", {"binds.txt", "sound.txt"}).empty());
        Stack().PopAll(false);
        EventManager::Instance()->Dispatch();
    }
}

// Form files that lack controls: a missing box gives its stated value, and a controls screen
// without its list still applies the bindings it was opened with.
TEST_F(OptionsScreens, FormsWithoutTheirControlsKeepWhatTheyCannotShow)
{
    const fs::path forms = m_dir.Path() / "data" / "forms";
    // The path is a link, so this removes the link and leaves the staged forms alone. A real
    // folder takes its place, and the cut-down forms are written there.
    fs::remove(forms);
    fs::create_directories(forms);
    const std::string plates = "Button Okay { Bounds = ( 0 , 10 , 0 , 10 ) OnClick = \"OkayClick\" }\n";
    std::ofstream(forms / "controls.form") << plates;
    std::ofstream(forms / "mouse.form") << plates;
    std::ofstream(forms / "audio.form")
        << plates << "ScrollBox MusicBox { Bounds = ( 0 , 10 , 20 , 30 ) OnChange = \"OnChangeMusic\" }\n";

    const auto binds = Input().GetBinds();
    Press(Open<ControlsForm>(), "Okay");
    EXPECT_EQ(Input().GetBinds(), binds);

    // Every value differs from what a missing box gives, so the results below show that OK stored
    // the fallback: sensitivity 1.0 on both axes, not inverted, steering off.
    Input().SetMouseSensitivity(2.0f, -0.4f);
    Input().SetMouseSteering(1);
    Press(Open<MouseForm>(), "Okay");
    float x = 0.0f, y = 0.0f;
    Input().GetMouseSensitivity(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_EQ(Input().GetMouseSteering(), 0);

    auto& audio = Open<AudioForm>();
    Box(audio, "MusicBox").SetIndex(8);
    Press(audio, "Okay");
    // The first 204 is step 8 chosen in the music box. The other three come from the missing
    // boxes, which also give 204 and replace the starting volumes of 128, 128 and 255.
    EXPECT_EQ(FileText(kSoundFile), "204 204 204 204");
    EXPECT_NE(Log().find("{AudioForm} The form \"data/forms/audio.form\" has no control \"VehicleBox\"."),
              std::string::npos)
        << Log();
}

}  // namespace
