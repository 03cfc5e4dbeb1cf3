// The level file reader: every section of both versions, the culling tree, the files it must
// refuse (each with a logged reason and no crash), and the generated levels read back.
#include "world/BinaryLevelFile.h"

#include "app/Log.h"
#include "platform/Files.h"
#include "render/LittleEndianWriter.h"
#include "support/GfxTestWindow.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Byte fixtures

using Bytes = LittleEndianWriter;

// Overwrites four bytes in little-endian order, lowest byte first: 0x01020304 is stored as 04 03
// 02 01. The length of the data stays the same, and at() throws for an offset past the end.
void Patch32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

void Patch16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Stores the float's bit pattern unchanged, so infinity and NaN can be put into a file as well.
void PatchF32(std::vector<std::uint8_t>& b, std::size_t at, float v)
{
    Patch32(b, at, std::bit_cast<std::uint32_t>(v));
}

// Chooses the optional parts of a fixture. Tests fill it by position, as in {kLevelVersion10Bits,
// 0, false, false}, so the order of the fields matters. Fields that are left out keep their
// defaults, which describe a version 1.0 level with every optional section.
struct LevelOptions {
    std::uint32_t versionBits = kLevelVersion10Bits;
    std::uint8_t treeFlag = 1;
    bool withMaterials = true;
    bool withSun = true;
};

// Where the fields that the hostile cases change lie in a built fixture.
struct Offsets {
    // Offsets count bytes from the start of the file. A field that a fixture does not write keeps
    // 0: the strip offsets do in version 1.0, and materialName does without materials. A patch
    // through such an offset would land on the magic, so a case needs a fixture that really has
    // its field.
    std::size_t vertexCount = 0, groupCount = 0, triangleCount = 0, firstIndex = 0, materialCount = 0,
                materialName = 0, firstListCount = 0, secondListCount = 0, spawnCount = 0, spawnPosition = 0,
                thirdListCount = 0, objectCount = 0, objectName = 0, objectMass = 0, objectDirection = 0,
                tree = 0, rootRadius = 0, leafGroupCount = 0, lastLeafGroupCount = 0, leafFirstIndex = 0,
                stripEntryCount = 0,
                stripListCount = 0, stripIndexCount = 0, stripFirstIndex = 0, end = 0;
};

// A small level: a square of four vertices in two groups (the second empty), two materials, a sun,
// one record in each unused list, two spawn points, one object, and a root with four leaves that
// share out the square's two triangles. Unused bytes hold junk that must not matter.
struct LevelFixture {
    Bytes bytes;
    Offsets at;

    // The order of the writes is the layout of the file. Each offset comes from b.Size() just
    // before its field is written, or two bytes further on for a triangle's first index, so a new
    // field must not be put between the two. The header takes 4 + 4 + 1 bytes, which puts
    // vertexCount at 9.
    explicit LevelFixture(const LevelOptions& o = {})
    {
        Bytes& b = bytes;
        b.Name("QOR", 4);
        b.U32(o.versionBits);
        b.U8(o.treeFlag);

        at.vertexCount = b.Size();
        b.U32(4);
        const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        // A vertex takes 44 bytes: position and normal of 12 each, a colour of 4 and four floats.
        // Colour and u change with the index, so a reader that stepped by a wrong size would be
        // noticed: vertex 1 must give 0xFF808081 and 0.25.
        for (int i = 0; i < 4; ++i) {
            b.Vec(corners[i][0], 0.0f, corners[i][1]);
            b.Vec(0.0f, 1.0f, 0.0f);
            b.U32(0xFF808080u + static_cast<std::uint32_t>(i));
            b.F32(0.25f * static_cast<float>(i));
            b.F32(0.5f);
            b.F32(7.0f);
            b.F32(-7.0f);
        }

        at.groupCount = b.Size();
        b.U32(2);
        b.U16(0xBEEF);
        at.triangleCount = b.Size();
        b.U32(2);
        // The first index lies two bytes into a triangle, behind the junk that Triangle writes
        // ahead of it.
        at.firstIndex = b.Size() + 2;
        Triangle(0, 3, 2);
        Triangle(0, 2, 1);
        b.U16(0x1234);
        b.U32(0);  // an empty group is valid

        at.materialCount = b.Size();
        if (o.withMaterials) {
            b.U32(2);
            at.materialName = b.Size();
            Material("road.png");
            Material("grass.png");
        } else {
            b.U32(0);
        }

        at.firstListCount = b.Size();
        b.U32(1);
        b.Fill(52, 0xA1);
        // The flag byte is written in both cases, and the 52 bytes of the sun follow only when it
        // is 1. The ambient colour comes next either way.
        b.U8(o.withSun ? 1 : 0);
        if (o.withSun) {
            b.Fill(16, 0xEE);
            b.Vec(0.0f, -1.0f, 0.0f);
            b.F32(0.8f);
            b.Vec(1.0f, 0.9f, 0.7f);
            b.Fill(8, 0xEE);
        }
        b.Vec(0.2f, 0.3f, 0.4f);

        at.secondListCount = b.Size();
        b.U32(1);
        b.Fill(52, 0xA2);

        at.spawnCount = b.Size();
        b.U32(2);
        // Each record takes 44 bytes. The second integer is 0 and then 1, and the reading test
        // expects the first point to be an item crate and the second not to be. The position moves
        // by 5 along z, so the two cannot be mistaken for each other.
        for (int i = 0; i < 2; ++i) {
            b.I32(-1);
            b.I32(i);
            if (i == 0)
                at.spawnPosition = b.Size();
            b.Vec(10.0f, 0.0f, 5.0f * static_cast<float>(i));
            b.Vec(0.0f, 1.0f, 0.0f);
            b.Vec(1.0f, 0.0f, 0.0f);
        }

        at.thirdListCount = b.Size();
        b.U32(1);
        b.Fill(120, 0xA3);

        at.objectCount = b.Size();
        b.U32(1);
        at.objectName = b.Size();
        b.Name("barrel", 100);
        b.I32(1);
        at.objectMass = b.Size();
        b.F32(40.0f);
        b.U16(60);
        b.U16(0xFFFF);
        b.Vec(3.0f, 0.0f, 4.0f);
        b.Vec(0.0f, 1.0f, 0.0f);
        at.objectDirection = b.Size();
        b.Vec(0.0f, 0.0f, 1.0f);

        at.tree = b.Size();
        if (o.treeFlag != 0) {
            at.rootRadius = b.Size();
            // A node whose child flag is set is followed directly by its four children, so the
            // four leaves below must all be written and their order is the order of the children.
            Node(0.0f, 0.0f, 10.0f, true);
            const bool strips = o.versionBits == kLevelVersion11Bits;
            // Leaf 0 holds the first triangle, leaf 3 the second, leaves 1 and 2 none.
            Leaf(-5.0f, 5.0f, {{0, 3, 2}}, strips, true);
            Leaf(-5.0f, -5.0f, {}, strips, false);
            Leaf(5.0f, 5.0f, {}, strips, false);
            Leaf(5.0f, -5.0f, {{0, 2, 1}}, strips, false);
        }
        at.end = b.Size();
    }

