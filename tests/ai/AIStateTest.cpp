// The navigation-mesh editor's editing without a window: an exported mesh picked by the mouse
// (a click selects one cell, Ctrl adds without doubling), a link made only from two cells or
// more, and cells flagged for dropping that the next export leaves out.
#include "ai/editor/AIState.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/NavMeshTestSupport.h"
#include "app/EventManager.h"
#include "input/InputManager.h"
#include "platform/input/ScriptedInput.h"
#include "world/PhysicsWorld.h"

namespace {

class AIStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("data/config");
        ASSERT_TRUE(input->Init());
        // Two rows of four triangles on the ground.
        navtest::Level level;
        for (int x = 0; x < 2; ++x) {
            const auto at = [](int cx, int cz) { return Vector3{cx * 10.0f, 0, cz * 10.0f}; };
            level.Triangle(at(x, 0), at(x, 1), at(x + 1, 1));
            level.Triangle(at(x, 0), at(x + 1, 1), at(x + 1, 0));
        }
        BuilderParameters p;
        p.snapDistance = 0.5f;
        p.areaDiscard = p.perimeterDiscard = false;
        state.GetBuilder().Construct(level.vertices, level.groups, p);
        state.SetExportOptions(false, false, false, 0.0f, 85.0f);
        state.Export();
        ASSERT_EQ(state.GetNavMesh().cells.size(), 4u);
    }
    // A hit of the pick ray on a triangle of the mesh, with the buttons and keys as they are now.
    void PickAt(std::int32_t triangle)
    {
        input->Poll();
        input->ReadBuffered();
        state.OnPickRayHit(triangle);
    }

    navtest::WorkDir dir;
    EventManager events;
    PhysicsWorld world;
    platform::input::ScriptedInput script;
    std::unique_ptr<InputManager> input = std::make_unique<InputManager>();
    AIState state;
};

TEST_F(AIStateTest, AClickSelectsACellAndCtrlAddsWithoutDoubling)
{
    using V = std::vector<int>;
    PickAt(2);  // aimed at, not clicked
    EXPECT_EQ(state.GetPickedCell(), 2);
    EXPECT_TRUE(state.GetSelection().empty());
    script.ButtonDown(0);
    PickAt(2);
    EXPECT_EQ(state.GetSelection(), (V{2}));
    script.KeyDown(29);  // left Ctrl
    PickAt(0);
    PickAt(0);
    EXPECT_EQ(state.GetSelection(), (V{0, 2}));
    script.KeyUp(29);
    PickAt(3);
    EXPECT_EQ(state.GetSelection(), (V{3}));
    PickAt(-1);  // a miss picks nothing
    EXPECT_EQ(state.GetSelection(), (V{3}));
}

TEST_F(AIStateTest, LinksNeedTwoCellsAndFlaggedCellsLeaveTheNextExport)
{
    script.ButtonDown(0);
    PickAt(1);
    state.LinkSelected();  // one cell: nothing
    for (const BuilderCell& cell : state.GetBuilder().Cells()) EXPECT_TRUE(cell.manualLinks.empty());
    script.KeyDown(29);
    PickAt(3);
    state.LinkSelected();
    int links = 0;
    for (const BuilderCell& cell : state.GetBuilder().Cells()) links += int(cell.manualLinks.size());
    EXPECT_EQ(links, 2) << "the first selected cell and the other, each to the other";

    state.SetForcedDiscard(true);
    EXPECT_EQ(state.GetForcedList(), (std::vector<int>{1, 3}));
    state.SetExportOptions(true, false, false, 0.0f, 85.0f);
    state.Export();
    EXPECT_EQ(state.GetNavMesh().cells.size(), 2u);
    EXPECT_TRUE(state.GetSelection().empty());
    EXPECT_FALSE(state.GetNavMesh().HasRouteTable()) << "an export without routes keeps none";
}

}  // namespace
