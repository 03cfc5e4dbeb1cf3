#pragma once

// The game as the application runs it, in this process, on a display: the application and its
// managers on a real window, the desktop, the default font, the in-process server of a
// single-player race, and the main loop's pass run one frame at a time on a clock the test drives.
// The local car's controls are input bits the test sets in place of the keyboard's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "math/Vector3.h"
#include "render/Font.h"
#include "ui/Desktop.h"
#include "session/game/RaceResults.h"
#include "support/GameProcess.h"

class GameState;
class QuickRaceState;
class Vehicle;

namespace racetest {

class QuickRaceGame : public ::testing::Test {
protected:
    // The longest frame the physics takes whole, so the race runs in as few frames as it can.
    static constexpr std::uint32_t FrameMs = 25;

    void SetUp() override;
    void TearDown() override;

    // A race file of the test's own in the run directory's levels folder.
    void WriteRace(const std::string& name, const std::string& text);
    // The shipped race of "test" with its LAPS line replaced.
    std::string TestRaceWithLaps(int laps) const;

    // What a menu's start does: fresh players and entities, the in-process server on a free
    // loopback port, then the quick race as the next state (entered at the next frame).
    void StartQuickRace(const std::string& level);

    // One pass of the main loop, the clock moved on by FrameMs first. bits: the held actions
    // while the game's keys are not frozen; keys: key events (scan code, pressed) the desktop
    // takes this frame; actions: one-shot actions queued this frame.
    void Frame(std::uint32_t bits = 0, const std::vector<std::pair<std::uint8_t, bool>>& keys = {},
               const std::vector<std::uint8_t>& actions = {});
    void Press(std::uint8_t scanCode);
    // Frames until done() or the frames run out; true when done.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, const std::function<std::uint32_t()>& bits = {});

    // Closes the help and runs the countdown until the race HUD begins; false when it never does.
    bool ReachTheRace();
    QuickRaceState* Race() const;
    Vehicle* LocalCar() const;
    std::string Shot(const std::string& name) const;
    std::string Log() const;

    // The input bits that steer the local car at its next checkpoint.
    std::uint32_t SteerToNextCheckpoint();

    std::unique_ptr<testsupport::RunDirectory> m_dir;
    std::filesystem::path m_oldDir;
    std::uint32_t m_clock = 100000;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<gui::Desktop> m_desktop;
    std::unique_ptr<Font> m_font;
    std::optional<RaceResults> m_results;
    std::string m_resultsLevel;
    std::vector<GameState*> m_pauseOwners;

    // Where the steering found the car stuck, and how long it backs off for.
    int m_stuckFrames = 0;
    int m_reverseFrames = 0;
    float m_steerPhase = 0.0f;
    int m_lastGate = -1;
    int m_lastLaps = 0;
    int m_framesSinceGate = 0;
    int m_upsideDownFrames = 0;
    std::vector<Vector3> m_road;
};

}  // namespace racetest