    // Twelve bytes: two of junk, three 16-bit vertex indices and four more of junk. The level's
    // groups and the leaves use the same record.
    void Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c)
    {
        bytes.U16(0x5A5A);
        bytes.U16(a);
        bytes.U16(b);
        bytes.U16(c);
        bytes.U32(0xDEADBEEF);
    }

    // A material takes 148 bytes: a name field of 100, three integers and 36 bytes of filler.
    void Material(const std::string& name)
    {
        bytes.Name(name, 100);
        bytes.U32(1);
        bytes.U32(2);
        bytes.U32(3);
        bytes.Fill(36, 0x33);
    }

    // A node header; the 11 bytes after the child flag are junk.
    void Node(float x, float z, float radius, bool children)
    {
        // Radius, centre, two heights, the flag and the junk come to 4 + 12 + 8 + 1 + 11 = 36
        // bytes. A leaf's groups start right after them.
        bytes.F32(radius);
        bytes.Vec(x, 0.0f, z);
        bytes.F32(-1.0f);
        bytes.F32(2.0f);
        bytes.U8(children ? 1 : 0);
        bytes.Fill(11, 0x77);
    }

    // Writes a leaf with two groups, of which the second is empty, and for version 1.1 the strip
    // lists behind them. Only the leaf written with record set leaves its offsets for patching.
    // That is leaf 0, which holds a triangle, so its index fields exist.
    void Leaf(float x, float z, const std::vector<std::array<std::uint16_t, 3>>& tris, bool strips, bool record)
    {
        Node(x, z, 5.0f, false);
        if (record)
            at.leafGroupCount = bytes.Size();
        // Set for every leaf and overwritten by the next one, so in the end it belongs to leaf 3.
        at.lastLeafGroupCount = bytes.Size();
        bytes.U32(2);
        bytes.U16(0);
        bytes.U32(static_cast<std::uint32_t>(tris.size()));
        if (record)
            at.leafFirstIndex = bytes.Size() + 2;
        for (const auto& t : tris)
            Triangle(t[0], t[1], t[2]);
        bytes.U16(0);
        bytes.U32(0);
        if (!strips)
            return;
        if (record)
            at.stripEntryCount = bytes.Size();
        // One strip entry per group. In an entry the count of lists comes before the 16-bit value,
        // while a triangle group has its value first and the count second. An entry without lists
        // is therefore 6 bytes long.
        bytes.U32(2);
        // Group 0: one triangle list; group 1: no lists.
        if (record)
            at.stripListCount = bytes.Size();
        bytes.U32(tris.empty() ? 0 : 1);
        bytes.U16(0);
        if (!tris.empty()) {
            // A list is a 32-bit integer, the number of indices and the 16-bit indices themselves.
            // For one triangle that makes 4 + 4 + 6 = 14 bytes.
            bytes.I32(0);
            if (record)
                at.stripIndexCount = bytes.Size();
            bytes.U32(static_cast<std::uint32_t>(tris.size() * 3));
            if (record)
                at.stripFirstIndex = bytes.Size();
            for (const auto& t : tris) {
                for (std::uint16_t i : t)
                    bytes.U16(i);
            }
        }
        bytes.U32(0);
        bytes.U16(0);
    }
};

// A tree whose first child goes depth levels down; every other child is an empty leaf.
std::vector<std::uint8_t> DeepTree(int depth, bool finished = true)
{
    LevelFixture level(LevelOptions{kLevelVersion10Bits, 1, true, true});
    // Everything ahead of the tree is taken from a complete fixture whose tree flag is 1, and the
    // tree built below takes the place of the fixture's own.
    std::vector<std::uint8_t> bytes(level.bytes.data.begin(), level.bytes.data.begin() + level.at.tree);
    Bytes tree;
    auto header = [&](bool children) {
        tree.F32(10.0f);
        tree.Vec(0, 0, 0);
        tree.F32(-1.0f);
        tree.F32(1.0f);
        tree.U8(children ? 1 : 0);
        tree.Fill(11, 0);
    };
    // A group count of 0 is allowed, since a leaf may hold fewer groups than the level. This keeps
    // a leaf at 40 bytes.
    auto emptyLeaf = [&] {
        header(false);
        tree.U32(0);
    };
    // Nodes are stored parent first, then the first child with all that belongs to it, so headers
    // written in a row go one level further down each time.
    for (int d = 0; d < depth; ++d)
        header(true);
    // One leaf ends the chain, then each node on it, from the deepest up, gets its other three
    // children. A depth of 2 gives 1 + 3 + 3 = 7 leaves. An unfinished tree simply ends after the
    // headers.
    if (finished) {
        emptyLeaf();
        for (int d = 0; d < depth; ++d) {
            for (int k = 0; k < 3; ++k)
                emptyLeaf();
        }
    }
    bytes.insert(bytes.end(), tree.data.begin(), tree.data.end());
    return bytes;
}

// ---------------------------------------------------------------------------------------------

class BinaryLevelFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
    }
    void TearDown() override
    {
        // The log must let go of m_log before the fixture destroys it.
        qlog::SetLogStream(nullptr);
    }

    // Each call replaces the file of that name, so a shorter level leaves no tail of a longer one.
    // The stream closes when the function returns, which means the bytes are written out before
    // the caller opens the path.
    std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "level.qor")
    {
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Loads the bytes into a fresh reader; the log of the load is left in LastLog().
    bool Load(const std::vector<std::uint8_t>& bytes, BinaryLevelFile& file)
    {
        const std::string path = Write(bytes);
        // Cleared after writing and before loading, so messages from earlier loads in the same
        // test cannot satisfy a check on this one.
        m_log.str("");
        return file.Load(path);
    }

    std::string LastLog() const { return m_log.str(); }

    // Must stay ahead of m_dir, which is initialised from it: members are initialised in the order
    // of their declaration.
    testsupport::TempDir m_temp;
    fs::path m_dir = m_temp.Path();
    std::ostringstream m_log;
};

TEST_F(BinaryLevelFileTest, ReadsEverySectionAndKeepsTheUnusedBytes)
{
    LevelFixture fixture;
    BinaryLevelFile file;
    ASSERT_TRUE(Load(fixture.bytes.data, file)) << LastLog();
    // A good file loads without a word, so this also catches a reader that warns about the junk in
    // the unused bytes.
    EXPECT_EQ(LastLog(), "");

    EXPECT_FLOAT_EQ(file.Version(), 1.0f);
    EXPECT_TRUE(file.HasTree());
    EXPECT_FALSE(file.Header().HasStripLists());

    ASSERT_EQ(file.VertexCount(), 4u);
    const FileVertex& v1 = file.Vertices()[1];
    EXPECT_EQ(v1.position, (Vector3{10, 0, -10}));
    EXPECT_EQ(v1.normal, UnitY);
    EXPECT_EQ(v1.colour, 0xFF808081u);
    EXPECT_FLOAT_EQ(v1.u, 0.25f);
    EXPECT_FLOAT_EQ(v1.v, 0.5f);

    ASSERT_EQ(file.GroupCount(), 2u);
    EXPECT_EQ(file.Groups()[0].value, 0xBEEF);
    EXPECT_EQ(file.Groups()[1].value, 0x1234);
    ASSERT_EQ(file.Groups()[0].TriangleCount(), 2u);
    EXPECT_EQ(file.Groups()[1].TriangleCount(), 0u);
    EXPECT_EQ(file.Groups()[0].triangles[1].index, (std::array<std::uint16_t, 3>{0, 2, 1}));
    EXPECT_EQ(file.TriangleCount(), 2u);

    ASSERT_EQ(file.MaterialCount(), 2u);
    EXPECT_EQ(file.MaterialFor(0)->TextureName(), "road.png");
    EXPECT_EQ(file.MaterialFor(1)->TextureName(), "grass.png");
    EXPECT_EQ(file.MaterialFor(1)->values, (std::array<std::uint32_t, 3>{1, 2, 3}));
    // There are two materials, so index 2 is one past the last and gives null.
    EXPECT_EQ(file.MaterialFor(2), nullptr);

    ASSERT_EQ(file.FirstList().size(), 1u);
    // The last of the 52 bytes is checked here and the last of 120 for the third list, which shows
    // that the records are kept to their full length.
    EXPECT_EQ(file.FirstList()[0][51], 0xA1);
    ASSERT_TRUE(file.HasSun());
    EXPECT_EQ(file.Sun().direction, (Vector3{0, -1, 0}));
    EXPECT_FLOAT_EQ(file.Sun().intensity, 0.8f);
    EXPECT_EQ(file.Sun().colour, (LevelColour{1.0f, 0.9f, 0.7f}));
    EXPECT_EQ(file.Ambient(), (LevelColour{0.2f, 0.3f, 0.4f}));
    ASSERT_EQ(file.SecondList().size(), 1u);
    EXPECT_EQ(file.SecondList()[0][0], 0xA2);

    ASSERT_EQ(file.SpawnPointCount(), 2u);
    EXPECT_TRUE(file.SpawnPoints()[0].IsItemCrate());
    EXPECT_FALSE(file.SpawnPoints()[1].IsItemCrate());
    EXPECT_EQ(file.SpawnPoints()[0].position, (Vector3{10, 0, 0}));
    EXPECT_EQ(file.SpawnPoints()[1].position, (Vector3{10, 0, 5}));
    EXPECT_EQ(file.SpawnPoints()[1].up, UnitY);
    EXPECT_EQ(file.SpawnPoints()[1].direction, UnitX);

    ASSERT_EQ(file.ThirdList().size(), 1u);
    EXPECT_EQ(file.ThirdList()[0][119], 0xA3);

    ASSERT_EQ(file.LevelEntityCount(), 1u);
    const LevelEntityRecord& e = file.LevelEntities()[0];
    EXPECT_EQ(e.ModelName(), "barrel");
    EXPECT_EQ(e.kind, 1);
    EXPECT_FLOAT_EQ(e.mass, 40.0f);
    EXPECT_EQ(e.health, 60);
    EXPECT_EQ(e.position, (Vector3{3, 0, 4}));
    EXPECT_EQ(e.direction, UnitZ);

    // The child flag's first byte decides; the other eleven hold junk.
    const QuadTreeFileNode* root = file.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->HasChildren());
    EXPECT_FLOAT_EQ(root->radius, 10.0f);
    EXPECT_FLOAT_EQ(root->firstHeight, -1.0f);
    EXPECT_FLOAT_EQ(root->secondHeight, 2.0f);
    EXPECT_EQ(root->LeafCount(), 4u);
    // Depth counts the steps below a node: a root whose children are all leaves has depth 1.
    EXPECT_EQ(root->Depth(), 1);
    const QuadTreeFileNode& leaf0 = *root->children[0];
    EXPECT_FALSE(leaf0.HasChildren());
    EXPECT_EQ(leaf0.centre, (Vector3{-5, 0, 5}));
    ASSERT_EQ(leaf0.groups.size(), 2u);
    EXPECT_EQ(leaf0.Group(0)->TriangleCount(), 1u);
    // An empty group and an absent one differ: group 1 exists and has no triangles, while group 2
    // is past the end and gives null.
    EXPECT_EQ(leaf0.Group(1)->TriangleCount(), 0u);
    EXPECT_EQ(leaf0.Group(2), nullptr);
    EXPECT_TRUE(leaf0.stripLists.empty());
    EXPECT_EQ(root->children[3]->Group(0)->triangles[0].index, (std::array<std::uint16_t, 3>{0, 2, 1}));
}

