/*
 * Drives an InputManager with scripted key, button, wheel and focus changes and checks what it
 * reports afterwards. A test queues changes on the script, runs one frame, then looks at the held
 * actions, the one-shot action queue, the key events or the mouse values. The bindings file is the
 * other channel: the manager reads it while being constructed and writes it while being destroyed,
 * so tests write the file before making a manager and destroy the manager before reading the file
 * back. The path is relative, which is why the fixture changes the working directory around each
 * test.
 */
#include "input/InputManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "app/Application.h"
#include "app/Log.h"
#include "platform/input/Cursor.h"
#include "platform/input/ScanCodes.h"
#include "platform/input/ScriptedInput.h"
#include "support/FileSizeLimit.h"
#include "support/GfxTestWindow.h"

namespace fs = std::filesystem;
using platform::input::ScriptedInput;

namespace {

// A working directory of its own with "data/config", so the bindings file is the test's.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "data" / "config");
        // Taken before the move, because TearDown needs the folder the process came from.
        m_oldDir = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        // Destroying the manager writes data/config/binds.txt relative to the working directory,
        // so this must come before the move back; otherwise the file would land in the folder the
        // tests were started from.
        m_input.reset();
        fs::current_path(m_oldDir);
    }

    void WriteBinds(const std::string& text) { std::ofstream("data/config/binds.txt", std::ios::binary) << text; }
    std::string ReadBinds() const
    {
        std::ifstream in("data/config/binds.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Replaces the current manager. The new one is constructed, and so reads the file, before the
    // assignment destroys an old one; a test that wants the saved file read back must reset
    // m_input first.
    InputManager& Start()
    {
        m_input = std::make_unique<InputManager>();
        EXPECT_TRUE(m_input->Init());
        return *m_input;
    }

    // One frame of the main loop's input steps.
    void Frame()
    {
        m_input->Poll();
        m_input->ReadBuffered();
    }

    // Declaration order matters here: m_dir is initialised from m_temp, and members are destroyed
    // in reverse, so the manager goes before the script that feeds it, and the folder goes last.
    testsupport::TempDir m_temp;
    fs::path m_dir = m_temp.Path();
    fs::path m_oldDir;
    ScriptedInput m_script;
    std::unique_ptr<InputManager> m_input;
};

// The layout is the two mouse sensitivities, the steering flag, then one "key action" pair per
// line in rising key order. For example "17 0" binds W to Accelerate and "260 7" binds wheel down
// to the next weapon.
constexpr const char* kDefaultBindsFile =
    "1.000000 1.000000\n0\n17 0\n20 9\n30 2\n31 1\n32 3\n42 6\n46 10\n57 4\n200 11\n208 12\n256 5\n259 8\n260 7\n";

TEST_F(InputTest, WithoutBindsFileTheDefaultsDriveAndAreWrittenAtExit)
{
    InputManager& input = Start();
    m_script.KeyDown(17);  // W
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionAccelerate));
    // W is still down in this frame, yet the queue holds one entry: Accelerate acts while held and
    // is not queued.
    m_script.WheelNotches(-1);
    Frame();
    ASSERT_EQ(input.GetActionQueue().size(), 1u);
    EXPECT_EQ(input.GetActionQueue().front(), ActionNextWeapon);
    m_input.reset();
    EXPECT_EQ(ReadBinds(), kDefaultBindsFile);
}

