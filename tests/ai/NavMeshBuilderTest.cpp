#include "AllocationProbe.h"
#include "NavMeshTestSupport.h"

#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "world/BinaryLevelFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace navtest;

namespace {

// Snapping and the passes that clean, without the size filters.
BuilderParameters Params(float snap)
{
    BuilderParameters p;
    p.snapDistance = snap;
    p.areaDiscard = false;
    p.perimeterDiscard = false;
    return p;
}

// A side x side field of unit squares on the ground, each cut in two triangles, scaled.
Level Field(int side, float scale = 1.0f)
{
    Level level;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            const auto at = [&](int cx, int cz) { return Vector3{cx * scale, 0, cz * scale}; };
            level.Triangle(at(x, z), at(x, z + 1), at(x + 1, z + 1));
            level.Triangle(at(x, z), at(x + 1, z + 1), at(x + 1, z));
        }
    }
    return level;
}

NavMesh Exported(NavMeshBuilder& builder, bool tilt = false)
{
    NavMesh mesh;
    EXPECT_TRUE(builder.Export(mesh, nullptr, true, tilt, 0, 85));
    return mesh;
}

// Every cell's neighbours without repeats, never itself, and each seen from the other side.
void ExpectSymmetric(const NavMesh& mesh)
{
    for (std::size_t i = 0; i < mesh.cells.size(); ++i) {
        const auto& around = mesh.cells[i].neighbours;
        EXPECT_EQ(std::set<std::uint16_t>(around.begin(), around.end()).size(), around.size()) << "cell " << i;
        for (std::uint16_t n : around) {
            ASSERT_LT(n, mesh.cells.size());
            EXPECT_NE(n, i);
            const auto& back = mesh.cells[n].neighbours;
            EXPECT_EQ(std::count(back.begin(), back.end(), static_cast<std::uint16_t>(i)), 1) << i << " - " << n;
        }
    }
}

// The byte count at the front made to match what follows it.
Bytes Recount(Bytes bytes)
{
    const std::uint32_t n = static_cast<std::uint32_t>(bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(n >> (8 * i));
    return bytes;
}

using Key = std::tuple<float, float, float>;
Key KeyOf(const Vector3& v) { return {v.x, v.y, v.z}; }

// The mesh as cells named by their centres, each with its neighbours' centres: what stays the
// same when the cell order does not.
std::map<Key, std::set<Key>> Topology(const NavMesh& mesh)
{
    std::map<Key, std::set<Key>> out;
    for (const NavCell& cell : mesh.cells) {
        auto& around = out[KeyOf(cell.centre)];
        for (std::uint16_t n : cell.neighbours) around.insert(KeyOf(mesh.cells[n].centre));
    }
    return out;
}

std::size_t SharedCorners(const NavMesh& mesh)
{
    return static_cast<std::size_t>(std::count_if(mesh.vertices.begin(), mesh.vertices.end(),
                                                  [](const NavVertex& v) { return v.cells.size() > 1; }));
}

}  // namespace

// Two triangles meeting along an edge whose second copy is off by less than the snap distance:
// in either order, on either side of a bucket's edge, and with a snap small enough that float
// keys would not meet, they share the edge and become neighbours.
TEST(NavMeshBuilderSnap, CornersWithinTheSnapDistanceAreSharedInEitherOrder)
{
    struct Case {
        const char* name;
        float snap;
        Vector3 base;   // the shared edge runs from base to base + (0, 0, 1)...
        Vector3 shift;  // ...and its second copy is shifted by this
    };
    const Case cases[] = {
        {"inside a bucket", 1.0f, {20.0f, 0, 0}, {0.3f, 0, 0}},
        // |base| sits just under a bucket's upper edge; the shifted copy lies in the bucket above.
        {"across a bucket edge", 1.0f, {10.45f, 0, 0}, {0.1f, 0, 0}},
        {"snap of 0.1", 0.1f, {123.449f, 0, 0}, {0.02f, 0, 0.0f}},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : ""));
            const Vector3 a = c.base, b = c.base + Vector3{0, 0, 1};
            Level level;
            const auto left = [&] { level.Triangle(a, b, a - Vector3{3, 0, 0}); };
            const auto right = [&] { level.Triangle(b + c.shift, a + c.shift, a + Vector3{3, 0, 0}); };
            if (reversed) {
                right();
                left();
            } else {
                left();
                right();
            }
            NavMeshBuilder builder;
            builder.Construct(level.vertices, level.groups, Params(c.snap));
            const NavMesh mesh = Exported(builder);
            ASSERT_EQ(mesh.cells.size(), 2u);
            EXPECT_EQ(mesh.vertices.size(), 4u);
            EXPECT_EQ(mesh.cells[0].neighbours, std::vector<std::uint16_t>{1});
            EXPECT_EQ(mesh.cells[1].neighbours, std::vector<std::uint16_t>{0});
        }
    }
}

