/*
 * Turns keyboard and mouse readings into key states, held actions, key events and a queue of
 * one-shot actions, all through one map from key to action. The map is loaded from the binds file
 * on construction and written back on destruction, while the devices exist only after Init. Poll
 * refreshes the key states and derives the held actions from them. ReadBuffered then collects the
 * separate presses and takes the Shift state from the last Poll, so Poll has to run first for that
 * state to be current. A failed device read releases or skips that device's input and acquires the
 * device again.
 */
#include "input/InputManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "app/Log.h"
#include "platform/Files.h"
#include "platform/input/Cursor.h"
#include "platform/input/InputSystem.h"

namespace {

constexpr const char* kBindsFile = "data/config/binds.txt";
constexpr const char* kConfigFolder = "data/config";
constexpr std::size_t kKeyboardBufferSize = 10;
constexpr std::size_t kMouseBufferSize = 8;
constexpr std::size_t kEventsPerRead = 8;

struct KeyNameRow {
    KeyCode code;
    const char* name;
};

// Sorted by code.
constexpr KeyNameRow kKeyNames[] = {
    {1, "Escape"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"},
    {10, "9"}, {11, "0"}, {12, "-"}, {13, "="}, {14, "Backspace"}, {15, "Tab"}, {16, "Q"}, {17, "W"},
    {18, "E"}, {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["},
    {27, "]"}, {28, "Enter"}, {29, "Left Control"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"},
    {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"}, {39, ";"}, {40, "'"}, {41, "`"},
    {42, "Left Shift"}, {43, "\\"}, {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"},
    {50, "M"}, {51, ","}, {52, "."}, {53, "/"}, {54, "Right Shift"}, {55, "*"}, {56, "Left Menu"},
    {57, "Space"}, {58, "Caps Lock"}, {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"},
    {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "Num Lock"},
    {70, "Scroll Lock"}, {71, "Numpad 7"}, {72, "Numpad 8"}, {73, "Numpad 9"}, {74, "Numpad -"},
    {75, "Numpad 4"}, {76, "Numpad 5"}, {77, "Numpad 6"}, {78, "Numpad +"}, {79, "Numpad 1"},
    {80, "Numpad 2"}, {81, "Numpad 3"}, {82, "Numpad 0"}, {83, "Numpad ."}, {87, "F11"},
    {88, "F12"}, {100, "F13"}, {101, "F14"}, {102, "F15"}, {156, "Numpad Enter"},
    {157, "Right Control"}, {181, "Numpad /"}, {184, "Right Menu"}, {197, "Pause"}, {199, "Home"},
    {200, "Up"}, {201, "PageUp"}, {203, "Left"}, {205, "Right"}, {207, "End"}, {208, "Down"},
    {209, "PageDown"}, {210, "Insert"}, {211, "Delete"}, {256, "Left Button"},
    {257, "Right Button"}, {258, "Middle Button"}, {259, "Mouse Wheel Up"},
    {260, "Mouse Wheel Down"},
};
// Checks only the number of rows. KeyName's binary search also needs ascending codes, so a new row
// has to go in its sorted place and this number has to follow.
static_assert(std::size(kKeyNames) == 108);

// The default key for each action, in action order.
constexpr KeyCode kDefaultKeys[kActionCount] = {17, 31, 30, 32, 57, 256, 42, 260, 259, 20, 46, 200, 208};

// Null when there is no Application; callers pass the result straight on to the platform layer.
platform::Window* GameWindow()
{
    Application* app = Application::Instance();
    return app ? app->GetWindow() : nullptr;
}

void SetStartupError(const char* text)
{
    if (Application* app = Application::Instance()) app->SetErrorText(text);
}

// Acquires a device again after a failed read. Our devices recover at once; the bound keeps a
// device that kept reporting lost input from stalling the frame.
template <typename Device>
void Reacquire(Device& device)
{
    // Only InputLost is tried again, at most 8 times; success or another kind of failure ends the
    // loop at once.
    for (int attempt = 0; attempt < 8; ++attempt)
        if (device.Acquire() != platform::input::DeviceResult::InputLost) return;
}

// A whole token as a number, or false.
bool ParseInt(const std::string& token, long& value)
{
    if (token.empty()) return false;
    // strtol reports overflow through errno but never resets it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(token.c_str(), &end, 10);
    // The end pointer must reach the end of the token: "12x" stops at the x and is refused, where
    // strtol alone would give 12.
    return errno == 0 && end == token.c_str() + token.size();
}

bool ParseFloat(const std::string& token, float& value)
{
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtof(token.c_str(), &end);
    // strtof accepts "nan" and "inf" without an error, so finiteness is tested separately.
    return errno == 0 && end == token.c_str() + token.size() && std::isfinite(value);
}

// Splits the whole file at white space. Line breaks carry no meaning afterwards; ReadBinds tells
// values apart by their position in the list.
std::vector<std::string> ReadTokens(std::FILE* file)
{
    std::vector<std::string> tokens;
    std::string current;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) tokens.push_back(std::move(current));
            // A moved-from string has unspecified contents, so it is emptied before the next token
            // is gathered.
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // The last token may end at the end of the file with no white space after it.
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

}  // namespace

InputManager::InputManager()
{
    // Needs no device, so the bindings are usable before Init is called.
    LoadBinds();
}

InputManager::~InputManager()
{
    SaveBinds();
}

bool InputManager::Init()
{
    BuildCharTable();
    // The system comes before the devices because InitKeyboard and InitMouse use m_system without
    // testing it. Each failure leaves its own error text and stops the sequence.
    m_system = platform::input::InputSystem::Create();
    if (!m_system) {
        SetStartupError("Failed to create DirectInput8 device.");
        return false;
    }
    if (!InitKeyboard()) {
        SetStartupError("Failed to initialize keyboard.");
        return false;
    }
    if (!InitMouse()) {
        SetStartupError("Failed to initialize mouse.");
        return false;
    }
    return true;
}

bool InputManager::InitKeyboard()
{
    m_keyboard = m_system->CreateKeyboard(GameWindow());
    if (!m_keyboard) return false;
    m_keyboard->SetBufferSize(kKeyboardBufferSize);
    // A keyboard that cannot be acquired fails Init, unlike the mouse.
    return m_keyboard->Acquire() == platform::input::DeviceResult::Ok;
}

bool InputManager::InitMouse()
{
    m_mouse = m_system->CreateMouse(GameWindow());
    if (!m_mouse) return false;
    m_mouse->SetBufferSize(kMouseBufferSize);
    // A mouse that exists but is not acquired still counts as initialized, since PollMouse
    // acquires it again after a failed read. The pointer is moved to the corner only on success.
    if (m_mouse->Acquire() == platform::input::DeviceResult::Ok) platform::input::SetCursorScreenPosition(0, 0);
    return true;
}

// The rows must stay in ascending scan code order, because CharFromKey finds them by binary
// search.
void InputManager::BuildCharTable()
{
    // The US English layout: the digit row, the three letter rows with their punctuation keys,
    // the keypad and the space bar.
    static constexpr CharRow kRows[] = {
        {2, '1', '!'}, {3, '2', '@'}, {4, '3', '#'}, {5, '4', '$'}, {6, '5', '%'}, {7, '6', '^'},
        {8, '7', '&'}, {9, '8', '*'}, {10, '9', '('}, {11, '0', ')'}, {12, '-', '_'}, {13, '=', '+'},
        {16, 'q', 'Q'}, {17, 'w', 'W'}, {18, 'e', 'E'}, {19, 'r', 'R'}, {20, 't', 'T'}, {21, 'y', 'Y'},
        {22, 'u', 'U'}, {23, 'i', 'I'}, {24, 'o', 'O'}, {25, 'p', 'P'}, {26, '[', '{'}, {27, ']', '}'},
        {30, 'a', 'A'}, {31, 's', 'S'}, {32, 'd', 'D'}, {33, 'f', 'F'}, {34, 'g', 'G'}, {35, 'h', 'H'},
        {36, 'j', 'J'}, {37, 'k', 'K'}, {38, 'l', 'L'}, {39, ';', ':'}, {40, '\'', '"'}, {41, '`', '~'},
        {43, '\\', '|'}, {44, 'z', 'Z'}, {45, 'x', 'X'}, {46, 'c', 'C'}, {47, 'v', 'V'}, {48, 'b', 'B'},
        {49, 'n', 'N'}, {50, 'm', 'M'}, {51, ',', '<'}, {52, '.', '>'}, {53, '/', '?'},
        {55, '*', '*'}, {57, ' ', ' '},
        {71, '7', '7'}, {72, '8', '8'}, {73, '9', '9'}, {74, '-', '-'}, {75, '4', '4'}, {76, '5', '5'},
        {77, '6', '6'}, {78, '+', '+'}, {79, '1', '1'}, {80, '2', '2'}, {81, '3', '3'}, {82, '0', '0'},
        {83, '.', '.'}, {181, '/', '/'},
    };
    static_assert(std::size(kRows) == 63);
    m_charTable.assign(std::begin(kRows), std::end(kRows));
}

void InputManager::Poll()
{
    if (m_keyboard) PollKeyboard();
    if (m_mouse) PollMouse();
    // Runs last so that the actions reflect the key states read just above and do not lag one poll
    // behind.
    UpdateActionStates();
}

void InputManager::PollKeyboard()
{
    std::uint8_t raw[256];
    if (m_keyboard->GetState(raw) != platform::input::DeviceResult::Ok) {
        // Releasing every keyboard key keeps one from staying held while the device is lost. The
        // mouse flags, stored from kKeyLeftButton on, are left to PollMouse.
        std::memset(m_keyStates, 0, 256);
        Reacquire(*m_keyboard);
        return;
    }
    // The high bit marks a held key: 0x80 becomes 1 and 0x01 becomes 0. UpdateActionStates relies
    // on these plain 0 or 1 flags when it combines keys.
    for (int i = 0; i < 256; ++i) m_keyStates[i] = (raw[i] & 0x80) ? 1 : 0;
}

void InputManager::PollMouse()
{
    platform::input::MouseSnapshot state;
    if (m_mouse->GetState(state) != platform::input::DeviceResult::Ok) {
        // The lost device's buttons are released and it did not move.
        m_mouseMoveX = m_mouseMoveY = 0.0f;
        // Five flags follow one another here: left, right and middle button, wheel up, wheel down.
        std::memset(m_keyStates + kKeyLeftButton, 0, 5);
        std::memset(m_mouseButtons, 0, sizeof m_mouseButtons);
        Reacquire(*m_mouse);
        return;
    }
    platform::input::GetCursorPosition(GameWindow(), m_cursorX, m_cursorY);
    // Full screen, the window covers the display while the game draws at its own size, scaled
    // to fit: the pointer is read in the game's pixels, as the interface expects it.
    if (Application* app = Application::Instance(); app && app->IsFullscreen()) {
        int windowWidth = 0, windowHeight = 0;
        platform::GetClientSize(GameWindow(), windowWidth, windowHeight);
        // Guards the divisions below against a window without a size, and keeps a game size of 0
        // from forcing the pointer to 0.
        if (windowWidth > 0 && windowHeight > 0 && app->GetClientWidth() > 0 && app->GetClientHeight() > 0) {
            // With a window 1920 wide and a game 1280 wide, pointer x 960 becomes 960 * 1280 /
            // 1920 = 640. The product is formed in 64 bits so that it cannot overflow an int.
            m_cursorX = int(std::int64_t(m_cursorX) * app->GetClientWidth() / windowWidth);
            m_cursorY = int(std::int64_t(m_cursorY) * app->GetClientHeight() / windowHeight);
        }
    }
    // Movement is the device's own delta, not the change of the pointer position: dx 12 at
    // sensitivity 0.5 gives 6.
    m_mouseMoveX = static_cast<float>(state.dx) * m_sensitivityX;
    m_mouseMoveY = static_cast<float>(state.dy) * m_sensitivityY;
    // The order must match the key codes counted up from kKeyLeftButton. A wheel at rest sets
    // neither of the last two flags.
    const std::uint8_t values[5] = {state.buttons[0], state.buttons[1], state.buttons[2],
                                    std::uint8_t(state.wheel > 0 ? 1 : 0), std::uint8_t(state.wheel < 0 ? 1 : 0)};
    std::memcpy(m_keyStates + kKeyLeftButton, values, 5);
    std::memcpy(m_mouseButtons, values, 5);
}

// An action is held while any of its keys is held: a second key bound to an action must not
// make the first one dead. The wheel flags hold only for the poll in which the wheel moved.
void InputManager::UpdateActionStates()
{
    // Starts from zero on each poll, so an action whose keys are all up, or which has lost its
    // last binding, reads as not held.
    std::uint8_t states[kActionCount] = {};
    for (const auto& [key, action] : m_bindings)
        if (key < kKeyCodeCount && action < kActionCount) states[action] |= m_keyStates[key];
    std::memcpy(m_actionStates, states, sizeof states);
}

void InputManager::ReadBuffered()
{
    // Both lists hold the result of one call only; whatever was not taken from them before the
    // next call is dropped.
    m_keyEvents.clear();
    m_actionQueue.clear();
    if (m_keyboard) ReadKeyboardBuffer();
    if (m_mouse) ReadMouseBuffer();
}

void InputManager::ReadKeyboardBuffer()
{
    platform::input::KeyData data[kEventsPerRead];
    std::size_t count = 0;
    if (m_keyboard->GetBufferedData(data, kEventsPerRead, count) != platform::input::DeviceResult::Ok) {
        Reacquire(*m_keyboard);
        return;
    }
    // Caps Lock and Shift are sampled once for the batch, so all events of one read carry the same
    // two flags, even if Shift changed between the key presses.
    std::uint8_t flags = 0;
    if (m_keyboard->CapsLockOn()) flags |= kKeyFlagCapsLock;
    if (m_keyStates[kKeyLeftShift] || m_keyStates[kKeyRightShift]) flags |= kKeyFlagShift;
    for (std::size_t i = 0; i < count; ++i) {
        KeyEvent event;
        event.scanCode = data[i].scanCode;
        // Releases are recorded too, told apart by the missing kKeyFlagPressed; only presses can
        // queue an action.
        event.flags = static_cast<std::uint8_t>(flags | (data[i].pressed ? kKeyFlagPressed : 0));
        m_keyEvents.push_back(event);
        if (data[i].pressed) QueueIfOneShot(data[i].scanCode);
    }
}

// Mouse input produces no KeyEvent; it reaches the action queue only, and its held state comes
// from PollMouse.
void InputManager::ReadMouseBuffer()
{
    platform::input::MouseData data[kEventsPerRead];
    std::size_t count = 0;
    if (m_mouse->GetBufferedData(data, kEventsPerRead, count) != platform::input::DeviceResult::Ok) {
        Reacquire(*m_mouse);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const platform::input::MouseData& d = data[i];
        KeyCode code = 0;
        if (d.kind == platform::input::MouseData::Kind::Wheel) {
            // The direction is the sign of the movement, however large the step.
            if (d.wheel == 0) continue;
            code = d.wheel > 0 ? kKeyWheelUp : kKeyWheelDown;
        } else {
            // Releases queue nothing, and buttons above 2 have no key code: adding 3 to
            // kKeyLeftButton would land on a wheel code.
            if (!d.pressed || d.button > 2) continue;
            code = static_cast<KeyCode>(kKeyLeftButton + d.button);
        }
        QueueIfOneShot(code);
    }
}

void InputManager::QueueIfOneShot(KeyCode key)
{
    // Uses find because operator[] would add a binding for each unbound key pressed. Actions up to
    // kLastHeldAction are not queued; they show only as held states from UpdateActionStates.
    const auto it = m_bindings.find(key);
    if (it != m_bindings.end() && it->second > kLastHeldAction && it->second < kActionCount)
        m_actionQueue.push_back(it->second);
}

void InputManager::FlushKeyboard()
{
    // Reaches only the device's buffer; events already copied to m_keyEvents and actions already
    // queued stay.
    if (m_keyboard) m_keyboard->Flush();
}

void InputManager::LoadBinds()
{
    std::FILE* file = platform::OpenFile(kBindsFile, "r");
    if (!file) {
        // The defaults stand in when the file cannot be opened; otherwise the bindings come from
        // the file alone.
        SetDefaultBinds();
        return;
    }
    ReadBinds(file);
    std::fclose(file);
}

// The tokens "1.5 1.0 0 17 0 31 1" give sensitivities 1.5 and 1.0, steering flag 0, then key 17
// for action 0 and key 31 for action 1.
void InputManager::ReadBinds(std::FILE* file)
{
    const std::vector<std::string> tokens = ReadTokens(file);

    m_bindings.clear();
    // The header: both sensitivities, then the steering flag. A value that is missing or not a
    // (finite) number keeps what was there.
    float sensitivity[2] = {m_sensitivityX, m_sensitivityY};
    // A bad token still uses up its place, so the values after it keep their meaning.
    for (std::size_t i = 0; i < 2 && i < tokens.size(); ++i) {
        float value = 0.0f;
        if (ParseFloat(tokens[i], value)) sensitivity[i] = value;
        else qlog::Printf("<InputManager::LoadBinds>Bad mouse sensitivity \"%s\" in %s, kept %f.\n",
                          tokens[i].c_str(), kBindsFile, sensitivity[i]);
    }
    m_sensitivityX = sensitivity[0];
    m_sensitivityY = sensitivity[1];
    if (tokens.size() > 2) {
        long value = 0;
        // A long can be wider than an int, so the range is tested before the cast.
        if (ParseInt(tokens[2], value) && value >= INT32_MIN && value <= INT32_MAX)
            m_mouseSteering = static_cast<int>(value);
        else
            qlog::Printf("<InputManager::LoadBinds>Bad mouse steering flag \"%s\" in %s.\n", tokens[2].c_str(),
                         kBindsFile);
    }

    // The bindings: key and action pairs. A pair that is not two numbers, or names a key above
    // 260 or an action above 12, is skipped; the rest are kept.
    std::size_t i = 3;
    for (; i + 1 < tokens.size(); i += 2) {
        long key = 0;
        long action = 0;
        // The ranges are tested on the long values, before the casts to the narrower types could
        // turn a number that is too large into a valid one.
        if (!ParseInt(tokens[i], key) || !ParseInt(tokens[i + 1], action) || key < 0 || key >= kKeyCodeCount ||
            action < 0 || action >= kActionCount) {
            qlog::Printf("<InputManager::LoadBinds>Skipped binding \"%s %s\" in %s.\n", tokens[i].c_str(),
                         tokens[i + 1].c_str(), kBindsFile);
            // The loop still advances by two, so the pairs stay aligned: in "17 x 31 1" the first
            // pair is dropped and key 31 still gets action 1.
            continue;
        }
        // A key listed twice keeps its first action.
        m_bindings.emplace(static_cast<KeyCode>(key), static_cast<InputAction>(action));
    }
    // True when a single token is left over after the last full pair. A file with fewer than three
    // tokens does not get here, as i starts at 3.
    if (i < tokens.size())
        qlog::Printf("<InputManager::LoadBinds>Skipped incomplete binding \"%s\" in %s.\n", tokens[i].c_str(),
                     kBindsFile);
}

void InputManager::SaveBinds() const
{
    // The run folder may not have a config folder yet; without it the bindings would be lost.
    platform::CreateDirectories(kConfigFolder);
    // Written whole or not at all: a save cut short must not leave the game without controls.
    std::string reason;
    // The order written must match what ReadBinds expects: two sensitivities, the steering flag,
    // then the pairs. "%f" keeps six decimals, so 0.1234567 comes back as 0.123457.
    const bool saved = platform::WriteFileWhole(kBindsFile, [this](std::FILE* file) {
        std::fprintf(file, "%f %f\n", m_sensitivityX, m_sensitivityY);
        std::fprintf(file, "%d\n", m_mouseSteering);
        for (const auto& [key, action] : m_bindings) std::fprintf(file, "%d %d\n", int(key), int(action));
        // The stream's error flag stays set after a failed write, so one test at the end covers
        // every fprintf above.
        return !std::ferror(file);
    }, &reason);
    // A failed save is only logged, since the destructor that calls this has no caller to report
    // to.
    if (!saved) qlog::Printf("<InputManager::SaveBinds>Could not write %s: %s.\n", kBindsFile, reason.c_str());
}

void InputManager::SetDefaultBinds()
{
    m_sensitivityX = 1.0f;
    m_sensitivityY = 1.0f;
    m_mouseSteering = 0;
    m_bindings.clear();
    // The position in kDefaultKeys is the action number: key 17 (W) comes first and gets action 0.
    for (int action = 0; action < kActionCount; ++action)
        m_bindings[kDefaultKeys[action]] = static_cast<InputAction>(action);
}

void InputManager::SetBind(KeyCode key, InputAction action)
{
    if (key >= kKeyCodeCount || action >= kActionCount) {
        qlog::Printf("<InputManager::SetBind>Refused binding of key %d to action %d.\n", int(key), int(action));
        return;
    }
    // A key has one action, but an action may have several keys. Giving key 200 to action 0 on top
    // of the defaults leaves key 17 on action 0 as well, while action 11 loses its only key.
    m_bindings.erase(key);
    m_bindings[key] = action;
}

// Applies from the next PollMouse on, and SaveBinds stores the values with the bindings.
void InputManager::SetMouseSensitivity(float x, float y)
{
    m_sensitivityX = x;
    m_sensitivityY = y;
}

void InputManager::ConfineCursor(bool confine)
{
    // Without a window there is nothing to confine to; the layer then does nothing.
    platform::input::ConfineCursor(GameWindow(), confine);
}

unsigned char InputManager::CharFromKey(std::uint8_t scanCode, std::uint8_t flags) const
{
    const auto it = std::lower_bound(m_charTable.begin(), m_charTable.end(), scanCode,
                                     [](const CharRow& row, std::uint8_t code) { return row.scanCode < code; });
    // The search returns the first row not below the code, which may be a different key: 14 lands
    // on the row for 16. Such a key has no character, and 255 says so.
    if (it == m_charTable.end() || it->scanCode != scanCode) return 255;
    char c = (flags & kKeyFlagShift) ? it->shifted : it->plain;
    // Caps Lock swaps the case of letters after Shift has been applied, so both together turn key
    // 30 back into 'a'. Digits and punctuation follow Shift alone.
    if (flags & kKeyFlagCapsLock) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return static_cast<unsigned char>(c);
}

const char* InputManager::KeyName(KeyCode code)
{
    const auto it = std::lower_bound(std::begin(kKeyNames), std::end(kKeyNames), code,
                                     [](const KeyNameRow& row, KeyCode c) { return row.code < c; });
    if (it == std::end(kKeyNames) || it->code != code) return "???";
    return it->name;
}
