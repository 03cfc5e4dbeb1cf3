// The keyboard and mouse fed by the window's own events: real SDL events in the window's queue,
// read the way the main loop reads them (one window message per pass, then the input poll).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Window.h"
#include "platform/input/InputSystem.h"
#include "platform/input/ScanCodes.h"

namespace {

using platform::input::DeviceResult;
using platform::input::KeyData;
using platform::input::MouseData;

int g_keyMessages = 0;

intptr_t CountingProc(platform::Window* w, platform::Msg msg, uintptr_t wp, intptr_t lp)
{
    if (msg == platform::Msg::KeyDown || msg == platform::Msg::KeyUp) ++g_keyMessages;
    return platform::DefWindowProc(w, msg, wp, lp);
}

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
        ASSERT_TRUE(platform::RegisterWindowClass("QorInputTest", CountingProc));
        // Hidden: the focus never moves, so nothing but the pushed events arrives.
        window = platform::CreateWindow("QorInputTest", "Qor", platform::kStyleCaption, 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
        system = platform::input::InputSystem::Create();
        ASSERT_NE(system, nullptr);
        keyboard = system->CreateKeyboard(window);
        mouse = system->CreateMouse(window);
        ASSERT_TRUE(keyboard && mouse);
        // Whatever the window system had to say about the new window is gone before the test.
        for (int i = 0; i < 100; ++i) Pass();
        keyboard->SetBufferSize(10);
        mouse->SetBufferSize(8);
        ASSERT_EQ(keyboard->Acquire(), DeviceResult::Ok);
        ASSERT_EQ(mouse->Acquire(), DeviceResult::Ok);
        g_keyMessages = 0;
    }
    void TearDown() override
    {
        keyboard.reset();
        mouse.reset();
        system.reset();
        if (window && platform::IsWindow(window)) platform::DestroyWindow(window);
        platform::UnregisterWindowClass("QorInputTest");
    }

    void PushKey(std::uint8_t gameKey, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(platform::input::SdlScancodeForGameKey(gameKey));
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void PushButton(Uint8 button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    // One pass of the main loop's message step: at most one message, dispatched.
    void Pass()
    {
        platform::Message msg;
        if (platform::PeekMessage(msg) && msg.type != platform::Msg::Quit) platform::DispatchMessage(msg);
    }

    std::vector<KeyData> KeyEvents()
    {
        KeyData data[16];
        std::size_t count = 0;
        EXPECT_EQ(keyboard->GetBufferedData(data, 16, count), DeviceResult::Ok);
        return {data, data + count};
    }
    std::vector<MouseData> MouseEvents()
    {
        MouseData data[16];
        std::size_t count = 0;
        EXPECT_EQ(mouse->GetBufferedData(data, 16, count), DeviceResult::Ok);
        return {data, data + count};
    }
    bool Held(std::uint8_t gameKey)
    {
        std::uint8_t keys[256] = {};
        EXPECT_EQ(keyboard->GetState(keys), DeviceResult::Ok);
        return keys[gameKey] & 0x80;
    }

    platform::Window* window = nullptr;
    std::unique_ptr<platform::input::InputSystem> system;
    std::unique_ptr<platform::input::Keyboard> keyboard;
    std::unique_ptr<platform::input::Mouse> mouse;
};

constexpr std::uint8_t kW = 0x11;
constexpr std::uint8_t kA = 0x1E;

TEST_F(WindowInputTest, EveryTransitionSinceTheLastPassArrivesInOnePass)
{
    // Press and release W twice, then press A: five transitions between two frames.
    PushKey(kW, true);
    PushKey(kW, false);
    PushKey(kW, true);
    PushKey(kW, false);
    PushKey(kA, true);
    Pass();
    EXPECT_FALSE(Held(kW));
    EXPECT_TRUE(Held(kA)) << "the held state trails the keyboard";
    const std::vector<KeyData> events = KeyEvents();
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].scanCode, kW);
        EXPECT_EQ(events[i].pressed, i % 2 == 0) << i;
    }
    EXPECT_EQ(events[4].scanCode, kA);
    EXPECT_TRUE(events[4].pressed);
}

TEST_F(WindowInputTest, ThePollReadsWhatArrivedAfterTheMessageStep)
{
    Pass();
    PushKey(kW, true);
    PushKey(kW, false);
    PushButton(SDL_BUTTON_LEFT, true);
    // No message step at all: the poll itself takes the pending events.
    EXPECT_FALSE(Held(kW));
    const std::vector<KeyData> events = KeyEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].pressed);
    EXPECT_FALSE(events[1].pressed);
    platform::input::MouseSnapshot state;
    ASSERT_EQ(mouse->GetState(state), DeviceResult::Ok);
    EXPECT_EQ(state.buttons[0], 0x80);
    ASSERT_EQ(MouseEvents().size(), 1u);
}

TEST_F(WindowInputTest, KeysAndButtonsInterleavedAllArriveAndMessagesStillComeOneAPass)
{
    PushKey(kW, true);
    PushButton(SDL_BUTTON_LEFT, true);
    PushKey(kW, false);
    PushButton(SDL_BUTTON_LEFT, false);
    PushKey(kA, true);
    PushKey(kA, false);
    Pass();
    EXPECT_EQ(KeyEvents().size(), 4u);
    const std::vector<MouseData> buttons = MouseEvents();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].pressed);
    EXPECT_FALSE(buttons[1].pressed);
    // The window procedure hears of every key, but only one message per pass.
    EXPECT_EQ(g_keyMessages, 1);
    for (int i = 0; i < 10; ++i) Pass();
    EXPECT_EQ(g_keyMessages, 4);
}

}  // namespace