TEST(NavMeshBuilderSnap, CornersFartherThanTheSnapOrWithSnappingOffStayApart)
{
    for (float snap : {0.0f, -1.0f, 0.1f}) {
        SCOPED_TRACE(snap);
        Level level;
        level.Triangle({0, 0, 0}, {0, 0, 1}, {-1, 0, 0});
        // Exactly the same corners with snapping off; 0.1 apart (not below it) with a snap of 0.1.
        const Vector3 shift = snap > 0 ? Vector3{0.1f, 0, 0} : Vector3{};
        level.Triangle(Vector3{0, 0, 1} + shift, shift, {1, 0, 0});
        NavMeshBuilder builder;
        builder.Construct(level.vertices, level.groups, Params(snap));
        const NavMesh mesh = Exported(builder);
        ASSERT_EQ(mesh.cells.size(), 2u);
        EXPECT_EQ(mesh.vertices.size(), 6u);
        EXPECT_TRUE(mesh.cells[0].neighbours.empty());
        EXPECT_TRUE(mesh.cells[1].neighbours.empty());
    }
}

// The closest corner wins, not the first one found.
TEST(NavMeshBuilderSnap, TheClosestCornerIsChosen)
{
    NavMeshBuilder builder;
    builder.SetParameters(Params(1.0f));
    BuilderVertex* far = builder.FindOrAddVertex({10.2f, 0, 0});
    BuilderVertex* near = builder.FindOrAddVertex({11.3f, 0, 0});
    ASSERT_NE(far, near);
    EXPECT_EQ(builder.FindOrAddVertex({11.0f, 0, 0}), near);
    EXPECT_EQ(builder.FindOrAddVertex({10.6f, 0, 0}), far);
}