TEST_F(InputTest, SavedBindingsAreReadBack)
{
    // Key 300 lies above the highest key code, 260, so its pair is dropped on reading and is
    // missing from the saved text below.
    WriteBinds("2.5 0.25\n1\n17 4\n300 1\n");
    Start();
    m_input->SetBind(200, ActionAccelerate);
    m_input.reset();
    EXPECT_EQ(ReadBinds(), "2.500000 0.250000\n1\n17 4\n200 0\n");
    InputManager& again = Start();
    float x = 0, y = 0;
    again.GetMouseSensitivity(x, y);
    EXPECT_FLOAT_EQ(x, 2.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_EQ(again.GetMouseSteering(), 1);
    EXPECT_EQ(again.GetBinds().size(), 2u);
}

// A failed save must leave the old file whole, log a message and leave no partial file beside it.
TEST_F(InputTest, BindingsSavedWhenTheDiskIsFullLeaveTheOldFile)
{
    const std::string old = "2.5 0.25\n1\n17 4\n";
    WriteBinds(old);
    Start();
    m_input->SetBind(200, ActionAccelerate);
    std::ostringstream log;
    qlog::SetLogStream(&log);
    {
        // The first line of the new text, "2.500000 0.250000", is already longer than 8
        // characters, so the save cannot complete. The inner scope lifts the limit before the
        // later save at destruction.
        testsupport::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Ok());
        m_input->SaveBinds();
    }
    // The log stream is a local of this test, so it is detached before the manager is destroyed
    // and before it goes out of scope.
    qlog::SetLogStream(nullptr);
    EXPECT_EQ(ReadBinds(), old);
    EXPECT_NE(log.str().find("Could not write data/config/binds.txt"), std::string::npos) << log.str();
    EXPECT_EQ(testsupport::OtherEntries("data/config", {"binds.txt"}), std::vector<std::string>{});
    // The failed save did not lose the bindings in memory: with the limit gone, destruction writes
    // them, including the new key 200.
    m_input.reset();
    EXPECT_EQ(ReadBinds(), "2.500000 0.250000\n1\n17 4\n200 0\n");
}

TEST_F(InputTest, HeldKeysFollowTheKeyAndOnlyOneShotActionsQueue)
{
    InputManager& input = Start();
    m_script.KeyDown(30);  // A: Turn Left, held only
    m_script.ButtonDown(0);  // Fire Primary, held only
    m_script.KeyDown(20);  // T: Chat, one-shot
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionTurnLeft));
    EXPECT_TRUE(input.IsActionHeld(ActionFirePrimary));
    EXPECT_TRUE(input.IsActionHeld(ActionChat));
    ASSERT_EQ(input.GetActionQueue().size(), 1u);
    EXPECT_EQ(input.GetActionQueue().front(), ActionChat);

    // Still held next frame, but queued only once per press.
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionChat));
    EXPECT_TRUE(input.GetActionQueue().empty());
    EXPECT_TRUE(input.GetKeyEvents().empty());

    m_script.KeyUp(30);
    m_script.ButtonUp(0);
    Frame();
    EXPECT_FALSE(input.IsActionHeld(ActionTurnLeft));
    EXPECT_FALSE(input.IsActionHeld(ActionFirePrimary));
    EXPECT_EQ(input.KeyState(kKeyLeftButton), 0);
}

// Both changes fall between two polls, so the held state, which shows the key as it is at the end,
// misses the tap. The events and the queue are what preserve it.
TEST_F(InputTest, PressAndReleaseWithinOneFrameGiveTwoEventsAndOneQueuedAction)
{
    InputManager& input = Start();
    m_script.Tap(46);  // C: Camera Mode
    Frame();
    ASSERT_EQ(input.GetKeyEvents().size(), 2u);
    EXPECT_EQ(input.GetKeyEvents()[0].scanCode, 46);
    EXPECT_EQ(input.GetKeyEvents()[0].flags, kKeyFlagPressed);
    EXPECT_EQ(input.GetKeyEvents()[1].scanCode, 46);
    EXPECT_EQ(input.GetKeyEvents()[1].flags, 0);
    ASSERT_EQ(input.GetActionQueue().size(), 1u);
    EXPECT_EQ(input.GetActionQueue().front(), ActionCameraMode);
    EXPECT_FALSE(input.IsActionHeld(ActionCameraMode));
    Frame();
    EXPECT_TRUE(input.GetKeyEvents().empty());
    EXPECT_TRUE(input.GetActionQueue().empty());
}

TEST_F(InputTest, AnyKeyOfAnActionHoldsIt)
{
    InputManager& input = Start();
    input.SetBind(kKeyUp, ActionAccelerate);  // a second key for Accelerate
    m_script.KeyDown(17);
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionAccelerate)) << "the lower key must not be overruled by the idle higher one";
    // One key goes up and the other down in the same frame, so the action must stay held across
    // the handover.
    m_script.KeyUp(17);
    m_script.KeyDown(kKeyUp);
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionAccelerate));
    m_script.KeyUp(kKeyUp);
    Frame();
    EXPECT_FALSE(input.IsActionHeld(ActionAccelerate));
}

