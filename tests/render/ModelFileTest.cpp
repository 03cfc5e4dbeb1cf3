/*
 * Builds model files in memory from a struct of plain fields, writes them to a temporary folder,
 * loads them with ModelFile and compares what comes back. The encoder shares no layout code with
 * the reader, so a change to the format has to be made on both sides. A default fixture is a valid
 * file, and a failure test spoils one thing in it and expects a refusal with a logged message. The
 * later tests load the models in the run folder instead and check their geometry, textures, wheels
 * and pivots against what the game needs. The log stream is global and is redirected to a string
 * while a ModelFileTest runs.
 */
#include "render/ModelFile.h"

#include "app/FileLister.h"
#include "app/Log.h"
#include "render/BinaryFile.h"
#include "render/FileRecords.h"
#include "render/LittleEndianWriter.h"
#include "support/GfxTestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The versions are kept as bit patterns of floats, 1.0 and 1.1, because 1.1 has no exact binary
// form and both the fixture and the tests compare the bits, not the value.
constexpr std::uint32_t kVersion10 = 0x3F800000u;
constexpr std::uint32_t kVersion11 = 0x3F8CCCCDu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- byte fixtures --------------------------------------------------------------------------

using Bytes = LittleEndianWriter;

// The kind is a plain integer so that a test can write one the reader does not know. A box uses
// the three sizes as full side lengths, a sphere as a radius repeated three times.
struct Volume {
    std::int32_t kind = BoundingVolume::Box;
    std::array<float, 3> size{1.0f, 2.0f, 3.0f};
    Vector3 centre{0.0f, 0.5f, 0.0f};
};

// The defaults make an emitter the reader accepts, so a test has to change only the field it is
// about. The unused word that the file holds between spread and interval has no field here; Encode
// writes it as a constant.
struct Emitter {
    std::int32_t kind = 0;
    float speedMin = 0.01f, speedRange = 0.02f, spread = 0.5f, interval = 50.0f, life = 500.0f;
    Vector3 offset{0.0f, 1.0f, -2.0f};
    Vector3 direction{0.0f, 1.0f, 0.0f};
};

using Triangle = std::array<std::uint16_t, 3>;

// All groups index the one shared vertex list, and a group's position in the vector is what pairs
// it with a material.
struct Mesh {
    std::vector<Vector3> positions;
    std::vector<std::vector<Triangle>> groups;
};

// A closed tetrahedron in one group.
Mesh Tetrahedron()
{
    // Each of the six edges is walked once in each direction by the four faces. With four vertices
    // the valid indices are 0 to 3, which the range tests rely on.
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}}};
}

// The rest of the array stays zero, which terminates the name. A text of 100 characters or more
// fills the array and leaves no terminator.
std::array<char, 100> Name(const std::string& text)
{
    std::array<char, 100> name{};
    std::memcpy(name.data(), text.data(), std::min<std::size_t>(text.size(), 100));
    return name;
}

// A model file written field by field, independently of the reader. Counts can be overridden
// by section name to make hostile files.
struct Fixture {
    // The fourth byte is part of the magic and has to be zero.
    std::array<char, 4> magic{'M', 'D', 'L', '\0'};
    std::uint32_t versionBits = kVersion10;
    Mesh main = Tetrahedron();
    std::vector<Volume> shapes{Volume{}};
    std::vector<std::pair<Mesh, Volume>> subMeshes;
    std::vector<std::array<char, 100>> materials{Name("crate.png")};
    std::vector<Emitter> emitters;
    std::vector<Vector3> hardpoints{{0.0f, 2.0f, -1.0f}};
    std::optional<Vector3> muzzle;
    std::optional<Vector3> pivot;
    // Keyed by the section names that Encode and WriteMesh pass to Count. An entry changes only
    // the number written; the records that follow are still the real ones. The mesh keys apply to
    // the main mesh and to the sub-meshes alike.
    std::map<std::string, std::uint32_t> counts;

    std::uint32_t Count(const std::string& what, std::size_t actual) const
    {
        const auto it = counts.find(what);
        return it != counts.end() ? it->second : static_cast<std::uint32_t>(actual);
    }

