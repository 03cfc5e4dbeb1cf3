// The time trial and the career race in the game as a player starts them, on an X server of its
// own, driven through XTEST (xdotool): a short dash down the hill circuit's first straight, the
// throttle held once the countdown is over. The time trial from the free-mode screen writes its
// record in the run folder and shows it as the previous record on the next run; the career race
// from the career screen writes the level's career file and the career screen lists it again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/DashRace.h"
#include "support/FileSizeLimit.h"
#include "support/PlayedGame.h"

using namespace std::chrono_literals;
using testsupport::PlayedGame;
using testsupport::Region;
using testsupport::Share;
using testsupport::WindowPicture;
namespace fs = std::filesystem;

namespace {

bool Cyan(uint32_t c)
{
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return r < 60 && g > 200 && b > 200;
}

bool ClockWhite(uint32_t c)
{
    return ((c >> 16) & 255) > 225 && ((c >> 8) & 255) > 225 && (c & 255) > 225;
}

// The countdown's figures stand high in the middle of the screen.
constexpr Region kCountdown{240, 60, 400, 130};
// The second and third lines of the previous record (its time and lap), left of the middle.
constexpr Region kRecordLines{16, 322, 200, 354};

class RaceModesProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_play.Started()) << "the game did not start\n" << m_play.Stderr();
        // Only the dash is a race level of this run.
        const fs::path levels = m_play.Dir().Path() / "data" / "levels";
        for (const auto& entry : fs::directory_iterator(levels))
            if (entry.path().extension() == ".lvl" || entry.path().extension() == ".car") fs::remove(entry.path());
        std::ofstream(levels / "test.lvl") << testsupport::kDashRace;
    }

    bool Countdown(const WindowPicture& p) const { return Share(p, kCountdown, Cyan) > 0.002; }

    // From the countdown's first figure to its end, then the throttle held until the file comes.
    bool DashUntil(const fs::path& file)
    {
        m_play.Shot("race_modes_countdown.png", [&](const WindowPicture& p) { return Countdown(p); }, 30s);
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end && Countdown(m_play.Capture())) std::this_thread::sleep_for(100ms);
        m_play.Xdo("keydown w");
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit && !fs::exists(file)) std::this_thread::sleep_for(200ms);
        m_play.Xdo("keyup w");
        return fs::exists(file);
    }

    // A port of the system's choosing, so that other games on the machine cannot hold it.
    PlayedGame m_play;
};

TEST_F(RaceModesProcess, ATimeTrialWritesItsRecordAndShowsItOnTheNextRun)
{
    const fs::path record = m_play.Dir().Path() / "test.stat";
    ASSERT_TRUE(m_play.WaitForMainMenu());
    ASSERT_TRUE(m_play.ClickAndWaitForChange(320, 182));  // single player
    ASSERT_TRUE(m_play.ClickAndWaitForChange(208, 186));  // free mode
    m_play.ClickAt(320, 322);  // time trial

    ASSERT_TRUE(DashUntil(record)) << m_play.Log();
    const std::string text = testsupport::ReadWholeFile(record.string());
    EXPECT_EQ(text.rfind("PLAYER\t\"blah\"\nPOSITION\t0\nTIME\t", 0), 0u) << text;
    EXPECT_EQ(text.find("TIME\t0:00:000"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(m_play.Dir().Path() / "data" / "levels" / "test.stat"));

    // The results over the free-mode screen; Escape back to it and race again.
    std::this_thread::sleep_for(2s);
    m_play.Key("Escape");
    m_play.ClickAt(320, 322);
    m_play.Shot("timetrial_countdown_again.png", [&](const WindowPicture& p) { return Countdown(p); }, 30s);
    m_play.Shot("timetrial_hud.png", [&](const WindowPicture& p) {
        return !Countdown(p) && Share(p, kRecordLines, ClockWhite) > 0.01;
    }, 20s);
    // The record is read, not rewritten, while the run goes on.
    EXPECT_EQ(testsupport::ReadWholeFile(record.string()), text);
    EXPECT_EQ(m_play.Log().find("could not be written"), std::string::npos) << m_play.Log();
}

TEST_F(RaceModesProcess, ACareerRaceUpdatesTheCareerScreensRow)
{
    const fs::path career = m_play.Dir().Path() / "data" / "levels" / "test.car";
    ASSERT_TRUE(m_play.WaitForMainMenu());
    ASSERT_TRUE(m_play.ClickAndWaitForChange(320, 182));  // single player
    ASSERT_TRUE(m_play.ClickAndWaitForChange(208, 252));  // career
    const WindowPicture before = m_play.Shot("career_screen_untried.png", [](const WindowPicture& p) { return p.Ok(); });
    m_play.ClickAt(320, 358);  // Go
    ASSERT_TRUE(DashUntil(career)) << m_play.Log();
    const std::string text = testsupport::ReadWholeFile(career.string());
    EXPECT_EQ(text.rfind("LEVEL\t\"test\"\nPLACE\t", 0), 0u) << text;
    EXPECT_EQ(text.find("PLACE\t0\n"), std::string::npos) << text;

    // The results over the career screen, read again; Escape shows its row.
    std::this_thread::sleep_for(2s);
    m_play.Key("Escape");
    constexpr Region kFirstRow{104, 124, 524, 150};
    m_play.Shot("career_screen.png", [&](const WindowPicture& p) {
        int differing = 0;
        for (int y = kFirstRow.top; y < kFirstRow.bottom; ++y)
            for (int x = kFirstRow.left; x < kFirstRow.right; ++x) differing += p.At(x, y) != before.At(x, y);
        return differing > 50;
    }, 20s);
}

}  // namespace