// Plain notches alone would not catch a reader that tests bit 7 of the low byte: 120 is 0x78 with
// the bit clear and -120 ends in 0x88 with it set, so both would come out right. The other amounts
// tell the two methods apart.
TEST_F(InputTest, WheelDirectionIsItsSignAndHoldsForOnePoll)
{
    InputManager& input = Start();
    struct Case {
        int amount;
        InputAction action;
        KeyCode flag;
    };
    // 128 and 255 have bit 7 of the low byte set, -240 has it clear: only the sign may count.
    for (const Case c : {Case{120, ActionPreviousWeapon, kKeyWheelUp}, Case{128, ActionPreviousWeapon, kKeyWheelUp},
                         Case{255, ActionPreviousWeapon, kKeyWheelUp}, Case{-120, ActionNextWeapon, kKeyWheelDown},
                         Case{-240, ActionNextWeapon, kKeyWheelDown}}) {
        SCOPED_TRACE(c.amount);
        m_script.WheelRaw(c.amount);
        Frame();
        ASSERT_EQ(input.GetActionQueue().size(), 1u);
        EXPECT_EQ(input.GetActionQueue().front(), c.action);
        EXPECT_TRUE(input.IsActionHeld(c.action));
        EXPECT_EQ(input.KeyState(c.flag), 1);
        Frame();
        EXPECT_FALSE(input.IsActionHeld(c.action)) << "a still wheel holds nothing";
        EXPECT_EQ(input.KeyState(c.flag), 0);
    }
}

TEST_F(InputTest, MouseMovementIsScaledAndTheCursorIsReported)
{
    InputManager& input = Start();
    input.SetMouseSensitivity(2.0f, 0.5f);
    m_script.SetCursor(120, 45);
    m_script.MouseMove(7, -3);
    m_script.MouseMove(3, -1);
    Frame();
    // Movements within a frame add up before scaling: (7 + 3) * 2.0 = 20 and (-3 - 1) * 0.5 = -2.
    // The next frame starts again from zero.
    EXPECT_FLOAT_EQ(input.GetMouseMoveX(), 20.0f);
    EXPECT_FLOAT_EQ(input.GetMouseMoveY(), -2.0f);
    EXPECT_EQ(input.GetCursorX(), 120);
    EXPECT_EQ(input.GetCursorY(), 45);
    Frame();
    EXPECT_FLOAT_EQ(input.GetMouseMoveX(), 0.0f);

    input.ConfineCursor(true);
    EXPECT_TRUE(platform::input::CursorConfined());
    input.ConfineCursor(false);
    EXPECT_FALSE(platform::input::CursorConfined());
}

TEST_F(InputTest, LostFocusReleasesEverythingAndTheDevicesRecover)
{
    InputManager& input = Start();
    m_script.KeyDown(17);
    m_script.ButtonDown(0);
    Frame();
    ASSERT_TRUE(input.IsActionHeld(ActionAccelerate));
    // No key-up or button-up is scripted, so the release has to come from the loss of focus
    // itself.
    m_script.LoseFocus();
    Frame();
    EXPECT_FALSE(input.IsActionHeld(ActionAccelerate));
    EXPECT_FALSE(input.IsActionHeld(ActionFirePrimary));
    EXPECT_EQ(input.KeyState(17), 0);
    m_script.KeyDown(31);
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionReverse));
    // One event, the new press: nothing left over from before the focus was lost turns up here.
    EXPECT_EQ(input.GetKeyEvents().size(), 1u);
}

TEST_F(InputTest, WindowKeyEventsAreTranslatedAndAutoRepeatIsIgnored)
{
    InputManager& input = Start();
    const int sdlW = platform::input::SdlScancodeForGameKey(17);
    ASSERT_GE(sdlW, 0);
    // One real press followed by two auto-repeats, marked by the third argument; a single key
    // event must result.
    m_script.SdlKey(sdlW, true);
    m_script.SdlKey(sdlW, true, true);
    m_script.SdlKey(sdlW, true, true);
    Frame();
    EXPECT_TRUE(input.IsActionHeld(ActionAccelerate));
    ASSERT_EQ(input.GetKeyEvents().size(), 1u);
    EXPECT_EQ(input.GetKeyEvents()[0].scanCode, 17);
    m_script.SdlKey(sdlW, false);
    Frame();
    EXPECT_FALSE(input.IsActionHeld(ActionAccelerate));
}

