#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/GameProcess.h"
#include "support/PrivateDisplay.h"
#include "support/WindowCapture.h"

namespace testsupport {

// A rectangle of the game's 640 by 480 window, in pixels.
struct Region {
    int left, top, right, bottom;
};

// The share of the region's pixels that pass the test.
double Share(const WindowPicture& p, const Region& r, const std::function<bool(uint32_t)>& test);

// The main menu's yellow title is up: the game takes clicks on its menus.
bool ShowsMainMenu(const WindowPicture& p);

// The game started as a player starts it, on an X server of its own, driven with the pointer
// and the keys through XTEST (xdotool), with pictures of its window taken as the player sees it.
class PlayedGame {
public:
    // extraEnv entries ("NAME=value") are added to the game's environment.
    explicit PlayedGame(const std::vector<std::string>& extraEnv = {});
    ~PlayedGame();
    PlayedGame(const PlayedGame&) = delete;
    PlayedGame& operator=(const PlayedGame&) = delete;

    // The game's window appeared (else the reason is in Stderr()).
    bool Started() const { return !m_window.empty(); }
    std::string Stderr() const { return m_game ? m_game->Stderr() : "no display"; }

    void Xdo(const std::string& args);
    void MoveTo(int x, int y);
    // A press and a release a few frames apart, as a hand makes them.
    void ClickAt(int x, int y);
    // Waits for the main menu before the first click: on a loaded machine the window comes up a
    // good while before the menu does, and a click in between goes nowhere.
    bool WaitForMainMenu(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // A click that opens a screen: waits for the picture to change, so that the next click meets
    // the new screen rather than the old one still drawing. False when nothing changed in time.
    bool ClickAndWaitForChange(int x, int y, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // A key pressed and released (xdotool's key names).
    void Key(const std::string& key);
    WindowPicture Capture();
    // Waits up to the time for the window to show what the test expects, then saves the picture
    // under build/screenshots/<name>; reports a failure when it never showed.
    WindowPicture Shot(const std::string& name, const std::function<bool(const WindowPicture&)>& ready,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits up to the time for the log to hold the text.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout);
    std::string Log() const { return m_dir.ReadFile("qorout.txt"); }

    const RunDirectory& Dir() const { return m_dir; }
    GameProcess& Process() { return *m_game; }

private:
    RunDirectory m_dir;
    PrivateDisplay m_display;
    std::unique_ptr<GameProcess> m_game;
    std::string m_window;
};

}  // namespace testsupport
