// The navigation-mesh editor as a player uses it: from the main menu into the editor on Test_Big,
// the mouse freed from the camera with M, the panel's Construct(), Export() and Save() clicked
// through XTEST, the meshes saved in the run folder and read back, a picture of the editor with
// its panel, and Escape back to the menus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "support/PlayedGame.h"

using namespace std::chrono_literals;
using testsupport::PlayedGame;
using testsupport::Share;
using testsupport::WindowPicture;
namespace fs = std::filesystem;

namespace {

// Where a panel control lies on the 640 by 480 window: the panel sits at the bottom, eight
// pixels narrower than the window, its layout units at (640 - 8) / 487 across.
struct PanelSpot {
    static constexpr float kScaleX = (640.0f - 8.0f) / 487.0f;
    static constexpr float kScaleY = kScaleX * (1.625f / 1.5f);
    static constexpr float kTitle = 12.5f;
    static int Height() { return int(137 * kScaleY + kTitle + 4.0f + 0.5f); }
    static int X(int unitsX, int dx) { return 4 + int(float(unitsX) * kScaleX) + dx; }
    static int Y(int unitsY, int dy) { return 480 - Height() + int(kTitle + float(unitsY) * kScaleY) + dy; }
};

bool Dark(uint32_t c)
{
    return ((c >> 16) & 255) < 60 && ((c >> 8) & 255) < 60 && (c & 255) < 70;
}

bool MeshBlue(uint32_t c)
{
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return b > 120 && b > r + 50 && g > r;
}

TEST(EditorProcess, TheNavigationMeshEditorBuildsExportsAndSavesThroughItsPanel)
{
    PlayedGame play;
    ASSERT_TRUE(play.Started()) << play.Stderr();
    play.Shot("editor_menu.png", testsupport::ShowsMainMenu, 60s);
    play.ClickAt(320, 371);  // AI EDITOR
    // The panel lies dark along the bottom once the editor runs.
    play.Shot("ai_editor_start.png", [](const WindowPicture& p) { return Share(p, {20, 330, 600, 470}, Dark) > 0.3; }, 20s);

    play.Key("m");  // the mouse leaves the camera for the panel
    // Test_Big with the panel's defaults has more cells than a mesh can index: the smallest
    // triangles go, as a person in the editor would do it, by typing a larger Min Area.
    play.ClickAt(PanelSpot::X(353, 14), PanelSpot::Y(41, 1));
    play.Xdo("type --delay 120 60");
    play.Key("Return");
    play.ClickAt(PanelSpot::X(410, 30), PanelSpot::Y(55, 9));  // Construct()
    ASSERT_TRUE(play.WaitForLog("{NavMeshBuilder::Construct} Fin.", 30s)) << play.Log();
    EXPECT_NE(play.Log().find("with area < 60 sq units"), std::string::npos) << play.Log();
    play.ClickAt(PanelSpot::X(410, 30), PanelSpot::Y(110, 9));  // Export()
    const WindowPicture shown = play.Shot("ai_editor.png", [](const WindowPicture& p) {
        return Share(p, {0, 0, 640, 260}, MeshBlue) > 0.05;  // the mesh over the level
    }, 60s);
    play.ClickAt(PanelSpot::X(371, 16), PanelSpot::Y(110, 9));  // Save()

    const fs::path levels = play.Dir().Path() / "data" / "levels";
    for (int i = 0; i < 100 && !(fs::exists(levels / "navMeshBuilder.mesh") && fs::exists(levels / "navMesh.mesh.tmp") == false); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(levels / "navMeshBuilder.mesh")) << play.Log();
    NavMesh saved;
    ASSERT_TRUE(saved.LoadFile((levels / "navMesh.mesh").string()));
    EXPECT_GT(saved.cells.size(), 1000u) << play.Log();
    EXPECT_FALSE(saved.HasRouteTable()) << "no routes were asked for";
    NavMeshBuilder builder;
    EXPECT_TRUE(builder.LoadFile((levels / "navMeshBuilder.mesh").string()));
    EXPECT_EQ(builder.Cells().size(), saved.cells.size());

    play.Key("Escape");
    play.Shot("ai_editor_left.png", [](const WindowPicture& p) {
        return Share(p, {176, 26, 464, 116}, [](uint32_t c) { return ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 100 && (c & 255) < 100; }) > 0.15;
    });
    const std::string log = play.Log();
    EXPECT_EQ(log.find("***LoadLevel failed***"), std::string::npos) << log;
    (void)shown;
}

}  // namespace