TEST(InputKeyTable, EveryNamedKeyComesFromSomeWindowKey)
{
    int named = 0;
    for (int code = 0; code < 300; ++code) {
        if (std::string(InputManager::KeyName(static_cast<KeyCode>(code))) == "???") continue;
        ++named;
        // Codes from 256 are mouse buttons and wheel directions, which have no window key. They
        // still count towards the total, and the cast to eight bits below would wrap them.
        if (code >= 256) continue;
        const int sdl = platform::input::SdlScancodeForGameKey(static_cast<std::uint8_t>(code));
        ASSERT_GE(sdl, 0) << "no window key for " << InputManager::KeyName(static_cast<KeyCode>(code));
        EXPECT_EQ(platform::input::GameScanCodeFromSdl(sdl), code);
    }
    EXPECT_EQ(named, 108);
}

TEST(InputKeyTable, KeyNames)
{
    EXPECT_STREQ(InputManager::KeyName(1), "Escape");
    EXPECT_STREQ(InputManager::KeyName(43), "\\");
    EXPECT_STREQ(InputManager::KeyName(211), "Delete");
    EXPECT_STREQ(InputManager::KeyName(260), "Mouse Wheel Down");
    EXPECT_STREQ(InputManager::KeyName(84), "???");
    EXPECT_STREQ(InputManager::KeyName(0), "???");
    EXPECT_STREQ(InputManager::KeyName(300), "???");
}

// Caps Lock and Shift cancel out on letters, but Caps Lock has no effect on other keys: key 2
// stays '1' with it, and key 53 still gives '?' with both. The result 255 means the key has no
// character.
TEST_F(InputTest, CharacterTable)
{
    InputManager& input = Start();
    struct Case {
        std::uint8_t scanCode;
        std::uint8_t flags;
        unsigned char expected;
    };
    const std::uint8_t caps = kKeyFlagCapsLock;
    const std::uint8_t shift = kKeyFlagShift;
    for (const Case c : {Case{30, 0, 'a'}, Case{30, caps, 'A'}, Case{30, shift, 'A'},
                         Case{30, std::uint8_t(caps | shift), 'a'}, Case{2, shift, '!'}, Case{2, caps, '1'},
                         Case{40, shift, '"'}, Case{53, std::uint8_t(caps | shift), '?'}, Case{57, 0, ' '},
                         Case{181, shift, '/'}, Case{55, 0, '*'}, Case{28, 0, 255}, Case{14, shift, 255},
                         Case{84, 0, 255}, Case{255, 0, 255}}) {
        EXPECT_EQ(input.CharFromKey(c.scanCode, c.flags), c.expected)
            << "scan code " << int(c.scanCode) << " flags " << int(c.flags);
    }
}

TEST_F(InputTest, KeyEventsCarryShiftAndCapsLock)
{
    InputManager& input = Start();
    m_script.SetCapsLock(true);
    m_script.KeyDown(kKeyRightShift);
    // This frame takes in the Shift press, so the next frame's events are just the two from the
    // tap, with Shift still held.
    Frame();
    m_script.Tap(30);
    Frame();
    ASSERT_EQ(input.GetKeyEvents().size(), 2u);
    const KeyEvent press = input.GetKeyEvents()[0];
    EXPECT_EQ(press.flags, kKeyFlagPressed | kKeyFlagShift | kKeyFlagCapsLock);
    EXPECT_EQ(input.CharFromKey(press.scanCode, press.flags), 'a');
}

struct BindsCase {
    const char* name;
    const char* file;
    float sensitivityX;
    float sensitivityY;
    int steering;
    std::map<KeyCode, InputAction> binds;
};

// The test framework finds this overload through the parameter's namespace. PrintToString escapes
// line breaks, which keeps the file text on one line in failure output.
void PrintTo(const BindsCase& c, std::ostream* os)
{
    *os << "binds file " << ::testing::PrintToString(std::string(c.file));
}