    // A vertex takes 44 bytes: position 12, normal 12, colour 4 and four floats 16. A triangle
    // takes 12: an unused 2, three indices of 2 and an unused 4. The offset sum in the strip list
    // test depends on these sizes.
    void WriteMesh(Bytes& b, const Mesh& mesh) const
    {
        b.U32(Count("vertices", mesh.positions.size()));
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            b.Vec(mesh.positions[i]);
            b.Vec({0.0f, 1.0f, 0.0f});
            b.U32(0xFF102030u);
            // The first texture coordinate differs by vertex, so a reader that slips by a record
            // is noticed: vertex 1 must come back with 0.1.
            b.F32(0.1f * static_cast<float>(i));
            b.F32(0.25f);
            b.F32(7.0f);  // unused
            b.F32(-7.0f);
        }
        b.U32(Count("groups", mesh.groups.size()));
        for (const auto& group : mesh.groups) {
            b.U32(Count("triangles", group.size()));
            for (const Triangle& t : group) {
                b.U16(0xBEEF);  // unused fields hold arbitrary bytes
                b.U16(t[0]);
                b.U16(t[1]);
                b.U16(t[2]);
                b.U32(0xDEADBEEFu);
            }
        }
        // Compares the exact bits, so a version one bit away from 1.1 gets no strip lists here,
        // and the reader must decide the same way or lose its place in the file.
        if (versionBits != kVersion11)
            return;
        // The strip lists come after all the groups of the mesh, one for each group, not after the
        // group they belong to.
        for (const auto& group : mesh.groups) {
            b.U32(1);  // a strip
            // The list simply repeats the triangles' corners, so a group of 4 triangles gives 12
            // indices, all of them within range.
            b.U32(Count("strip", group.size() * 3));
            for (const Triangle& t : group) {
                for (std::uint16_t i : t)
                    b.U16(i);
            }
        }
    }

    static void WriteVolume(Bytes& b, const Volume& v)
    {
        b.U32(static_cast<std::uint32_t>(v.kind));
        for (float s : v.size)
            b.F32(s);
        b.Vec(v.centre);
    }

    // One flag byte, then 12 bytes only when the point is there. An absent point takes no room, so
    // what follows moves up.
    static void WritePoint(Bytes& b, const std::optional<Vector3>& p)
    {
        b.U8(p ? 1 : 0);
        if (p)
            b.Vec(*p);
    }

    // The order of the sections is the file format: header, main mesh, shapes, sub-meshes,
    // materials, emitters, hardpoints, the two optional points and a trailer of 240 bytes. Filler
    // bytes are numbered rather than zero so that the tests can tell whether they were read from
    // the right place.
    std::vector<std::uint8_t> Encode() const
    {
        Bytes b;
        b.Raw(magic.data(), 4);
        b.U32(versionBits);
        WriteMesh(b, main);
        b.U32(Count("shapes", shapes.size()));
        for (const Volume& v : shapes)
            WriteVolume(b, v);
        b.U32(Count("subs", subMeshes.size()));
        for (const auto& [mesh, volume] : subMeshes) {
            WriteMesh(b, mesh);
            WriteVolume(b, volume);
        }
        b.U32(Count("materials", materials.size()));
        for (std::size_t i = 0; i < materials.size(); ++i) {
            b.Raw(materials[i].data(), 100);
            // The first of the three values is the material's index plus one, so it tells the
            // records apart: the second material reads back as 2, 0xAABBCCDD, 3.
            b.U32(static_cast<std::uint32_t>(i) + 1);
            b.U32(0xAABBCCDDu);
            b.U32(3);
            // Read back as three blocks of 12 bytes, so byte 11 of block 2 is 2 x 12 + 11 = 35.
            for (int k = 0; k < 36; ++k)
                b.U8(static_cast<std::uint8_t>(k));
        }
        b.U32(Count("emitters", emitters.size()));
        for (const Emitter& e : emitters) {
            b.U32(static_cast<std::uint32_t>(e.kind));
            b.F32(e.speedMin);
            b.F32(e.speedRange);
            b.F32(e.spread);
            b.U32(0x12345678u);
            b.F32(e.interval);
            b.F32(e.life);
            b.Vec(e.offset);
            b.Vec(e.direction);
        }
        b.U32(Count("hardpoints", hardpoints.size()));
        for (const Vector3& h : hardpoints) {
            b.Vec(h);
            // The 74 bytes after the position run from 0xA0 to 0xAF and start over, so the second
            // one is 0xA1.
            for (int k = 0; k < 74; ++k)
                b.U8(static_cast<std::uint8_t>(0xA0 + k % 16));
        }
        WritePoint(b, muzzle);
        WritePoint(b, pivot);
        // The trailer is read as blocks of 120 bytes, which makes the first byte of the second
        // block 120. It is there even when both points are absent.
        for (int k = 0; k < 240; ++k)
            b.U8(static_cast<std::uint8_t>(k));
        return b.Data();
    }
};

// A wheel sub-mesh: a tetrahedron around (2, 0, 3) with radius 0.5.
std::pair<Mesh, Volume> WheelAt(const Vector3& centre)
{
    Mesh mesh = Tetrahedron();
    // The tetrahedron's first corner is the origin, so after the move vertex 0 lies exactly on the
    // centre, which the layout test uses to check a sub-mesh.
    for (Vector3& p : mesh.positions)
        p += centre;
    Volume volume;
    volume.kind = BoundingVolume::Sphere;
    // All three sizes hold the radius, because the reader also refuses a sphere whose second size
    // is zero.
    volume.size = {0.5f, 0.5f, 0.5f};
    volume.centre = centre;
    return {mesh, volume};
}

// Fixtures in a temporary folder; what the reader logs is captured.
class ModelFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
    }
    void TearDown() override
    {
        // The stream has to be put back before m_log is destroyed with the fixture, or later
        // logging would write to a dead object.
        qlog::SetLogStream(nullptr);
    }

    // Files of the same name replace each other, so a test that needs two at once must name them.
    // The stream closes as the function returns, so the bytes are on disk before the caller opens
    // the path.
    std::string WriteFile(const std::vector<std::uint8_t>& bytes, const std::string& name = "fixture.mdl")
    {
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Loads the fixture; on failure expects a logged error naming the file.
    bool Load(const Fixture& fixture, ModelFile& file)
    {
        // Clears the log first, so the message looked for below, and any check a test makes
        // afterwards, concerns this load alone.
        m_log.str("");
        const std::string path = WriteFile(fixture.Encode());
        const bool ok = file.Load(path);
        if (!ok) {
            EXPECT_NE(m_log.str().find("<ModelFile::Load> " + path + ": "), std::string::npos) << m_log.str();
        }
        return ok;
    }

    // The reason only labels a test failure. It is not compared with the logged message, so a file
    // refused for some other reason passes as well; spoil one thing at a time.
    void ExpectRefused(const Fixture& fixture, const std::string& reason)
    {
        ModelFile file;
        EXPECT_FALSE(Load(fixture, file)) << "accepted: " << reason;
    }

    // Must be declared before m_dir, which is initialised from it: members are built in order of
    // declaration.
    testsupport::TempDir m_temp;
    fs::path m_dir = m_temp.Path();
    std::ostringstream m_log;
};

// --- layout ---------------------------------------------------------------------------------