TEST_F(BinaryLevelFileTest, Version11DiffersOnlyByTheLeafStripLists)
{
    LevelFixture v10(LevelOptions{kLevelVersion10Bits});
    LevelFixture v11(LevelOptions{kLevelVersion11Bits});
    BinaryLevelFile a, b;
    ASSERT_TRUE(Load(v10.bytes.data, a)) << LastLog();
    ASSERT_TRUE(Load(v11.bytes.data, b)) << LastLog();
    EXPECT_TRUE(b.Header().HasStripLists());

    // Everything before the tree is byte for byte the same apart from the version.
    EXPECT_EQ(v10.at.tree, v11.at.tree);
    // The comparison starts at byte 8, behind the magic and the version of four bytes each, so it
    // includes the tree flag and runs up to the first node.
    EXPECT_TRUE(std::equal(v10.bytes.data.begin() + 8, v10.bytes.data.begin() + static_cast<long>(v10.at.tree),
                           v11.bytes.data.begin() + 8));
    EXPECT_EQ(a.VertexCount(), b.VertexCount());
    EXPECT_EQ(a.Groups()[0].triangles[0].index, b.Groups()[0].triangles[0].index);
    EXPECT_EQ(a.Ambient(), b.Ambient());
    EXPECT_EQ(a.Sun().colour, b.Sun().colour);
    EXPECT_EQ(a.SpawnPoints()[1].position, b.SpawnPoints()[1].position);
    EXPECT_EQ(a.LevelEntities()[0].ModelName(), b.LevelEntities()[0].ModelName());

    // Each of the four leaves carries two entries (4 + 2 x 6 bytes) and the two leaves with a
    // triangle one list of three indices (8 + 6 bytes).
    EXPECT_EQ(v11.at.end - v10.at.end, 4u * 16u + 2u * 14u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(a.Root()->children[k]->stripLists.empty());
        ASSERT_EQ(b.Root()->children[k]->stripLists.size(), 2u);
    }
    const auto& lists = b.Root()->children[0]->stripLists;
    ASSERT_EQ(lists[0].lists.size(), 1u);
    EXPECT_EQ(lists[0].lists[0].indices, (std::vector<std::uint16_t>{0, 3, 2}));
    EXPECT_TRUE(lists[1].lists.empty());
}

TEST_F(BinaryLevelFileTest, OptionalSectionsMayBeAbsent)
{
    // No tree: nothing after the objects is read, whatever it holds.
    {
        LevelFixture fixture(LevelOptions{kLevelVersion10Bits, 0});
        auto bytes = fixture.bytes.data;
        // Five bytes are too few for a node of 36, so the load can succeed only if the reader
        // stops at the tree flag and leaves them alone.
        bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01});
        BinaryLevelFile file;
        ASSERT_TRUE(Load(bytes, file)) << LastLog();
        EXPECT_FALSE(file.HasTree());
        EXPECT_EQ(file.Root(), nullptr);
        EXPECT_EQ(file.LevelEntityCount(), 1u);
    }
    // No materials and no sun: the ambient colour follows the sun flag directly.
    {
        // The level still has two triangle groups here, so asking for a material must give null
        // where the list is empty.
        LevelFixture fixture(LevelOptions{kLevelVersion10Bits, 1, false, false});
        BinaryLevelFile file;
        ASSERT_TRUE(Load(fixture.bytes.data, file)) << LastLog();
        EXPECT_EQ(file.MaterialCount(), 0u);
        EXPECT_EQ(file.MaterialFor(0), nullptr);
        EXPECT_FALSE(file.HasSun());
        EXPECT_EQ(file.Ambient(), (LevelColour{0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(file.SpawnPointCount(), 2u);
        EXPECT_EQ(file.Root()->LeafCount(), 4u);
    }
    // A leaf with fewer groups than the level: the missing ones are empty. (The last leaf's second
    // group is then bytes after the tree, which are ignored.)
    {
        LevelFixture fixture;
        auto bytes = fixture.bytes.data;
        // Leaf 3 is chosen because nothing follows it. Its second group, 6 bytes of value and
        // count, is left over at the end of the file; in an earlier leaf those bytes would be
        // taken for the next node.
        Patch32(bytes, fixture.at.lastLeafGroupCount, 1);
        BinaryLevelFile file;
        ASSERT_TRUE(Load(bytes, file)) << LastLog();
        const QuadTreeFileNode& leaf = *file.Root()->children[3];
        ASSERT_EQ(leaf.groups.size(), 1u);
        EXPECT_EQ(leaf.Group(0)->TriangleCount(), 1u);
        EXPECT_EQ(leaf.Group(1), nullptr);
    }
    // A version other than 1.0 and 1.1 is read, without strip lists.
    {
        // The fixture writes strip lists for version 1.1 alone, so a reader that expected them for
        // version 2.0 would run past the end of the data.
        LevelFixture fixture(LevelOptions{std::bit_cast<std::uint32_t>(2.0f)});
        BinaryLevelFile file;
        ASSERT_TRUE(Load(fixture.bytes.data, file)) << LastLog();
        EXPECT_FALSE(file.Header().IsKnownVersion());
        EXPECT_TRUE(file.Root()->children[0]->stripLists.empty());
    }
}

TEST_F(BinaryLevelFileTest, EveryTruncationFailsWithALoggedReason)
{
    for (std::uint32_t version : {kLevelVersion10Bits, kLevelVersion11Bits}) {
        LevelFixture fixture(LevelOptions{version});
        const auto& whole = fixture.bytes.data;
        // Tries every length from the empty file to one byte short of the whole. The fixture has a
        // tree and ends with a field of its last leaf, so there is no shorter length at which the
        // level would be complete.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            BinaryLevelFile file;
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            EXPECT_FALSE(Load(cut, file)) << n << " of " << whole.size() << " bytes";
            EXPECT_NE(LastLog().find("<BinaryLevelFile::Load>"), std::string::npos) << n;
        }
    }
}

// One way to damage a good level. The function changes the bytes in place, using the offsets of
// the same fixture, and the reason ties the refusal to the intended check and not to some other
// one.
struct HostileCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&, const Offsets&)> damage;
    const char* reason;  // part of the logged message
};

