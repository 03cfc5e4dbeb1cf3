// The checkpoint editor as a player uses it: from the main menu onto Test_Big with the HUD, three
// boxes dropped from the camera as it flies along (each lands and places a checkpoint), the list
// saved, the last one undone, the list loaded back, a picture of the editor, and Escape back to
// the menus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/PlayedGame.h"

using namespace std::chrono_literals;
using testsupport::PlayedGame;
using testsupport::Share;
using testsupport::WindowPicture;
namespace fs = std::filesystem;

namespace {

TEST(CheckpointEditorProcess, BoxesDroppedFromTheCameraBecomeCheckpointsThatSaveAndLoad)
{
    PlayedGame play;
    ASSERT_TRUE(play.Started()) << play.Stderr();
    play.Shot("cp_editor_menu.png", testsupport::ShowsMainMenu, 60s);
    play.ClickAt(320, 333);  // CHECKPOINTS
    ASSERT_TRUE(play.WaitForLog("LevelManager::Loading level \"Test_Big\"", 20s)) << play.Log();
    std::this_thread::sleep_for(1500ms);

    for (int n = 1; n <= 3; ++n) {
        play.Key("p");
        const std::string added = "Added a cp, there are now " + std::to_string(n) + " cps\n";
        ASSERT_TRUE(play.WaitForLog(added, 30s)) << "drop " << n << "\n" << play.Log();
        // Fly aside, at the same height, before the next drop.
        play.Xdo("keydown Right");
        std::this_thread::sleep_for(300ms);
        play.Xdo("keyup Right");
    }
    // Back and up, so the gates lie ahead of the camera.
    play.Xdo("keydown Down");
    std::this_thread::sleep_for(800ms);
    play.Xdo("keyup Down");
    play.Shot("cp_editor.png", [](const WindowPicture& p) { return p.Ok(); });

    play.Key("m");  // save
    const fs::path list = play.Dir().Path() / "data" / "levels" / "CheckPoints.txt";
    for (int i = 0; i < 50 && !fs::exists(list); ++i) std::this_thread::sleep_for(100ms);
    const std::string saved = play.Dir().ReadFile("data/levels/CheckPoints.txt");
    ASSERT_EQ(saved.substr(0, 2), "3\n") << saved;
    std::istringstream lines(saved);
    std::string line;
    int positions = 0;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (!line.empty()) ++positions;
    EXPECT_EQ(positions, 3) << saved;

    play.Key("u");  // undo the last
    play.Key("l");  // load the saved three back
    ASSERT_TRUE(play.WaitForLog("Added a cp, there are now 3 cps\nAdded a cp, there are now 1 cps\n", 1ms) ||
                play.WaitForLog("cps\nAdded a cp, there are now 1 cps\nAdded a cp, there are now 2 cps\nAdded a cp, there are now 3 cps\n", 20s))
        << play.Log();

    play.Key("Escape");
    play.Shot("cp_editor_left.png", [](const WindowPicture& p) {
        return Share(p, {176, 26, 464, 116}, [](uint32_t c) { return ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 100 && (c & 255) < 100; }) > 0.15;
    });
    EXPECT_EQ(play.Log().find("***LoadLevel failed***"), std::string::npos);
}

}  // namespace