TEST_F(ModelFileTest, ReadsEverySectionOfAVersion10File)
{
    Fixture f;
    // Two wheels with different centres, so that reading the second proves the first was taken at
    // its full length, mesh and volume together.
    f.subMeshes = {WheelAt({2.0f, 0.0f, 3.0f}), WheelAt({-2.0f, 0.0f, 3.0f})};
    f.materials = {Name("caddy_paint.png"), Name("cars/tyre.png")};
    f.emitters = {Emitter{}};
    f.hardpoints = {{0.0f, 2.0f, -1.0f}, {5.0f, 5.0f, 5.0f}};
    f.muzzle = Vector3{0.0f, 0.6f, 3.7f};
    f.pivot = Vector3{0.0f, -1.5f, 0.0f};

    ModelFile file;
    ASSERT_TRUE(Load(f, file)) << m_log.str();
    EXPECT_EQ(m_log.str(), "");
    EXPECT_FLOAT_EQ(file.Version(), 1.0f);

    const MeshBlock& main = file.MainMesh();
    ASSERT_EQ(main.VertexCount(), 4u);
    EXPECT_EQ(main.vertices[1].position, (Vector3{1, 0, 0}));
    EXPECT_EQ(main.vertices[1].normal, (Vector3{0, 1, 0}));
    EXPECT_EQ(main.vertices[1].colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(main.vertices[1].u, 0.1f);
    EXPECT_FLOAT_EQ(main.vertices[1].v, 0.25f);
    ASSERT_EQ(main.GroupCount(), 1u);
    ASSERT_EQ(main.groups[0].TriangleCount(), 4u);
    // The fixture writes no such value for a group, so 0xFFFF is what the reader itself puts
    // there.
    EXPECT_EQ(main.groups[0].value, 0xFFFF);
    const FileTriangle& t = main.groups[0].triangles[1];
    // Triangle 1 is the second face of the tetrahedron. The unused fields around its indices are
    // checked too, which shows that the reader keeps them and that the indices sit between them.
    EXPECT_EQ(t.index, (std::array<std::uint16_t, 3>{0, 3, 1}));
    EXPECT_EQ(t.unused0, 0xBEEF);
    EXPECT_EQ(t.unused1, 0xDEADBEEFu);
    EXPECT_TRUE(main.stripLists.empty());

    ASSERT_EQ(file.ShapeCount(), 1u);
    ASSERT_NE(file.FirstShape(), nullptr);
    EXPECT_EQ(file.FirstShape()->kind, BoundingVolume::Box);
    EXPECT_EQ(file.FirstShape()->size, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(file.FirstShape()->centre, (Vector3{0.0f, 0.5f, 0.0f}));

    ASSERT_EQ(file.SubMeshCount(), 2u);
    EXPECT_EQ(file.SubMeshes()[1].volume.centre, (Vector3{-2.0f, 0.0f, 3.0f}));
    EXPECT_FLOAT_EQ(file.SubMeshes()[1].volume.size[0], 0.5f);
    EXPECT_EQ(file.SubMeshes()[1].mesh.vertices[0].position, (Vector3{-2.0f, 0.0f, 3.0f}));

    ASSERT_EQ(file.MaterialCount(), 2u);
    EXPECT_EQ(file.Materials()[1].TextureName(), "cars/tyre.png");
    EXPECT_EQ(file.Materials()[1].values, (std::array<std::uint32_t, 3>{2u, 0xAABBCCDDu, 3u}));
    EXPECT_EQ(file.Materials()[1].blocks[2][11], 35);

    ASSERT_EQ(file.EmitterCount(), 1u);
    const EmitterRecord& e = file.Emitters()[0];
    EXPECT_EQ(e.kind, 0);
    EXPECT_FLOAT_EQ(e.speedRange, 0.02f);
    EXPECT_FLOAT_EQ(e.interval, 50.0f);
    EXPECT_FLOAT_EQ(e.life, 500.0f);
    EXPECT_EQ(e.offset, (Vector3{0.0f, 1.0f, -2.0f}));
    EXPECT_EQ(e.unused, 0x12345678u);

    ASSERT_EQ(file.HardpointCount(), 2u);
    EXPECT_EQ(file.Hardpoints()[0].position, (Vector3{0.0f, 2.0f, -1.0f}));
    EXPECT_EQ(file.Hardpoints()[0].rest[1], 0xA1);
    EXPECT_TRUE(file.HasMuzzle());
    EXPECT_EQ(file.Muzzle(), (Vector3{0.0f, 0.6f, 3.7f}));
    EXPECT_TRUE(file.HasPivot());
    EXPECT_EQ(file.Pivot(), (Vector3{0.0f, -1.5f, 0.0f}));
    EXPECT_EQ(file.Trailer()[1][0], 120);
}

TEST_F(ModelFileTest, Version11CarriesStripListsAfterTheGroups)
{
    Fixture f;
    f.subMeshes = {WheelAt({2.0f, 0.0f, 3.0f})};
    // The same content is loaded under both versions; the sections after the meshes must agree,
    // which they do only if the strip lists were consumed to their last byte.
    ModelFile v10;
    ASSERT_TRUE(Load(f, v10));
    f.versionBits = kVersion11;
    ModelFile v11;
    ASSERT_TRUE(Load(f, v11)) << m_log.str();

    EXPECT_TRUE(v11.Header().HasStripLists());
    ASSERT_EQ(v11.MainMesh().VertexCount(), v10.MainMesh().VertexCount());
    ASSERT_EQ(v11.MainMesh().GroupCount(), v10.MainMesh().GroupCount());
    for (std::size_t i = 0; i < v10.MainMesh().groups[0].triangles.size(); ++i)
        EXPECT_EQ(v11.MainMesh().groups[0].triangles[i].index, v10.MainMesh().groups[0].triangles[i].index);
    ASSERT_EQ(v11.MainMesh().stripLists.size(), 1u);
    EXPECT_EQ(v11.MainMesh().stripLists[0].primitive, 1);
    // Four triangles of three corners each.
    EXPECT_EQ(v11.MainMesh().stripLists[0].indices.size(), 12u);
    EXPECT_EQ(v11.SubMeshes()[0].mesh.stripLists.size(), 1u);
    EXPECT_EQ(v11.FirstShape()->centre, v10.FirstShape()->centre);
    EXPECT_EQ(v11.Hardpoints()[0].position, v10.Hardpoints()[0].position);

    // Any other bit pattern, however close to 1.1, means no strip lists.
    f.versionBits = 0x3F8CCCCEu;
    // The fixture writes no strip lists for this pattern either. A reader that rounded the version
    // or tested for at least 1.1 would take the shape count that follows the groups for a strip
    // code.
    ModelFile other;
    ASSERT_TRUE(Load(f, other)) << m_log.str();
    EXPECT_FALSE(other.Header().HasStripLists());
    EXPECT_TRUE(other.MainMesh().stripLists.empty());
}

TEST_F(ModelFileTest, OptionalSectionsAndEmptyModels)
{
    // No muzzle and no pivot: each flag is followed directly by the next part.
    Fixture f;
    ModelFile file;
    ASSERT_TRUE(Load(f, file));
    EXPECT_FALSE(file.HasMuzzle());
    EXPECT_FALSE(file.HasPivot());
    EXPECT_EQ(file.Muzzle(), ZeroVector);
    EXPECT_EQ(file.Pivot(), ZeroVector);

    // No materials, no groups, no shapes: loads empty.
    Fixture empty;
    // The four vertices stay, so this is a mesh with vertices and no triangles, not an empty mesh.
    empty.main.groups.clear();
    empty.shapes.clear();
    empty.materials.clear();
    empty.hardpoints.clear();
    ModelFile e;
    ASSERT_TRUE(Load(empty, e)) << m_log.str();
    EXPECT_EQ(e.MaterialCount(), 0u);
    EXPECT_EQ(e.MainMesh().GroupCount(), 0u);
    // With no shapes the pointer is null, so callers have to test it before use.
    EXPECT_EQ(e.FirstShape(), nullptr);

    // More groups than materials: allowed, the extra groups draw untextured.
    Fixture extra;
    // The added triangle uses existing vertices, so the number of groups is the only unusual thing
    // in the file.
    extra.main.groups.push_back({{0, 1, 3}});
    ModelFile x;
    ASSERT_TRUE(Load(extra, x)) << m_log.str();
    EXPECT_EQ(x.MainMesh().GroupCount(), 2u);
    EXPECT_EQ(x.MaterialCount(), 1u);
}

// Loads three files of different content into one object. A section that is shorter or absent in
// the later file shows whether the earlier contents were cleared or merely added to.
TEST_F(ModelFileTest, ASecondLoadReplacesEverySection)
{
    Fixture big;
    big.shapes = {Volume{}, Volume{}};
    big.subMeshes = {WheelAt({1, 0, 1})};
    big.pivot = Vector3{0, 1, 0};
    ModelFile file;
    ASSERT_TRUE(Load(big, file));

    Fixture small;
    small.hardpoints.clear();
    ASSERT_TRUE(Load(small, file));
    EXPECT_EQ(file.ShapeCount(), 1u);
    EXPECT_EQ(file.SubMeshCount(), 0u);
    EXPECT_EQ(file.HardpointCount(), 0u);
    EXPECT_FALSE(file.HasPivot());

    // A failed load keeps nothing of the file before it.
    Fixture bad;
    // The magic is the first thing in the file, so the load fails before any section is read; the
    // old shapes and vertices must be gone all the same.
    bad.magic[3] = 'X';
    EXPECT_FALSE(Load(bad, file));
    EXPECT_EQ(file.ShapeCount(), 0u);
    EXPECT_EQ(file.MainMesh().VertexCount(), 0u);

    // The file was closed on the failure: the object loads again.
    EXPECT_TRUE(Load(small, file));
}

// A file that is not there is told apart from a broken one by silence: the result is false in both
// cases, but only the broken file logs an error. The Load helper cannot be used here, since it
// expects a message on failure.
TEST_F(ModelFileTest, MissingFileFailsWithoutLogging)
{
    ModelFile file;
    EXPECT_FALSE(file.Load((m_dir / "none.mdl").string()));
    EXPECT_EQ(m_log.str(), "");
}

// --- malformed files ------------------------------------------------------------------------

TEST_F(ModelFileTest, RefusesABadMagicAndEveryCutOfTheFile)
{
    Fixture bad;
    bad.magic = {'M', 'D', 'L', '1'};
    ExpectRefused(bad, "magic with a non-zero fourth byte");

    // Version 1.1 with a sub-mesh, an emitter and both optional points, so that the cuts below
    // fall inside every kind of record, strip lists included.
    Fixture f;
    f.versionBits = kVersion11;
    f.subMeshes = {WheelAt({2, 0, 3})};
    f.emitters = {Emitter{}};
    f.muzzle = Vector3{0, 1, 2};
    f.pivot = Vector3{0, -1, 0};
    const auto bytes = f.Encode();
    const std::string path = WriteFile(bytes);
    ModelFile whole;
    // The complete file has to load first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(whole.Load(path)) << m_log.str();
    // A file cut anywhere, down to the header alone or nothing, is refused with a message.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // The lengths run from 0 to one byte short of the whole. Even the last cut, which loses a
        // single byte of the trailer, must be refused.
        m_log.str("");
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        ModelFile file;
        EXPECT_FALSE(file.Load(WriteFile(cut, "cut.mdl"))) << "cut at " << length;
        EXPECT_NE(m_log.str().find("<ModelFile::Load>"), std::string::npos) << "cut at " << length;
    }
}

// The size a count implies has to be compared with the bytes left in the file. For example
// 0x10000000 vertices of 44 bytes would need almost 12 GB, while the file is tiny.
TEST_F(ModelFileTest, RefusesCountsBeyondTheFileBeforeAllocating)
{
    for (const char* section : {"vertices", "groups", "triangles", "strip", "shapes", "subs", "materials",
                                "emitters", "hardpoints"}) {
        for (std::uint32_t count : {0xFFFFFFFFu, 0x10000000u}) {
            Fixture f;
            // Strip lists are written only in version 1.1; without it the override for "strip"
            // would never reach the file.
            f.versionBits = kVersion11;
            // Sections that are empty in this fixture, such as the sub-meshes and emitters, still
            // write their count, so the huge number is read there as well.
            f.counts[section] = count;
            ExpectRefused(f, std::string("huge count of ") + section);
        }
    }
}

TEST_F(ModelFileTest, RefusesIndicesBeyondTheVertices)
{
    Fixture f;
    f.main.groups[0][2] = {0, 2, 4};  // four vertices: 4 is one too far
    ExpectRefused(f, "triangle index out of range");

    Fixture sub;
    auto wheel = WheelAt({2, 0, 3});
    // Indices in a sub-mesh are held against its own four vertices. 65535 is the largest value a
    // 16-bit index can hold.
    wheel.first.groups[0][0] = {0, 1, 65535};
    sub.subMeshes = {wheel};
    ExpectRefused(sub, "sub-mesh index out of range");

    // The strip lists of version 1.1 are indices too.
    Fixture strips;
    strips.versionBits = kVersion11;
    // The fixture derives its strips from the triangles, so a bad strip index alone can only be
    // made by changing the encoded bytes.
    auto bytes = strips.Encode();
    // The main mesh's strip list follows its one group: 4 + 4 x 44, 4, 4 + 4 x 12, then code and count.
    const std::size_t firstStripIndex = 8 + 4 + 4 * 44 + 4 + 4 + 4 * 12 + 8;
    // The offset adds up to 252. The index there is 0, the first corner of the first triangle,
    // stored low byte first, so writing 9 into that byte makes the index 9 in a mesh of four
    // vertices.
    bytes[firstStripIndex] = 9;
    ModelFile file;
    EXPECT_FALSE(file.Load(WriteFile(bytes)));
    EXPECT_NE(m_log.str().find("strip list"), std::string::npos) << m_log.str();
}

TEST_F(ModelFileTest, MaterialNamesStayBoundedAndInsideTheTexturesFolder)
{
    Fixture unterminated;
    std::array<char, 100> full;
    // All 100 bytes are letters, so there is no zero to end the name.
    full.fill('a');
    unterminated.materials = {full};
    ExpectRefused(unterminated, "a name without a terminator");

    for (const char* name : {"../secret.png", "..\\secret.png", "cars/../../x.png", "/etc/passwd", "\\x.png",
                             "C:\\x.png", "..", "tab\there.png"}) {
        // A ".." counts wherever it is a whole part of the path, with either slash. Rooted paths,
        // drive letters and control characters are refused too.
        Fixture f;
        f.materials = {Name(name)};
        ExpectRefused(f, std::string("texture name ") + name);
    }
    for (const char* name : {"", "cars/paint.png", "a..b.png", "./x.png", "Sub\\Dir\\x.tga"}) {
        // These mark the other side of the rule: an empty name, a subfolder, dots inside a file
        // name, a leading "./" and backslashes between folders all have to load.
        Fixture f;
        f.materials = {Name(name)};
        ModelFile file;
        EXPECT_TRUE(Load(f, file)) << name << ": " << m_log.str();
    }
}

TEST_F(ModelFileTest, RefusesShapesAndPointsThePhysicsCannotTake)
{
    // The functions take no captures, so they convert to plain function pointers. Each one spoils
    // a fresh valid fixture, which keeps the cases independent of one another.
    struct Case {
        const char* what;
        void (*spoil)(Fixture&);
    };
    const Case cases[] = {
        {"zero box side", [](Fixture& f) { f.shapes[0].size[1] = 0.0f; }},
        {"negative box side", [](Fixture& f) { f.shapes[0].size[2] = -1.0f; }},
        {"NaN box side", [](Fixture& f) { f.shapes[0].size[0] = kNaN; }},
        {"infinite box side", [](Fixture& f) { f.shapes[0].size[0] = kInf; }},
        {"absurd box side", [](Fixture& f) { f.shapes[0].size[0] = 1e30f; }},
        {"NaN centre", [](Fixture& f) { f.shapes[0].centre.y = kNaN; }},
        {"sphere with a zero second radius",
         [](Fixture& f) { f.shapes.push_back({BoundingVolume::Sphere, {1.0f, 0.0f, 1.0f}, {}}); }},
        {"zero wheel radius",
         [](Fixture& f) {
             // The default fixture has no sub-meshes, so the wheel is added first; as added it is
             // valid, and only the next line makes it bad.
             f.subMeshes = {WheelAt({2, 0, 3})};
             f.subMeshes[0].second.size[0] = 0.0f;
         }},
        {"NaN wheel size",
         [](Fixture& f) {
             f.subMeshes = {WheelAt({2, 0, 3})};
             f.subMeshes[0].second.size[2] = kNaN;
         }},
        {"infinite wheel centre",
         [](Fixture& f) {
             f.subMeshes = {WheelAt({2, 0, 3})};
             f.subMeshes[0].second.centre.x = kInf;
         }},
        {"NaN turret mount", [](Fixture& f) { f.hardpoints[0].z = kNaN; }},
        {"NaN muzzle", [](Fixture& f) { f.muzzle = Vector3{0, kNaN, 0}; }},
        {"infinite pivot", [](Fixture& f) { f.pivot = Vector3{0, -kInf, 0}; }},
        {"NaN emitter speed",
         [](Fixture& f) {
             f.emitters = {Emitter{}};
             f.emitters[0].speedMin = kNaN;
         }},
        {"emitter flooding the particles",
         [](Fixture& f) {
             f.emitters = {Emitter{}};
             // The value is positive and finite, so a check for NaN, infinity or sign alone would
             // let it through; the interval needs a lower limit as well. Exactly zero is
             // different: it means a silent emitter and is accepted below.
             f.emitters[0].interval = 1e-6f;
         }},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.spoil(f);
        ExpectRefused(f, c.what);
    }

    // What never reaches the physics or the particles is left alone: shapes of an unknown kind,
    // emitters of an unknown kind, silent emitters, hardpoints after the first.
    Fixture f;
    // Added after the valid default box, with sizes that would be refused in a box or a sphere.
    // Kind 7 is neither, so they are not looked at.
    f.shapes.push_back({7, {kNaN, 0.0f, -1.0f}, {}});
    f.emitters = {Emitter{}, Emitter{}};
    // The unknown kind is what excuses the NaN speed; the same speed in an emitter of kind 0 is
    // refused in the table above.
    f.emitters[0].kind = 9;
    f.emitters[0].speedMin = kNaN;
    f.emitters[1].interval = 0.0f;
    // Only the first hardpoint, the turret mount, is checked, so a NaN in the second one is
    // harmless to the load.
    f.hardpoints.push_back({kNaN, 0, 0});
    ModelFile file;
    EXPECT_TRUE(Load(f, file)) << m_log.str();
}

// --- the shared records -----------------------------------------------------------------------

TEST_F(ModelFileTest, BinaryFileReadsLittleEndianAndStaysOnItsFile)
{
    Bytes b;
    b.U32(0x11223344u);
    b.U16(0xA1B2);
    b.F32(-2.5f);
    const std::string first = WriteFile(b.Data(), "a.bin");
    const std::string second = WriteFile(b.Data(), "b.bin");

    BinaryFile file;
    // Closing with nothing open reports false, while the close at the end, after a failed read,
    // still reports true.
    EXPECT_FALSE(file.Close());
    ASSERT_TRUE(file.Open(first));
    EXPECT_FALSE(file.Open(second));  // already open: stays on the first
    EXPECT_EQ(file.Path(), first);
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    float f32 = 0;
    ASSERT_TRUE(file.ReadU32(u32));
    ASSERT_TRUE(file.ReadU16(u16));
    // Six bytes have been read and four remain, so one item of 4 bytes fits and two do not. Asking
    // moves nothing: the float is still read whole afterwards.
    EXPECT_TRUE(file.Fits(1, 4));
    EXPECT_FALSE(file.Fits(2, 4));
    // The largest 64-bit count times 44 is more than 64 bits can hold, and the answer still has to
    // be no.
    EXPECT_FALSE(file.Fits(std::numeric_limits<std::uint64_t>::max(), 44));
    ASSERT_TRUE(file.ReadF32(f32));
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(u16, 0xA1B2);
    EXPECT_EQ(f32, -2.5f);
    EXPECT_EQ(file.BytesLeft(), 0u);
    std::uint8_t byte = 0;
    // Reading past the end fails and also leaves the file no longer good.
    EXPECT_FALSE(file.ReadU8(byte));
    EXPECT_FALSE(file.Good());
    EXPECT_TRUE(file.Close());
}

TEST(FileRecordsTest, MaterialNamesAreCutAtTheirTerminatorOrTheirSize)
{
    MaterialRecord m;
    m.SetTextureName("rocket.png");
    EXPECT_TRUE(m.HasTerminatedName());
    EXPECT_EQ(m.TextureName(), "rocket.png");
    // With all 100 bytes in use the name is taken as exactly 100 characters; reading must stop at
    // the array's end, not at the next zero in memory.
    m.textureName.fill('z');
    EXPECT_FALSE(m.HasTerminatedName());
    EXPECT_EQ(m.TextureName(), std::string(100, 'z'));
    // Setting a name that is too long keeps 99 characters, so the last byte stays free for the
    // terminator.
    m.SetTextureName(std::string(150, 'y'));
    EXPECT_EQ(m.TextureName(), std::string(99, 'y'));
}

// --- the generated models ---------------------------------------------------------------------

const std::string kDataDir = std::string(QOR_RUN_DIR) + "/data";

struct GeneratedModel {
    std::string name;
    ModelFile file;
};

// Every model the game code asks for by name, and the props the levels place.
const char* const kExpectedModels[] = {"caddy", "buggy", "pickup", "turret", "rocket", "small_rocket",
                                       "grenade", "mine", "RedCrate", "BlueCrate", "crate", "wall",
                                       "dirt", "checkpointarrow", "barrel", "fuelbarrel", "woodbox",
                                       "pillar"};

// Weights each shape's centre by its volume, as if all had the same density; 4.18879 is 4/3 of pi.
// Anything that is not a sphere is measured as a box with full sides. Without shapes the mass
// would be zero, so callers must first make sure there is one.
Vector3 CentreOfMass(const ModelFile& file)
{
    Vector3 sum;
    float mass = 0.0f;
    for (const BoundingVolume& s : file.Shapes()) {
        const float m = s.kind == BoundingVolume::Sphere ? 4.18879f * s.size[0] * s.size[0] * s.size[0]
                                                         : s.size[0] * s.size[1] * s.size[2];
        sum += s.centre * m;
        mass += m;
    }
    return sum / mass;
}

// The number of materials is that of the whole model, also when the mesh is a sub-mesh. The reader
// allows more groups than materials, but the generated models are held to the stricter rule so
// that no group is drawn untextured.
void ExpectDrawable(const std::string& name, const MeshBlock& mesh, std::uint32_t materials)
{
    EXPECT_GT(mesh.TriangleCount(), 0u) << name;
    EXPECT_LE(mesh.GroupCount(), materials) << name << ": a group without a material";
    // Triangle indices have 16 bits and cannot reach a vertex beyond 65535.
    EXPECT_LT(mesh.VertexCount(), 65536u) << name;
    for (const TriangleGroup& g : mesh.groups)
        EXPECT_GT(g.TriangleCount(), 0u) << name << ": an empty group";
}

TEST_F(ModelFileTest, EveryGeneratedModelLoadsCleanly)
{
    const fs::path folder = fs::path(kDataDir) / "Models";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".mdl")
            continue;
        // Keeps the subfolder and drops the extension, with forward slashes on every platform:
        // cars/caddy.mdl becomes "cars/caddy".
        const std::string relative = fs::relative(entry.path(), folder).replace_extension().generic_string();
        found.insert(relative);
        m_log.str("");
        ModelFile file;
        // The path as the model manager builds it, backslashes and all.
        ASSERT_TRUE(file.Load(kDataDir + "\\Models\\" + relative + ".mdl")) << relative << ": " << m_log.str();
        // Loading is not enough here: a generated model must not cause a warning either.
        EXPECT_EQ(m_log.str(), "") << relative;
        ExpectDrawable(relative, file.MainMesh(), file.MaterialCount());
        for (const SubMeshRecord& sub : file.SubMeshes())
            ExpectDrawable(relative + " sub-mesh", sub.mesh, file.MaterialCount());
        for (const MaterialRecord& m : file.Materials()) {
            // An empty texture name is accepted by the reader but fails here, because the path
            // would then be the folder itself and not a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::path(kDataDir) / "Textures" / m.TextureName()))
                << relative << " names the missing texture " << m.TextureName();
        }
        // Every model has a bounding volume that the physics can build a geom and a mass from.
        ASSERT_NE(file.FirstShape(), nullptr) << relative;
        EXPECT_TRUE(file.FirstShape()->IsKnownKind()) << relative;
    }
    // Names were stored with their subfolder, so "cars/caddy" does not stand in for "caddy"; the
    // expected models have to lie directly in the folder.
    for (const char* name : kExpectedModels)
        EXPECT_TRUE(found.count(name)) << "missing model " << name;
}

