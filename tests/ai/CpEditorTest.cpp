// The checkpoint editor's list and drop cursor: the file's text (empty, six decimals, '.' in any
// locale), a load that keeps what it read before a bad value, undo, and a box dropped through a
// car onto the level placing one checkpoint where it landed.
#include "ai/editor/CpEditor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

#include "ai/NavMeshTestSupport.h"
#include "app/EventManager.h"
#include "session/game/RaceLevel.h"
#include "world/BoxGeom.h"
#include "world/CollisionCategory.h"
#include "world/GeomData.h"
#include "world/PhysicsTestSupport.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"

namespace {

using physics_test::MakeFloor;
using physics_test::RecordingObject;

// A file that can't be opened gives an empty string, the same as an empty file. Binary mode keeps
// the line ends as stored, so the comparisons see the exact bytes.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A decimal comma, as a German user's settings give it.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

class CpEditorTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the editor goes before the world, the event
    // manager and the directory.
    navtest::WorkDir dir;
    EventManager events;
    PhysicsWorld world;
    CpEditor editor;
};

TEST_F(CpEditorTest, TheListSavesAsACountAndSixDecimalsAndLoadsBackWithinHalfAMillionth)
{
    // An empty list still writes its count line.
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(ReadText(CpEditor::kFile), "0\n");

    // The new locale owns the facet, so nothing deletes it here. It has no name, so making it
    // global leaves the C library's locale alone; that is why setlocale follows, and why both are
    // put back afterwards.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where the machine has it
    editor.AddCheckpoint({12.3456789f, -0.5f, 1000.25f});
    // The last value is below half a millionth, so it is written as 0.000000.
    editor.AddCheckpoint({-7.0f, 3.1415927f, 0.0000004f});
    ASSERT_TRUE(editor.Save());
    std::locale::global(old);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ReadText(CpEditor::kFile), "2\n12.345679 -0.500000 1000.250000\n-7.000000 3.141593 0.000000\n");

    CpEditor other;
    ASSERT_TRUE(other.Load());
    ASSERT_EQ(other.GetCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Vector3 a = editor.GetCheckpoint(i)->GetCentre();
        const Vector3 b = other.GetCheckpoint(i)->GetCentre();
        // The tolerance is half of the sixth decimal up to a magnitude of 1 and grows in
        // proportion beyond it, since floats get coarser: for 1000.25 it is about 0.0005.
        EXPECT_NEAR(a.x, b.x, 5e-7f * std::max(1.0f, std::abs(a.x)));
        EXPECT_NEAR(a.y, b.y, 5e-7f * std::max(1.0f, std::abs(a.y)));
        EXPECT_NEAR(a.z, b.z, 5e-7f * std::max(1.0f, std::abs(a.z)));
        EXPECT_EQ(other.GetCheckpoint(i)->GetIndex(), int(i));
    }
}

TEST_F(CpEditorTest, ALoadKeepsWhatItReadBeforeABadValueAndAMissingFileChangesNothing)
{
    editor.AddCheckpoint({1, 2, 3});
    const std::string log = navtest::CaptureLog([&] { EXPECT_FALSE(editor.Load("data/levels/none.txt")); });
    EXPECT_NE(log.find("<CpEditor::Load>Failed to open file\n"), std::string::npos);
    EXPECT_EQ(editor.GetCount(), 1u);

    struct Case {
        const char* text;
        std::size_t kept;
    };
    // Each load replaces the list and returns true even when it stops early. In the first case the
    // x spoils the second point, so one is kept and the good third line is not reached. 1e39 is
    // too large for a float, and the last count exceeds 64 bits.
    for (const Case& c : {Case{"3\n1 2 3\n4 5 x\n7 8 9\n", 1}, Case{"2\r\n1 2 3\r\n4 5 6\r\n", 2}, Case{"5\n1 2 3\n", 1},
                          Case{"", 0}, Case{"-4\n1 2 3\n", 0}, Case{"1\nnan 0 0\n", 0}, Case{"1\n1e39 0 0\n", 0},
                          Case{"99999999999999999999\n1 2 3\n", 0}}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load opens it.
        std::ofstream("data/levels/list.txt", std::ios::binary) << c.text;
        EXPECT_TRUE(editor.Load("data/levels/list.txt")) << c.text;
        EXPECT_EQ(editor.GetCount(), c.kept) << c.text;
    }
    const std::string first = navtest::CaptureLog([&] {
        std::ofstream("data/levels/list.txt", std::ios::binary) << "1\n0 0 0\n";
        editor.Load("data/levels/list.txt");
    });
    EXPECT_NE(first.find("Added a cp, there are now 1 cps\n"), std::string::npos);
    editor.RemoveLast();
    editor.RemoveLast();  // nothing left to undo
    EXPECT_EQ(editor.GetCount(), 0u);
}

TEST_F(CpEditorTest, TheCursorFallsThroughACarAndPlacesOneCheckpointWhereItLands)
{
    auto floor = MakeFloor(world.GetSpace(), 100.0f, 0.0f);
    world.SetGravity(0.0f, -63.7f, 0.0f);
    // A car's chassis standing under the drop point.
    RecordingObject car(NetObject::TypeVehicle);
    BoxGeom chassis;
    ASSERT_TRUE(chassis.Create(world.GetSpace(), 6.0f, 3.0f, 10.0f));
    chassis.SetData(GeomSolid, &car);
    chassis.SetCollisionBits(CatChassis, MaskChassis);
    // Three high and centred at 5, the box spans 3.5 to 6.5, so a cursor stopped by it would fail
    // the 1.5 tolerance below.
    chassis.SetPosition({0.0f, 5.0f, 0.0f});

    ASSERT_TRUE(editor.CreateCursor());
    EXPECT_FALSE(editor.GetCursor().IsFalling());
    editor.DropCursor({0.0f, 40.0f, 0.0f});
    for (int frame = 0; frame < 300 && editor.GetCount() == 0; ++frame) {
        // The step queues the landing and the dispatch turns it into a checkpoint, hence this
        // order. The frame limit ends the loop if nothing lands.
        world.StepFrame(16.0);
        events.Dispatch();
    }
    ASSERT_EQ(editor.GetCount(), 1u);
    EXPECT_NEAR(editor.GetCheckpoint(0)->GetCentre().y, 0.0f, 1.5f) << "on the level, not on the car";
    EXPECT_TRUE(car.contacts.empty());
    EXPECT_FALSE(editor.GetCursor().IsFalling());
    for (int frame = 0; frame < 30; ++frame) {
        world.StepFrame(16.0);
        events.Dispatch();
    }
    EXPECT_EQ(editor.GetCount(), 1u) << "a resting cursor places nothing more";

    // A landing still waiting for its dispatch when the editor goes places nothing.
    auto gone = std::make_unique<CpEditor>();
    ASSERT_TRUE(gone->CreateCursor());
    gone->DropCursor({20.0f, 3.0f, 0.0f});
    // Without a dispatch here, the landing stays queued and can outlive its editor.
    for (int frame = 0; frame < 120 && gone->GetCursor().IsFalling(); ++frame) world.StepFrame(16.0);
    EXPECT_EQ(events.QueuedCount(), 1u);
    gone.reset();
    events.Dispatch();
    EXPECT_EQ(editor.GetCount(), 1u);
}

}  // namespace