// Area and perimeter keep a cell at exactly the minimum and drop one below it; the tilt pass
// flags walls (and, with tilt discard, the export leaves them out), and a normal whose y has
// rounded past 1 counts as flat.
TEST(NavMeshBuilderFilters, AreaAndPerimeterMinimaKeepTheCellAtTheMinimum)
{
    struct Case {
        const char* name;
        float minArea, minPerimeter;
        bool area, perimeter;
        std::size_t kept;
    };
    // Right triangles of legs 4 (area 8, perimeter 8 + sqrt 32, summed as the builder sums it) and 2 (area 2).
    const float bigPerimeter = 8.0f + std::sqrt(32.0f);
    const Case cases[] = {
        {"area at the big one", 8.0f, 0, true, false, 1},
        {"area at the small one", 2.0f, 0, true, false, 2},
        {"area above both", 8.5f, 0, true, false, 0},
        {"area off", 8.5f, 0, false, false, 2},
        {"perimeter at the big one", 0, bigPerimeter, false, true, 1},
        {"perimeter above both", 0, bigPerimeter + 0.5f, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level;
        level.Triangle({0, 0, 0}, {0, 0, 4}, {4, 0, 0});
        level.Triangle({10, 0, 0}, {10, 0, 2}, {12, 0, 0});
        BuilderParameters p = Params(0.5f);
        p.minArea = c.minArea;
        p.minPerimeter = c.minPerimeter;
        p.areaDiscard = c.area;
        p.perimeterDiscard = c.perimeter;
        NavMeshBuilder builder;
        std::string log = CaptureLog([&] { builder.Construct(level.vertices, level.groups, p); });
        EXPECT_EQ(builder.Cells().size(), c.kept);
        EXPECT_EQ(builder.Vertices().size(), 3 * c.kept) << "unused corners are cleaned";
        if (c.kept < 2) {
            EXPECT_NE(log.find("} Removed "), std::string::npos) << log;
        }
    }
}

TEST(NavMeshBuilderFilters, TiltFlagsWallsAndTheExportDropsThem)
{
    Level level;
    level.Triangle({0, 0, 0}, {0, 0, 4}, {4, 0, 0});  // floor, normal up
    level.Triangle({0, 0, 0}, {0, 4, 0}, {0, 0, 4});  // wall
    NavMeshBuilder builder;
    builder.Construct(level.vertices, level.groups, Params(0.5f));
    ASSERT_EQ(builder.Cells().size(), 2u);

    NavMesh mesh;
    std::string log = CaptureLog([&] { EXPECT_TRUE(builder.Export(mesh, nullptr, false, true, 0, 85)); });
    ASSERT_EQ(mesh.cells.size(), 1u);
    EXPECT_NEAR(mesh.cells[0].normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(mesh.vertices.size(), 3u);
    EXPECT_TRUE(mesh.cells[0].neighbours.empty());
    EXPECT_NE(log.find("Removed 1 cells tilted outside [0, 85] degrees."), std::string::npos) << log;

    // Without tilt discard the wall is exported, flag or no flag.
    EXPECT_TRUE(builder.Export(mesh, nullptr, false, false, 0, 85));
    EXPECT_EQ(mesh.cells.size(), 2u);
    EXPECT_EQ(mesh.vertices.size(), 4u);

    // A wall within a range of 0 to 95 is kept.
    EXPECT_TRUE(builder.Export(mesh, nullptr, false, true, 0, 95));
    EXPECT_EQ(mesh.cells.size(), 2u);
}

TEST(NavMeshBuilderFilters, ANormalPastOneIsFlatAndOneThatIsNoNumberIsFlagged)
{
    NavMeshBuilder builder;
    BuilderCell* rounded = builder.AddCell(0);
    rounded->normal = {0, std::nextafter(1.0f, 2.0f), 0};
    BuilderCell* broken = builder.AddCell(1);
    broken->normal = {0, std::nanf(""), 0};
    builder.CellTiltDiscard(0, 85);
    EXPECT_FALSE(rounded->tiltFlag);
    EXPECT_TRUE(broken->tiltFlag);
}

// Cells of fewer than three corners (two corners snapped together with the clean pass off) are
// not exported; their neighbours stay consistent.
TEST(NavMeshBuilderFilters, CellsOfFewerThanThreeCornersAreNotExported)
{
    Level level;
    level.Triangle({0, 0, 0}, {0, 0, 4}, {4, 0, 0});
    level.Triangle({0, 0, 0}, {0, 0, 0.1f}, {-4, 0, 0});  // two corners within the snap
    BuilderParameters p = Params(0.5f);
    p.cleanMesh = false;
    NavMeshBuilder builder;
    builder.Construct(level.vertices, level.groups, p);
    ASSERT_EQ(builder.Cells().size(), 2u);
    NavMesh mesh;
    std::string log = CaptureLog([&] { EXPECT_TRUE(builder.Export(mesh, nullptr, false, false, 0, 85)); });
    ASSERT_EQ(mesh.cells.size(), 1u);
    EXPECT_EQ(mesh.cells[0].vertices.size(), 3u);
    EXPECT_TRUE(mesh.cells[0].neighbours.empty());
    EXPECT_EQ(mesh.vertices.size(), 3u);
    for (const NavVertex& v : mesh.vertices) EXPECT_EQ(v.cells, std::vector<std::uint16_t>{0});
    EXPECT_NE(log.find("fewer than 3"), std::string::npos) << log;
}

// Links: every edge neighbour on both sides once, however often Link and Export run; a hand
// link is a neighbour and a link of both cells; removing a cell takes its links on both sides.
TEST(NavMeshBuilderLinks, NeighboursAreSymmetricWithoutRepeatsAfterRepeatedLinkAndExport)
{
    const Level level = Field(3);
    NavMeshBuilder builder;
    builder.Construct(level.vertices, level.groups, Params(0.25f));
    ASSERT_EQ(builder.Cells().size(), 18u);
    ASSERT_EQ(builder.Vertices().size(), 16u);

    std::vector<BuilderCell*> table;
    NavMesh first;
    ASSERT_TRUE(builder.Export(first, &table, false, false, 0, 85));
    ASSERT_EQ(table.size(), 18u);
    ExpectSymmetric(first);
    std::size_t edges = 0;
    for (const NavCell& cell : first.cells) edges += cell.neighbours.size();
    // A 3 x 3 field of cut squares has 9 diagonals and 2 x 3 x 2 inner edges.
    EXPECT_EQ(edges, 2u * (9 + 12));

    // A hand link between two cells far apart, made twice and from both ends.
    table[0]->AddLink(table[17], BuilderCell::ManualList);
    table[17]->AddLink(table[0], BuilderCell::ManualList);
    table[0]->AddLink(table[0], BuilderCell::ManualList);
    builder.Link();
    builder.Link();
    NavMesh second;
    ASSERT_TRUE(builder.Export(second, &table, false, false, 0, 85));
    NavMesh third;
    ASSERT_TRUE(builder.Export(third, &table, false, false, 0, 85));
    ExpectSymmetric(second);
    EXPECT_EQ(second.FileBytes(), third.FileBytes());
    for (std::size_t i = 0; i < second.cells.size(); ++i) EXPECT_EQ(second.cells[i].links, third.cells[i].links);
    EXPECT_EQ(second.cells[0].links, std::vector<std::uint16_t>{17});
    EXPECT_EQ(second.cells[17].links, std::vector<std::uint16_t>{0});
    const auto& n0 = second.cells[0].neighbours;
    EXPECT_EQ(std::count(n0.begin(), n0.end(), 17), 1);
    EXPECT_EQ(n0.size(), first.cells[0].neighbours.size() + 1);

    // Gone cells leave no link behind on either side.
    BuilderCell* gone = table[17];
    builder.RemoveCell(gone);
    NavMesh fourth;
    ASSERT_TRUE(builder.Export(fourth, &table, false, false, 0, 85));
    EXPECT_EQ(fourth.cells.size(), 17u);
    ExpectSymmetric(fourth);
    EXPECT_TRUE(fourth.cells[0].links.empty());
    for (const BuilderCell& cell : builder.Cells()) {
        EXPECT_FALSE(std::count(cell.neighbours.begin(), cell.neighbours.end(), gone));
        EXPECT_FALSE(std::count(cell.manualLinks.begin(), cell.manualLinks.end(), gone));
    }
}

TEST(NavMeshBuilderLinks, ForcedDiscardDropsTheCellAndItsLinksFromTheExport)
{
    const Level level = Field(2);
    NavMeshBuilder builder;
    builder.Construct(level.vertices, level.groups, Params(0.25f));
    std::vector<BuilderCell*> table;
    NavMesh mesh;
    ASSERT_TRUE(builder.Export(mesh, &table, true, false, 0, 85));
    ASSERT_EQ(mesh.cells.size(), 8u);
    table[3]->forcedDiscard = true;
    ASSERT_TRUE(builder.Export(mesh, &table, false, false, 0, 85));
    EXPECT_EQ(mesh.cells.size(), 8u) << "only with force discard";
    ASSERT_TRUE(builder.Export(mesh, &table, true, false, 0, 85));
    EXPECT_EQ(mesh.cells.size(), 7u);
    EXPECT_EQ(table.size(), 7u);
    for (BuilderCell* cell : table) EXPECT_FALSE(cell->forcedDiscard);
    ExpectSymmetric(mesh);
    for (const NavVertex& v : mesh.vertices) {
        EXPECT_FALSE(v.cells.empty());
        for (std::uint16_t c : v.cells) EXPECT_LT(c, mesh.cells.size());
    }
}

// The builder file: save and load keep cells, shared corners, neighbours and flags (the order of
// the cells reverses), whatever snap distance the loading builder holds; a bad file changes
// nothing.
TEST(NavMeshBuilderFile, SaveAndLoadKeepTheTopology)
{
    WorkDir dir;
    // Corners 2 apart, so the fresh builder's snap of 10 would fold them all into one.
    const Level level = Field(3, 2.0f);
    NavMeshBuilder builder;
    builder.Construct(level.vertices, level.groups, Params(0.5f));
    std::vector<BuilderCell*> table;
    NavMesh before;
    ASSERT_TRUE(builder.Export(before, &table, true, true, 0, 85));
    table[4]->forcedDiscard = true;
    table[5]->tiltFlag = true;
    ASSERT_TRUE(builder.Save("navMeshBuilder.mesh"));

    NavMeshBuilder loaded;
    std::string log = CaptureLog([&] { EXPECT_TRUE(loaded.Load("navMeshBuilder.mesh")); });
    EXPECT_NE(log.find("18 cells to be read in\n"), std::string::npos) << log;
    ASSERT_EQ(loaded.Cells().size(), 18u);
    EXPECT_EQ(loaded.Vertices().size(), 16u);
    for (const BuilderCell& cell : loaded.Cells()) EXPECT_EQ(cell.id, 0xffff);

    NavMesh after;
    std::vector<BuilderCell*> loadedTable;
    ASSERT_TRUE(loaded.Export(after, &loadedTable, false, false, 0, 85));
    NavMesh all;
    ASSERT_TRUE(builder.Export(all, nullptr, false, false, 0, 85));
    EXPECT_EQ(Topology(after), Topology(all));
    EXPECT_EQ(SharedCorners(after), SharedCorners(all));
    // The order reverses: the last cell exported before is the first one now, flags and all.
    ASSERT_EQ(after.cells.size(), all.cells.size());
    for (std::size_t i = 0; i < all.cells.size(); ++i)
        EXPECT_EQ(KeyOf(after.cells[i].centre), KeyOf(all.cells[all.cells.size() - 1 - i].centre));
    EXPECT_TRUE(loadedTable[17 - 4]->forcedDiscard);
    EXPECT_TRUE(loadedTable[17 - 5]->tiltFlag);

    // The flags do their work in the loaded builder's export; saved again, the bytes of a second
    // round trip are those of the first.
    NavMesh kept;
    ASSERT_TRUE(loaded.Export(kept, nullptr, true, false, 0, 85));
    EXPECT_EQ(kept.cells.size(), 17u);
    const Bytes once = loaded.FileBytes();
    NavMeshBuilder twice;
    ASSERT_TRUE(twice.ReadFileBytes(once.data(), once.size()));
    NavMeshBuilder thrice;
    const Bytes again = twice.FileBytes();
    ASSERT_TRUE(thrice.ReadFileBytes(again.data(), again.size()));
    EXPECT_EQ(thrice.FileBytes(), once);
}

TEST(NavMeshBuilderFile, BadFilesAreRefusedAndTheBuilderKept)
{
    WorkDir dir;
    const Level level = Field(2);
    NavMeshBuilder builder;
    builder.Construct(level.vertices, level.groups, Params(0.25f));
    const Bytes good = builder.FileBytes();
    const Bytes held = builder.FileBytes();

    const auto refused = [&](const Bytes& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        WriteBytes("data/levels/navMeshBuilder.mesh", bytes);
        AllocationProbe probe;
        bool loaded = true;
        CaptureLog([&] { loaded = builder.Load("navMeshBuilder.mesh"); });
        EXPECT_FALSE(loaded);
        EXPECT_LT(probe.Largest(), 4096u + good.size() * 4);
        EXPECT_EQ(builder.FileBytes(), held);
    };
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        Bytes bytes(good.begin(), good.begin() + static_cast<long>(cut));
        refused(bytes, "cut at " + std::to_string(cut));
        if (cut >= 4) refused(Recount(bytes), "recounted cut at " + std::to_string(cut));
    }
    Bytes huge = good;
    huge[4] = 0x7f;  // a cell count far beyond the file
    refused(huge, "cell count");
    Bytes corners = good;
    corners[8] = 0x7f;  // the first cell's corner count
    refused(corners, "corner count");
    Bytes longer = good;
    longer[0] = static_cast<std::uint8_t>(longer[0] + 1);  // a byte count beyond the file
    refused(longer, "byte count");

    bool loaded = true;
    CaptureLog([&] { loaded = builder.Load("no such file"); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(builder.FileBytes(), held);
}

// More cells than 16-bit signed export indices can name are refused with a log line, leaving the
// mesh as it was; one fewer is exported.
TEST(NavMeshBuilderExport, MoreThan32767CellsAreRefused)
{
    const Level level = Field(128);  // 32768 cells on 129 x 129 corners
    NavMeshBuilder builder;
    CaptureLog([&] { builder.Construct(level.vertices, level.groups, Params(0.25f)); });
    ASSERT_EQ(builder.Cells().size(), 32768u);

    NavMesh mesh;
    mesh.cells.resize(1);
    mesh.routes = {0};
    std::string log;
    std::vector<BuilderCell*> table(1, nullptr);
    log = CaptureLog([&] { EXPECT_FALSE(builder.Export(mesh, &table, false, false, 0, 85)); });
    EXPECT_NE(log.find("32768 cells"), std::string::npos) << log;
    EXPECT_EQ(mesh.cells.size(), 1u);
    EXPECT_EQ(table.size(), 1u);

    builder.Cells().front().forcedDiscard = true;
    EXPECT_TRUE(builder.Export(mesh, &table, true, false, 0, 85));
    EXPECT_EQ(mesh.cells.size(), 32767u);
    EXPECT_EQ(table.size(), 32767u);
    EXPECT_EQ(mesh.cells.back().vertices.size(), 3u);
    EXPECT_EQ(mesh.routes, std::vector<std::uint16_t>{0}) << "the route table is the editor's to rebuild";

    // Corners count too: 11000 unshared triangles have 33000 of them.
    NavMeshBuilder loose;
    const Level apart = Field(75);
    CaptureLog([&] { loose.Construct(apart.vertices, apart.groups, Params(0.0f)); });
    ASSERT_GT(loose.Vertices().size(), NavMeshBuilder::MaxExportCount);
    log = CaptureLog([&] { EXPECT_FALSE(loose.Export(mesh, nullptr, false, false, 0, 85)); });
    EXPECT_NE(log.find("nothing exported"), std::string::npos) << log;
    EXPECT_EQ(mesh.cells.size(), 32767u);
}

TEST(NavMeshBuilderParameters, TheEditorsDefaults)
{
    const BuilderParameters block;
    EXPECT_EQ(std::tie(block.snapDistance, block.minArea, block.minPerimeter, block.unusedNumber),
              std::make_tuple(10.0f, 10.0f, 50.0f, 5.0f));
    const BuilderParameters panel = BuilderParameters::EditorDefaults();
    EXPECT_EQ(std::tie(panel.snapDistance, panel.minArea, panel.minPerimeter), std::make_tuple(1.0f, 20.0f, 20.0f));
    for (const BuilderParameters* p : {&block, &panel})
        EXPECT_TRUE(p->areaDiscard && p->perimeterDiscard && p->unusedFlag && p->cleanVertices && p->cleanMesh);
}

// The generated level with the editor's untouched parameters: every cell's neighbours on both
// sides, and the export refused only when the level holds more cells than the mesh can index.
TEST(NavMeshBuilderLevel, TheGeneratedLevelBuildsWithTheEditorsDefaults)
{
    BinaryLevelFile level;
    ASSERT_TRUE(level.Load(std::string(QOR_RUN_DIR) + "/data/levels/Test_Big.qor"));
    NavMeshBuilder builder;
    CaptureLog([&] { builder.Construct(level, BuilderParameters::EditorDefaults()); });
    ASSERT_FALSE(builder.Cells().empty());
    for (const BuilderCell& cell : builder.Cells()) {
        EXPECT_GE(cell.area, 20.0f);
        EXPECT_GE(cell.perimeter, 20.0f);
        for (const BuilderCell* other : cell.neighbours)
            ASSERT_EQ(std::count(other->neighbours.begin(), other->neighbours.end(), &cell), 1);
    }
    NavMesh mesh;
    bool exported = false;
    std::string log = CaptureLog([&] { exported = builder.Export(mesh, nullptr, false, true, 0, 85); });
    std::printf("Test_Big: %zu cells, %zu vertices after construction; %s\n", builder.Cells().size(),
                builder.Vertices().size(), exported ? "exported" : "too many to export");
    if (exported) {
        ExpectSymmetric(mesh);
    } else {
        EXPECT_NE(log.find("nothing exported"), std::string::npos) << log;
        EXPECT_TRUE(mesh.cells.empty());
    }
}

TEST(NavMeshBuilderLevel, ATriangleWithACornerPastTheVerticesIsPassedOver)
{
    Level level;
    level.Triangle({0, 0, 0}, {0, 0, 4}, {4, 0, 0});
    FileTriangle bad;
    bad.index = {0, 1, 3};
    level.groups[0].triangles.push_back(bad);
    NavMeshBuilder builder;
    std::string log = CaptureLog([&] { builder.Construct(level.vertices, level.groups, Params(0.5f)); });
    EXPECT_EQ(builder.Cells().size(), 1u);
    EXPECT_NE(log.find("Passed over 1 triangles"), std::string::npos) << log;
}