// Shadow volumes weld vertices by position and join faces along shared edges: a generated mesh
// is closed (every edge is walked once each way) and wound with its front faces outward, which
// gives it a positive volume.
void ExpectClosedOutward(const std::string& name, const MeshBlock& mesh)
{
    // Gives each distinct position a number. Vertices that differ only in normal or texture
    // coordinate share it, but positions must be exactly equal: the smallest rounding difference
    // makes two vertices and opens the edge between them.
    std::map<std::array<float, 3>, int> welded;
    std::map<std::pair<int, int>, int> edges;
    double volume = 0.0;
    for (const TriangleGroup& g : mesh.groups) {
        for (const FileTriangle& t : g.triangles) {
            int w[3];
            Vector3 p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = mesh.vertices[t.index[k]].position;
                // The number offered is the map's size before the insertion. If the position is
                // already known, emplace changes nothing and returns the old entry, so the first
                // number is kept.
                w[k] = welded.emplace(std::array<float, 3>{p[k].x, p[k].y, p[k].z}, static_cast<int>(welded.size()))
                           .first->second;
            }
            // Edges are counted by direction, from each corner to the next and from the last back
            // to the first.
            for (int k = 0; k < 3; ++k)
                ++edges[{w[k], w[(k + 1) % 3]}];
            // The signed volume of the tetrahedron between the triangle and the origin. Over a
            // closed mesh the parts outside the solid cancel, so the sum is the solid's volume
            // wherever the origin lies, and its sign depends on the winding.
            volume += Dot(p[0], Cross(p[1] - p[0], p[2] - p[1])) / 6.0;
        }
    }
    int unmatched = 0;
    // Compares how often an edge is walked each way. A tetrahedron with one face missing has three
    // edges without a partner and gives 3. Two faces walking an edge each way, as where solids
    // touch, still balance. Only zero matters, since a mismatch may be counted from both sides.
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        unmatched += std::abs(count - (back == edges.end() ? 0 : back->second));
    }
    EXPECT_EQ(unmatched, 0) << name << " has open edges";
    EXPECT_GT(volume, 0.0) << name << " faces inward";
}