TEST_F(BinaryLevelFileTest, RefusesHostileFilesWithALoggedReason)
{
    // The largest 32-bit count. As a number of vertices it would ask for about 189 billion bytes
    // at 44 each, so it can be refused by comparing it with the size of the file.
    constexpr std::uint32_t huge = 0xFFFFFFFFu;
    // The values sit close to the valid ones. With four vertices the last index is 3, so 4 is the
    // first bad one, and three groups are one more than the level has. Offset vertexCount + 4 is
    // the x of the first vertex, and objectDirection + 8 is the z of (0, 0, 1), which leaves a
    // zero vector. The folder names are copied with their terminator: "../../x.png" is 11
    // characters and one zero byte.
    const std::vector<HostileCase> cases = {
        {"a magic with a non-zero fourth byte", [](auto& b, auto&) { b[3] = 'X'; }, "not a level file"},
        {"a model file's magic", [](auto& b, auto&) { std::memcpy(b.data(), "MDL", 4); }, "not a level file"},
        {"no triangle groups", [](auto& b, auto& at) { Patch32(b, at.groupCount, 0); }, "no triangle groups"},
        {"a huge vertex count", [=](auto& b, auto& at) { Patch32(b, at.vertexCount, huge); }, "cannot fit"},
        {"a huge group count", [=](auto& b, auto& at) { Patch32(b, at.groupCount, huge); }, "cannot fit"},
        {"a huge triangle count", [=](auto& b, auto& at) { Patch32(b, at.triangleCount, huge); }, "cannot fit"},
        {"a huge material count", [=](auto& b, auto& at) { Patch32(b, at.materialCount, huge); }, "cannot fit"},
        {"a huge first list", [=](auto& b, auto& at) { Patch32(b, at.firstListCount, huge); }, "cannot fit"},
        {"a huge second list", [=](auto& b, auto& at) { Patch32(b, at.secondListCount, huge); }, "cannot fit"},
        {"a huge spawn point count", [=](auto& b, auto& at) { Patch32(b, at.spawnCount, huge); }, "cannot fit"},
        {"a huge third list", [=](auto& b, auto& at) { Patch32(b, at.thirdListCount, huge); }, "cannot fit"},
        {"a huge object count", [=](auto& b, auto& at) { Patch32(b, at.objectCount, huge); }, "cannot fit"},
        {"a huge leaf group count", [=](auto& b, auto& at) { Patch32(b, at.leafGroupCount, huge); }, "cannot fit"},
        {"a huge strip entry count", [=](auto& b, auto& at) { Patch32(b, at.stripEntryCount, huge); }, "cannot fit"},
        {"a huge strip list count", [=](auto& b, auto& at) { Patch32(b, at.stripListCount, huge); }, "cannot fit"},
        {"a huge strip index count", [=](auto& b, auto& at) { Patch32(b, at.stripIndexCount, huge); }, "longer than the file"},
        {"a vertex at infinity",
         [](auto& b, auto& at) { PatchF32(b, at.vertexCount + 4, std::numeric_limits<float>::infinity()); },
         "outside the world"},
        {"a triangle past the vertices", [](auto& b, auto& at) { Patch16(b, at.firstIndex + 2, 4); }, "uses vertices"},
        {"a leaf triangle past the vertices", [](auto& b, auto& at) { Patch16(b, at.leafFirstIndex, 0xFFFF); },
         "uses vertices"},
        {"a strip index past the vertices", [](auto& b, auto& at) { Patch16(b, at.stripFirstIndex, 9); }, "is vertex 9"},
        {"a leaf with more groups than the level", [](auto& b, auto& at) { Patch32(b, at.leafGroupCount, 3); },
         "holds 3 groups"},
        {"a texture name without its terminator",
         [](auto& b, auto& at) { std::fill_n(b.begin() + static_cast<long>(at.materialName), 100, 'a'); },
         "no terminator"},
        {"a texture name that leaves its folder",
         [](auto& b, auto& at) { std::memcpy(b.data() + at.materialName, "../../x.png", 12); },
         "leaves the textures folder"},
        {"a model name without its terminator",
         [](auto& b, auto& at) { std::fill_n(b.begin() + static_cast<long>(at.objectName), 100, 'm'); },
         "no terminator"},
        {"a model name that leaves its folder",
         [](auto& b, auto& at) { std::memcpy(b.data() + at.objectName, "..\\..\\x", 8); }, "leaves the models folder"},
        {"a spawn point at NaN",
         [](auto& b, auto& at) { PatchF32(b, at.spawnPosition, std::numeric_limits<float>::quiet_NaN()); },
         "spawn point 0"},
        {"an object without a direction", [](auto& b, auto& at) { PatchF32(b, at.objectDirection + 8, 0.0f); },
         "level object 0"},
        {"an object without mass", [](auto& b, auto& at) { PatchF32(b, at.objectMass, 0.0f); }, "mass"},
        {"a node of infinite size",
         [](auto& b, auto& at) { PatchF32(b, at.rootRadius, std::numeric_limits<float>::infinity()); },
         "not a finite size"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so the damage does not add up. It has to be version 1.1,
        // because only there do the strip offsets point at real fields.
        LevelFixture fixture(LevelOptions{kLevelVersion11Bits});
        auto bytes = fixture.bytes.data;
        c.damage(bytes, fixture.at);
        BinaryLevelFile file;
        EXPECT_FALSE(Load(bytes, file));
        const std::string log = LastLog();
        // The message must name the file as well as the reason, with the path spelled as it was
        // passed to Load.
        EXPECT_NE(log.find("<BinaryLevelFile::Load> " + (m_dir / "level.qor").string() + ": "), std::string::npos)
            << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
}

TEST_F(BinaryLevelFileTest, BoundsTheTreeDepth)
{
    BinaryLevelFile file;
    // The deepest tree allowed must load in full and one level more must fail, which fixes the
    // bound from both sides.
    ASSERT_TRUE(Load(DeepTree(kMaxQuadTreeDepth), file)) << LastLog();
    EXPECT_EQ(file.Root()->Depth(), kMaxQuadTreeDepth);
    // Three leaves for each node on the chain and one at its end, as DeepTree lays them out.
    EXPECT_EQ(file.Root()->LeafCount(), 3u * kMaxQuadTreeDepth + 1);

    EXPECT_FALSE(Load(DeepTree(kMaxQuadTreeDepth + 1), file));
    EXPECT_NE(LastLog().find("deeper than"), std::string::npos) << LastLog();

    // A chain of a hundred thousand nodes is refused at the bound, not read into a stack overflow.
    EXPECT_FALSE(Load(DeepTree(100000, false), file));
    EXPECT_NE(LastLog().find("deeper than"), std::string::npos) << LastLog();
}

TEST_F(BinaryLevelFileTest, ReloadsAfterAFailureAndUnloadEmptiesEverything)
{
    BinaryLevelFile file;
    // Missing: false and silent (the caller says which level it was).
    m_log.str("");
    // A file that does not exist is the one failure here that logs nothing; the damaged files
    // above each leave a reason.
    EXPECT_FALSE(file.Load((m_dir / "none.qor").string()));
    EXPECT_EQ(LastLog(), "");

    LevelFixture good(LevelOptions{kLevelVersion11Bits});
    auto bad = good.bytes.data;
    // The object count is the last count ahead of the tree, so the sections before it are read in
    // full before the load fails.
    Patch32(bad, good.at.objectCount, 0xFFFFFFFFu);
    // A failed load keeps what it completed, and the file it failed on is closed again: the
    // same reader takes the next level.
    EXPECT_FALSE(Load(bad, file));
    // The spawn points come before the objects in the file, so both are kept, while the object
    // list stays empty.
    EXPECT_EQ(file.SpawnPointCount(), 2u);
    EXPECT_EQ(file.LevelEntityCount(), 0u);
    ASSERT_TRUE(Load(good.bytes.data, file)) << LastLog();
    EXPECT_EQ(file.LevelEntityCount(), 1u);

    // A second load starts from nothing: no sections of the first are left over.
    LevelFixture plain(LevelOptions{kLevelVersion10Bits, 0, false, false});
    // This level has no materials, sun or tree while the one before it had all three, so anything
    // left over from the first load would show.
    ASSERT_TRUE(Load(plain.bytes.data, file)) << LastLog();
    EXPECT_EQ(file.MaterialCount(), 0u);
    EXPECT_FALSE(file.HasSun());
    EXPECT_EQ(file.Root(), nullptr);

    ASSERT_TRUE(Load(good.bytes.data, file));
    file.Unload();
    // Unload must also reset what is no list: the sun flag, the ambient colour and the root.
    EXPECT_EQ(file.VertexCount(), 0u);
    EXPECT_EQ(file.GroupCount(), 0u);
    EXPECT_EQ(file.MaterialCount(), 0u);
    EXPECT_TRUE(file.FirstList().empty());
    EXPECT_TRUE(file.SecondList().empty());
    EXPECT_TRUE(file.ThirdList().empty());
    EXPECT_EQ(file.SpawnPointCount(), 0u);
    EXPECT_EQ(file.LevelEntityCount(), 0u);
    EXPECT_FALSE(file.HasSun());
    EXPECT_EQ(file.Ambient(), LevelColour{});
    EXPECT_EQ(file.Root(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The generated levels, read with the game's reader through the path the game spells.

const std::string kDataDir = std::string(QOR_RUN_DIR) + "/data";

// The ten fixed deathmatch spawn points, and where cars first appear.
constexpr std::array<Vector3, 10> kDeathmatchPoints = {{
    {-236.97067f, -9.141763f, 181.99741f},
    {-340.10999f, -21.965536f, 25.842710f},
    {-258.13751f, -21.873711f, -330.22345f},
    {-4.062428f, -15.720318f, -399.91025f},
    {337.00024f, 21.078976f, -239.80951f},
    {139.26024f, -8.883780f, -58.325432f},
    {-98.320946f, -13.002966f, -160.15508f},
    {-78.475365f, -41.722034f, 52.496651f},
    {-294.84235f, 10.621055f, 4.643287f},
    {-25.509983f, 59.485996f, -40.673195f},
}};

// What lies straight below and above a point. The infinite start values mean that nothing was
// found. Without ground the height above it becomes infinite and fails the upper limits in the
// tests, while a missing ceiling passes as unlimited room.
struct Vertical {
    float ground = -std::numeric_limits<float>::infinity();  // highest surface at or below
    float ceiling = std::numeric_limits<float>::infinity();  // lowest surface above
};

// The level's surfaces straight above and below a point.
Vertical ProbeVertical(const BinaryLevelFile& level, const Vector3& p)
{
    // Looks at the level from above: a triangle counts if the point's x and z fall inside it, and
    // its height there is then mixed from its corners. Take a = (0, 0, 0), b = (4, 4, 0), c = (0,
    // 0, 4) and p = (1, 2, 1): d is 16, wb and wc are both 0.25, and y is 0.25 * 4 = 1. That is
    // below p, so the ground is 1.
    Vertical out;
    const auto& v = level.Vertices();
    for (const TriangleGroup& g : level.Groups()) {
        for (const FileTriangle& t : g.triangles) {
            const Vector3& a = v[t.index[0]].position;
            const Vector3& b = v[t.index[1]].position;
            const Vector3& c = v[t.index[2]].position;
            // Twice the signed area of the triangle seen from above. It is zero for a vertical
            // wall, which has no single height at a point and would cause a division by zero, so
            // walls are passed over.
            const float d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
            if (std::fabs(d) < 1e-9f)
                continue;
            // The shares of b and c in the point; a has the rest. Dividing by the signed d makes
            // them come out the same for either winding.
            const float wb = ((p.x - a.x) * (c.z - a.z) - (c.x - a.x) * (p.z - a.z)) / d;
            const float wc = ((b.x - a.x) * (p.z - a.z) - (p.x - a.x) * (b.z - a.z)) / d;
            // The small tolerance keeps a point on a shared edge from being missed by both
            // triangles through rounding.
            if (wb < -1e-5f || wc < -1e-5f || wb + wc > 1.0f + 1e-5f)
                continue;
            const float y = a.y + wb * (b.y - a.y) + wc * (c.y - a.y);
            // A surface at exactly the point's height counts as ground, so something resting on it
            // has a distance of 0.
            if (y <= p.y)
                out.ground = std::max(out.ground, y);
            else
                out.ceiling = std::min(out.ceiling, y);
        }
    }
    return out;
}

// Every triangle of the subtree lies inside the box of every node above it.
void ExpectTreeHolds(const BinaryLevelFile& level, const QuadTreeFileNode& node,
                     std::vector<const QuadTreeFileNode*>& path,
                     std::vector<std::vector<std::array<std::uint16_t, 3>>>& leafTriangles)
{
    // The path holds the nodes from the root down to this one. It is extended here and shortened
    // again at the end, so siblings do not appear in each other's path.
    path.push_back(&node);
    if (node.HasChildren()) {
        for (const auto& child : node.children) {
            ASSERT_NE(child, nullptr);
            ExpectTreeHolds(level, *child, path, leafTriangles);
        }
    } else {
        // Stricter than the reader, which also takes leaves with fewer groups. In the generated
        // levels every leaf has an entry for each group, and leafTriangles has just as many lists
        // to fill.
        ASSERT_EQ(node.groups.size(), level.GroupCount());
        for (std::size_t g = 0; g < node.groups.size(); ++g) {
            for (const FileTriangle& t : node.groups[g].triangles) {
                leafTriangles[g].push_back(t.index);
                for (std::uint16_t i : t.index) {
                    const Vector3& p = level.Vertices()[i].position;
                    for (const QuadTreeFileNode* n : path) {
                        // The slack grows with the node, because rounding errors grow with the
                        // size of the numbers: 0.5 for a radius of 500, and never less than 0.001.
                        const float slack = 1e-3f * std::max(1.0f, n->radius);
                        // The radius is half the edge of a square in x and z, not the radius of a
                        // circle, so the two axes are checked separately.
                        ASSERT_LE(std::fabs(p.x - n->centre.x), n->radius + slack);
                        ASSERT_LE(std::fabs(p.z - n->centre.z), n->radius + slack);
                        // The two heights are relative to the centre: with the centre at y = 0,
                        // heights of -1 and 2 allow points from -1 to 2.
                        ASSERT_GE(p.y, n->centre.y + n->firstHeight - slack);
                        ASSERT_LE(p.y, n->centre.y + n->secondHeight + slack);
                    }
                }
            }
        }
    }
    path.pop_back();
}

// Holds the checks common to both generated levels; materials is the number expected of groups and
// of materials alike. It returns void because the ASSERT macros of GoogleTest can be used only in
// such functions.
void ExpectSoundLevel(const std::string& name, std::uint32_t materials)
{
    SCOPED_TRACE(name);
    BinaryLevelFile level;
    // As the level manager spells it.
    ASSERT_TRUE(level.Load(kDataDir + "\\Levels\\" + name + ".qor"));
    ASSERT_EQ(level.GroupCount(), materials);
    ASSERT_EQ(level.MaterialCount(), materials);
    for (const MaterialRecord& m : level.Materials()) {
        // stb_image opens the path as it stands, so the backslashes have to be resolved first.
        const std::string texture = platform::ResolvePath(kDataDir + "\\Textures\\" + m.TextureName());
        int w = 0, h = 0, comp = 0;
        EXPECT_TRUE(stbi_info(texture.c_str(), &w, &h, &comp)) << texture;
        // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299
        // is 296. The test for more than 0 is needed because 0 would pass that check too.
        EXPECT_TRUE(w > 0 && (w & (w - 1)) == 0 && h > 0 && (h & (h - 1)) == 0) << texture;
    }
    for (const TriangleGroup& g : level.Groups())
        EXPECT_GT(g.TriangleCount(), 0u);
    EXPECT_TRUE(level.HasSun());
    EXPECT_LT(level.Sun().direction.y, 0.0f) << "the sun shines down";
    EXPECT_GT(level.Ambient().red + level.Ambient().green + level.Ambient().blue, 0.0f);

    // Wound to face out of the surface, as their normals say; nothing faces down into the ground.
    const auto& v = level.Vertices();
    for (const TriangleGroup& g : level.Groups()) {
        for (const FileTriangle& t : g.triangles) {
            const FileVertex& a = v[t.index[0]];
            const FileVertex& b = v[t.index[1]];
            const FileVertex& c = v[t.index[2]];
            // The order of the corners decides which way the face points: edges (0, 0, 1) and (1,
            // 0, 0) give (0, 1, 0), straight up, and swapping them would give straight down.
            const Vector3 face = Normalize(Cross(b.position - a.position, c.position - a.position));
            ASSERT_GT(Dot(face, a.normal + b.normal + c.normal), 0.0f);
            // Walls have a y of 0, so the limit lies slightly below that to leave room for
            // rounding.
            ASSERT_GT(face.y, -1e-3f);
        }
    }

    // The culling tree: more than one leaf, within the depth bound, leaves holding every group's
    // triangles exactly once between them, each inside the boxes of all the nodes above it.
    ASSERT_NE(level.Root(), nullptr);
    // A root with four leaves has exactly 4, so more than that means that at least one of its
    // children is divided again.
    EXPECT_GT(level.Root()->LeafCount(), 4u);
    EXPECT_LE(level.Root()->Depth(), kMaxQuadTreeDepth);
    std::vector<const QuadTreeFileNode*> path;
    // One list per group, filled by the walk through the tree and compared with the level's own
    // groups below.
    std::vector<std::vector<std::array<std::uint16_t, 3>>> leafTriangles(level.GroupCount());
    ExpectTreeHolds(level, *level.Root(), path, leafTriangles);
    for (std::size_t g = 0; g < level.GroupCount(); ++g) {
        std::vector<std::array<std::uint16_t, 3>> top;
        for (const FileTriangle& t : level.Groups()[g].triangles)
            top.push_back(t.index);
        // The leaves give the triangles in another order, so both lists are sorted first. Repeated
        // entries stay in, which makes a triangle held by two leaves fail just as a lost one does.
        std::sort(top.begin(), top.end());
        std::sort(leafTriangles[g].begin(), leafTriangles[g].end());
        EXPECT_EQ(top, leafTriangles[g]) << "group " << g;
    }

    // Crates of both kinds, just above the ground, with room above them; props on the ground.
    ASSERT_GT(level.SpawnPointCount(), 8u);
    const auto& spawns = level.SpawnPoints();
    EXPECT_TRUE(std::any_of(spawns.begin(), spawns.end(), [](auto& s) { return s.IsItemCrate(); }));
    EXPECT_TRUE(std::any_of(spawns.begin(), spawns.end(), [](auto& s) { return !s.IsItemCrate(); }));
    for (const SpawnPointRecord& s : spawns) {
        // Where there is no ground under the point, the distance is infinite and fails the limit
        // of 1.0 below.
        const Vertical probe = ProbeVertical(level, s.position);
        EXPECT_GT(s.position.y - probe.ground, 0.1f) << s.position.x << ", " << s.position.z;
        EXPECT_LT(s.position.y - probe.ground, 1.0f) << s.position.x << ", " << s.position.z;
        EXPECT_GT(probe.ceiling - s.position.y, 4.0f) << s.position.x << ", " << s.position.z;
    }
    ASSERT_GT(level.LevelEntityCount(), 8u);
    for (const LevelEntityRecord& e : level.LevelEntities()) {
        EXPECT_FALSE(e.ModelName().empty());
        EXPECT_TRUE(e.kind >= 0 && e.kind <= 2);
        // Props stand closer to the ground than crates: at most half a unit, and a height equal to
        // the ground's is allowed.
        const Vertical probe = ProbeVertical(level, e.position);
        EXPECT_GE(e.position.y - probe.ground, 0.0f) << e.ModelName();
        EXPECT_LT(e.position.y - probe.ground, 0.5f) << e.ModelName();
    }
}

TEST(GeneratedLevelsTest, TestBigIsSoundAndCarriesTheDeathmatchSpawnPoints)
{
    ExpectSoundLevel("Test_Big", 4);
    // The helper keeps its reader to itself, so the level is loaded again here, this time with
    // forward slashes and a lower-case folder.
    BinaryLevelFile level;
    ASSERT_TRUE(level.Load(kDataDir + "/levels/Test_Big.qor"));
    // This level has strip lists and the Arena has none, so between them the two generated levels
    // cover both layouts of the leaves.
    EXPECT_TRUE(level.Header().HasStripLists());
    // Each fixed spawn point stands a little above open ground, with nothing overhead.
    for (const Vector3& p : kDeathmatchPoints) {
        const Vertical probe = ProbeVertical(level, p);
        EXPECT_GT(p.y - probe.ground, 0.5f) << p.x << ", " << p.z;
        EXPECT_LE(p.y - probe.ground, 3.0f) << p.x << ", " << p.z;
        // The ceiling keeps its infinite start value only if no surface lies above the point.
        EXPECT_EQ(probe.ceiling, std::numeric_limits<float>::infinity()) << p.x << ", " << p.z;
    }
    // Cars first appear at (50, 80, 0) and fall onto ground.
    const Vertical drop = ProbeVertical(level, {50.0f, 80.0f, 0.0f});
    // The lower limit also catches missing ground, which would be minus infinity. The upper one
    // leaves a fall of more than 5 units from a height of 80.
    EXPECT_GT(drop.ground, -100.0f);
    EXPECT_LT(drop.ground, 75.0f);
    // Big: a square kilometre, every part of it reachable on the ground.
    float lo = 0, hi = 0;
    // Both limits start at 0 and take in x and z together, so they give the furthest reach on
    // either axis.
    for (const FileVertex& v : level.Vertices()) {
        lo = std::min(lo, std::min(v.position.x, v.position.z));
        hi = std::max(hi, std::max(v.position.x, v.position.z));
    }
    EXPECT_LE(lo, -500.0f);
    EXPECT_GE(hi, 500.0f);
}

TEST(GeneratedLevelsTest, ArenaIsSound)
{
    ExpectSoundLevel("Arena", 5);
    BinaryLevelFile level;
    ASSERT_TRUE(level.Load(kDataDir + "/levels/Arena.qor"));
    // Like the fixture of version 1.0, this level has leaves without strip lists.
    EXPECT_FALSE(level.Header().HasStripLists());
    // The arena's middle has its mound, its ring road has ground all round.
    EXPECT_NEAR(ProbeVertical(level, {0.0f, 20.0f, 0.0f}).ground, 5.0f, 0.01f);
    for (int k = 0; k < 12; ++k) {
        // The step is about 30 degrees in radians, so twelve of them go once round the circle of
        // radius 90. For k = 3 the angle is 1.5708, and the point lies at about (0, 10, 90).
        const float a = static_cast<float>(k) * 0.5236f;
        const Vertical probe = ProbeVertical(level, {90.0f * std::cos(a), 10.0f, 90.0f * std::sin(a)});
        EXPECT_NEAR(probe.ground, 0.75f, 0.05f) << k;
    }
}

}  // namespace