class BindsFileTest : public InputTest, public ::testing::WithParamInterface<BindsCase> {};

TEST_P(BindsFileTest, Reads)
{
    const BindsCase& c = GetParam();
    WriteBinds(c.file);
    // Init is not called: construction alone reads the file, so no devices are involved.
    m_input = std::make_unique<InputManager>();
    float x = 0, y = 0;
    m_input->GetMouseSensitivity(x, y);
    EXPECT_FLOAT_EQ(x, c.sensitivityX);
    EXPECT_FLOAT_EQ(y, c.sensitivityY);
    EXPECT_EQ(m_input->GetMouseSteering(), c.steering);
    EXPECT_EQ(m_input->GetBinds(), c.binds);
}

// The steering flag and both sensitivities fall back to 1 when missing or unusable. In
// "HugeActionSkipped" the action is 2^32, which would become 0, Accelerate, if cut to 32 bits. An
// empty file gives no bindings at all, unlike a missing file, which gives the defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindsFileTest,
    ::testing::Values(
        BindsCase{"ActionAbove12Skipped", "1 1\n0\n17 13\n30 2\n", 1, 1, 0, {{30, 2}}},
        BindsCase{"HugeActionSkipped", "1 1 0 17 4294967296 30 2", 1, 1, 0, {{30, 2}}},
        BindsCase{"KeyAbove260Skipped", "1 1\n0\n261 0\n260 7\n0 3\n", 1, 1, 0, {{260, 7}, {0, 3}}},
        BindsCase{"NegativesSkipped", "1 1\n0\n-1 0\n17 -2\n31 1\n", 1, 1, 0, {{31, 1}}},
        BindsCase{"WordsDoNotStopTheReader", "1 1\n0\nW 0\n17 x\n30 2\n31 1\n", 1, 1, 0, {{30, 2}, {31, 1}}},
        BindsCase{"TrailingHalfPairDropped", "1 1\n0\n30 2\n31", 1, 1, 0, {{30, 2}}},
        BindsCase{"KeyListedTwiceKeepsItsFirstAction", "1 1\n0\n17 0\n17 3\n", 1, 1, 0, {{17, 0}}},
        BindsCase{"FreeWhiteSpace", "  0.5\t\t2\r\n\r\n1 17\n\n0   200 11", 0.5f, 2, 1, {{17, 0}, {200, 11}}},
        BindsCase{"NoSteeringLineKeepsOne", "1.5 1.5\n", 1.5f, 1.5f, 1, {}},
        BindsCase{"NonFiniteSensitivityKept", "nan inf\n0\n17 0\n", 1, 1, 0, {{17, 0}}},
        BindsCase{"EmptyFileGivesNoBindings", "", 1, 1, 1, {}}),
    [](const ::testing::TestParamInfo<BindsCase>& info) { return std::string(info.param.name); });

struct InitFailure {
    const char* name;
    // A pointer to the script's switch for one failure, so the same test body can turn each one on
    // and off.
    void (ScriptedInput::*fail)(bool);
    const char* text;
};

void PrintTo(const InitFailure& f, std::ostream* os) { *os << "failing " << f.name; }

class InputInitTest : public InputTest, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(InputInitTest, SetsTheStartupErrorText)
{
    // Init leaves its error text here, so the application exists before the manager and outlives
    // it.
    Application app;
    {
        (m_script.*GetParam().fail)(true);
        InputManager input;
        EXPECT_FALSE(input.Init());
        EXPECT_EQ(app.GetErrorText(), GetParam().text);
    }
    (m_script.*GetParam().fail)(false);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InputInitTest,
    ::testing::Values(InitFailure{"System", &ScriptedInput::FailSystem, "Failed to create DirectInput8 device."},
                      InitFailure{"Keyboard", &ScriptedInput::FailKeyboard, "Failed to initialize keyboard."},
                      InitFailure{"Mouse", &ScriptedInput::FailMouse, "Failed to initialize mouse."}),
    [](const ::testing::TestParamInfo<InitFailure>& info) { return std::string(info.param.name); });

}  // namespace