// Covers the models in the list above, not whatever else lies in the folder. Each sub-mesh is
// tested by itself and has to be closed without the help of the main mesh.
TEST_F(ModelFileTest, GeneratedSolidsAreClosedAndFaceOutward)
{
    for (const char* name : kExpectedModels) {
        ModelFile file;
        ASSERT_TRUE(file.Load(kDataDir + "/Models/" + name + ".mdl")) << name;
        ExpectClosedOutward(name, file.MainMesh());
        for (const SubMeshRecord& sub : file.SubMeshes())
            ExpectClosedOutward(std::string(name) + " sub-mesh", sub.mesh);
    }
}

TEST_F(ModelFileTest, GeneratedCarsHaveWhatTheCarPhysicsNeeds)
{
    std::vector<std::string> cars;
    // The names come back without folder or extension, which is why the loop adds both again.
    ASSERT_TRUE(FileLister(kDataDir + "/models/cars/", "*.mdl", true).List(cars));
    EXPECT_NE(std::find(cars.begin(), cars.end(), "caddy"), cars.end());
    for (const std::string& name : cars) {
        SCOPED_TRACE(name);
        ModelFile file;
        ASSERT_TRUE(file.Load(kDataDir + "/models/cars/" + name + ".mdl"));
        // The chooser's copy is the model the game loads by name.
        ModelFile byName;
        ASSERT_TRUE(byName.Load(kDataDir + "/Models/" + name + ".mdl"));
        EXPECT_EQ(byName.MainMesh().VertexCount(), file.MainMesh().VertexCount());

        // Needed before the centre of mass and the first shape are used below: the one divides by
        // the total volume, the other is null without shapes.
        ASSERT_GE(file.ShapeCount(), 1u);
        for (const BoundingVolume& s : file.Shapes())
            EXPECT_EQ(s.kind, BoundingVolume::Box);
        // The boxes together have to balance at the model's origin, although the first one alone
        // is off centre. Two equal boxes at z = 1 and z = -1 would do.
        const Vector3 com = CentreOfMass(file);
        EXPECT_NEAR(com.x, 0.0f, 1e-3f);
        EXPECT_NEAR(com.y, 0.0f, 1e-3f);
        EXPECT_NEAR(com.z, 0.0f, 1e-3f);
        // The first shape is offset, so the chassis wraps it in a transform.
        EXPECT_NE(file.FirstShape()->centre, ZeroVector);

        // Four wheels: the front pair first; none reaches into a chassis shape.
        ASSERT_GE(file.SubMeshCount(), 4u);
        EXPECT_LE(file.SubMeshCount(), 6u);
        const auto& wheels = file.SubMeshes();
        EXPECT_GT(wheels[0].volume.centre.z, 0.0f);
        EXPECT_GT(wheels[1].volume.centre.z, 0.0f);
        EXPECT_LT(wheels[2].volume.centre.z, 0.0f);
        EXPECT_LT(wheels[3].volume.centre.z, 0.0f);
        // The product is negative only if the two front wheels lie on opposite sides of x = 0.
        // Which of them comes first is left open.
        EXPECT_LT(wheels[0].volume.centre.x * wheels[1].volume.centre.x, 0.0f) << "left and right";
        for (const SubMeshRecord& wheel : wheels) {
            const float r = wheel.volume.size[0];
            for (const BoundingVolume& box : file.Shapes()) {
                // Squared distance from the wheel's centre to the nearest point of the box, added
                // up axis by axis.
                float d2 = 0.0f;
                const float c[3] = {wheel.volume.centre.x, wheel.volume.centre.y, wheel.volume.centre.z};
                const float b[3] = {box.centre.x, box.centre.y, box.centre.z};
                for (int k = 0; k < 3; ++k) {
                    // How far the centre lies beyond the box's face on this axis; a negative gap
                    // means it is within the box's extent there and adds nothing. A wheel at (2,
                    // 0, 3) and a box with sides 1, 2, 3 centred on (0, 0.5, 0) have gaps 1.5,
                    // -0.5 and 1.5, so the squared distance is 4.5.
                    const float gap = std::fabs(c[k] - b[k]) - box.size[k] * 0.5f;
                    if (gap > 0.0f)
                        d2 += gap * gap;
                }
                // The wheel is treated as a full sphere, not a disc. In the example 4.5 is well
                // over 0.5 x 0.5 = 0.25. A centre inside the box gives 0 and fails for any radius.
                EXPECT_GT(d2, r * r) << "a wheel touches a chassis shape";
            }
        }

        // The turret mount sits on top of the car, the exhausts smoke.
        ASSERT_GE(file.HardpointCount(), 1u);
        EXPECT_GT(file.Hardpoints()[0].position.y, 0.0f);
        EXPECT_GE(file.EmitterCount(), 1u);
        // Stricter than for models in general: a car may have neither a group without a material
        // nor a material left over.
        EXPECT_EQ(file.MaterialCount(), file.MainMesh().GroupCount());
    }
}

TEST_F(ModelFileTest, GeneratedEntityModelsFitTheirUses)
{
    // The lambda returns nothing because ASSERT_TRUE can only be used in a void function; on
    // failure it leaves the lambda, not the test.
    auto load = [&](const std::string& name, ModelFile& file) {
        ASSERT_TRUE(file.Load(kDataDir + "/Models/" + name + ".mdl")) << name;
    };
    // Entities build their geom from the bounding volume and place it at their own position,
    // so the models are centred on it.
    for (const char* name : {"rocket", "small_rocket", "grenade", "mine", "crate", "RedCrate", "BlueCrate",
                             "wall", "dirt", "barrel", "fuelbarrel", "woodbox", "pillar"}) {
        ModelFile file;
        load(name, file);
        // Compared exactly, with no tolerance, so a generator that computes the centre must arrive
        // at true zeros.
        EXPECT_EQ(file.FirstShape()->centre, ZeroVector) << name;
    }
    ModelFile mine;
    load("mine", mine);
    EXPECT_EQ(mine.FirstShape()->kind, BoundingVolume::Sphere);

    ModelFile turret;
    load("turret", turret);
    ASSERT_TRUE(turret.HasMuzzle());
    EXPECT_GT(turret.Muzzle().z, 0.0f) << "the muzzle is ahead of the mount";

    // Props stand on the point a level gives: the pivot is the middle of the base.
    for (const char* name : {"barrel", "fuelbarrel", "woodbox", "pillar"}) {
        ModelFile prop;
        load(name, prop);
        ASSERT_TRUE(prop.HasPivot()) << name;
        // Half the height below the centre: a prop 1.2 high needs its pivot at y = -0.6. This
        // works because the shape's centre was required to be zero above.
        EXPECT_FLOAT_EQ(prop.Pivot().y, -prop.FirstShape()->size[1] * 0.5f) << name;
    }
    ModelFile wall;
    load("wall", wall);
    // Size 2 is the extent along z and size 0 the extent along x, so the wall is longer in z than
    // in x.
    EXPECT_GT(wall.FirstShape()->size[2], wall.FirstShape()->size[0]) << "long across the car's path";
}

}  // namespace
