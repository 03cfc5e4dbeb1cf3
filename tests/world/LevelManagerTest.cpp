// The level manager: loading a level (and the previous one going), the server's share of it, the
// drawing tree culled against the view, and the level still drawing after the graphics device
// has been made again.
#include "world/LevelManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Log.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/Frustum.h"
#include "render/GraphicsDevice.h"
#include "render/GraphicsFixture.h"
#include "support/GfxTestWindow.h"
#include "support/LevelData.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// A small level written byte by byte: four square leaves around the origin, each holding one
// triangle of group 0 and one of group 2, group 1 empty everywhere.

class LevelBytes {
public:
    void U8(std::uint8_t v) { data.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(std::uint8_t(v));
        U8(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8(std::uint8_t(v >> (8 * i)));
    }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Vec(const Vector3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Zeros(std::size_t n) { data.insert(data.end(), n, 0); }
    void Name(const std::string& name, std::size_t size)
    {
        std::string padded = name;
        padded.resize(size, '\0');
        data.insert(data.end(), padded.begin(), padded.end());
    }
    void Group(const std::vector<std::array<std::uint16_t, 3>>& triangles)
    {
        U16(0);
        U32(std::uint32_t(triangles.size()));
        for (const auto& t : triangles) {
            U16(0);
            for (std::uint16_t i : t) U16(i);
            U32(0);
        }
    }

    std::vector<std::uint8_t> data;
};

struct FixtureSpawn {
    std::int32_t kind;
    Vector3 position;
};

struct FixtureObject {
    std::string model;
    std::int32_t kind;
};

struct FixtureLevel {
    float version = 1.0f;
    bool tree = true;
    std::vector<FixtureSpawn> spawns;
    std::vector<FixtureObject> objects;
};

std::vector<std::uint8_t> MakeLevel(const FixtureLevel& recipe)
{
    LevelBytes b;
    b.Name("QOR", 4);
    b.F32(recipe.version);
    b.U8(recipe.tree ? 1 : 0);

    // Quadrant q spans (sx*0..sx*10, sz*0..sz*10): four vertices 4q .. 4q+3.
    const float signs[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    b.U32(16);
    for (const auto& s : signs) {
        const Vector3 corners[4] = {{0, 0, 0}, {s[0] * 10, 0, 0}, {s[0] * 10, 0, s[1] * 10}, {0, 0, s[1] * 10}};
        for (const Vector3& c : corners) {
            b.Vec(c);
            b.Vec(UnitY);
            b.U32(0xFFFFFFFFu);
            b.F32(c.x / 10);
            b.F32(c.z / 10);
            b.Zeros(8);
        }
    }
    auto first = [](int q) { return std::array<std::uint16_t, 3>{std::uint16_t(4 * q), std::uint16_t(4 * q + 1), std::uint16_t(4 * q + 2)}; };
    auto second = [](int q) { return std::array<std::uint16_t, 3>{std::uint16_t(4 * q), std::uint16_t(4 * q + 2), std::uint16_t(4 * q + 3)}; };

    b.U32(3);
    b.Group({first(0), first(1), first(2), first(3)});
    b.Group({});
    b.Group({second(0), second(1), second(2), second(3)});

    b.U32(3);
    for (int i = 0; i < 3; ++i) {
        b.Name("", 100);  // untextured
        b.Zeros(12 + 36);
    }

    b.U32(0);  // first list
    b.U8(1);   // a sun
    b.Zeros(16);
    b.Vec(Normalize(Vector3{0, -1, 0.5f}));
    b.F32(1.0f);
    b.Vec({1, 1, 1});
    b.Zeros(8);
    b.Vec({0.2f, 0.2f, 0.2f});
    b.U32(0);  // second list

    b.U32(std::uint32_t(recipe.spawns.size()));
    for (const FixtureSpawn& s : recipe.spawns) {
        b.U32(0);
        b.U32(std::uint32_t(s.kind));
        b.Vec(s.position);
        b.Vec(UnitY);
        b.Vec(UnitZ);
    }
    b.U32(0);  // third list
    b.U32(std::uint32_t(recipe.objects.size()));
    for (const FixtureObject& o : recipe.objects) {
        b.Name(o.model, 100);
        b.U32(std::uint32_t(o.kind));
        b.F32(10.0f);
        b.U16(100);
        b.U16(0);
        b.Vec({1, 2, 3});
        b.Vec(UnitY);
        b.Vec(UnitZ);
    }

    if (recipe.tree) {
        b.F32(10.0f);
        b.Vec(ZeroVector);
        b.F32(-1.0f);
        b.F32(1.0f);
        b.U8(1);
        b.Zeros(11);
        for (int q = 0; q < 4; ++q) {
            b.F32(5.0f);
            b.Vec({signs[q][0] * 5, 0, signs[q][1] * 5});
            b.F32(-1.0f);
            b.F32(1.0f);
            b.Zeros(12);
            b.U32(3);
            b.Group({first(q)});
            b.Group({});
            b.Group({second(q)});
        }
    }
    return b.data;
}

void WriteLevel(const fs::path& dataDir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(dataDir / "levels");
    std::ofstream(dataDir / "levels" / (name + ".qor"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Frustum FrustumLookingAt(const Vector3& eye, const Vector3& target, const Vector3& up = UnitY)
{
    Frustum frustum;
    frustum.Build(MatrixLookAtLH(eye, target, up), MatrixPerspectiveFovLH(0.7853982f, 4.0f / 3.0f, 0.5f, 1000.0f));
    return frustum;
}

// A working folder of the test's own, the log captured; no graphics device.
class LevelManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::current_path(m_dir.Path());
        qlog::SetLogStream(&m_log);
    }
    void TearDown() override
    {
        m_level.reset();
        qlog::SetLogStream(nullptr);
        fs::current_path(m_oldDir);
    }

    fs::path Data() const { return m_dir.Path() / "data"; }

    testsupport::TempDir m_dir;
    fs::path m_oldDir;
    std::ostringstream m_log;
    std::unique_ptr<LevelManager> m_level = std::make_unique<LevelManager>();
};

TEST_F(LevelManagerTest, HostingHandsSpawnPointsAndPlacedObjectsToTheServerInFileOrder)
{
    FixtureLevel recipe;
    recipe.spawns = {{0, {10, 0, 5}}, {3, {-4, 1, 2}}};
    recipe.objects = {{"barrel", 0}, {"crate", 1}, {"wall", 2}, {"odd", 7}};
    WriteLevel(Data(), "Hosted", MakeLevel(recipe));

    // A client: nothing is requested.
    ASSERT_TRUE(m_level->Load("Hosted"));
    EXPECT_FALSE(m_level->IsHosting());

    struct Crate {
        int prototype;
        Vector3 position;
    };
    std::vector<Crate> crates;
    std::vector<LevelManager::LevelProp> props;
    LevelManager::ServerHandOver handOver;
    handOver.spawnCrate = [&](int prototype, const Vector3& position, const Vector3& direction, const Vector3& up) {
        crates.push_back({prototype, position});
        EXPECT_EQ(direction, UnitZ);
        EXPECT_EQ(up, UnitY);
    };
    handOver.spawnProp = [&](const LevelManager::LevelProp& prop) { props.push_back(prop); };
    m_level->SetServerHandOver(handOver);
    ASSERT_TRUE(m_level->Load("Hosted"));

    ASSERT_EQ(crates.size(), 2u);
    EXPECT_EQ(crates[0].prototype, 2);
    EXPECT_EQ(crates[0].position, (Vector3{10, 0, 5}));
    EXPECT_EQ(crates[1].prototype, 1);
    ASSERT_EQ(props.size(), 4u);
    const int kinds[4] = {1, 3, 2, 255};
    const char* models[4] = {"barrel", "crate", "wall", "odd"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(props[i].propKind, kinds[i]) << i;
        EXPECT_EQ(props[i].modelName, models[i]);
        EXPECT_EQ(props[i].position, (Vector3{1, 2, 3}));
        EXPECT_EQ(props[i].mass, 10.0f);
        EXPECT_EQ(props[i].health, 100);
    }
}

TEST_F(LevelManagerTest, LoadLogsTheLevelAndAFailedLoadLeavesNoLevel)
{
    WriteLevel(Data(), "Small", MakeLevel({}));
    ASSERT_TRUE(m_level->Load("Small"));
    EXPECT_NE(m_log.str().find("LevelManager::Loading level \"Small\"\n"), std::string::npos) << m_log.str();
    EXPECT_EQ(m_level->GetName(), "Small");
    EXPECT_EQ(m_level->GetMaterialCount(), 3u);
    ASSERT_TRUE(m_level->GetRoot());
    EXPECT_EQ(m_level->GetRoot()->LeafCount(), 4u);
    // Every leaf holds one list per material; the empty group's list draws nothing.
    m_level->GetRoot()->ForEachLeaf([](const LevelQuadNode& leaf) { EXPECT_EQ(leaf.IndexLists().size(), 3u); });

    // The previous level goes first, whether the next one loads or not.
    EXPECT_FALSE(m_level->Load("Missing"));
    EXPECT_FALSE(m_level->IsLoaded());
    EXPECT_EQ(m_level->GetFile().VertexCount(), 0u);
    EXPECT_EQ(m_level->GetMaterialCount(), 0u);
    EXPECT_TRUE(m_level->GetMaterials().empty());
}

// A small file of many empty groups under a deep tree of empty leaves: what the drawing tree
// reserves must follow what the leaves hold, not leaves times the level's groups.
TEST_F(LevelManagerTest, LeavesReserveOnlyTheListsTheirGroupsJustify)
{
    constexpr std::uint32_t kGroups = 8000;
    constexpr int kDepth = 4;  // 256 leaves
    LevelBytes b;
    b.Name("QOR", 4);
    b.F32(1.0f);
    b.U8(1);
    b.U32(0);  // no vertices
    b.U32(kGroups);
    for (std::uint32_t i = 0; i < kGroups; ++i) b.Group({});
    b.U32(0);  // no materials
    b.U32(0);  // first list
    b.U8(0);   // no sun
    b.Zeros(12);
    b.U32(0);  // second list
    b.U32(0);  // spawn points
    b.U32(0);  // third list
    b.U32(0);  // level objects
    bool firstLeaf = true;
    std::function<void(int)> node = [&](int depth) {
        b.F32(10.0f);
        b.Vec(ZeroVector);
        b.F32(-1.0f);
        b.F32(1.0f);
        b.U8(depth < kDepth ? 1 : 0);
        b.Zeros(11);
        if (depth < kDepth) {
            for (int c = 0; c < 4; ++c) node(depth + 1);
            return;
        }
        // The first leaf names three (empty) groups, every other leaf none.
        b.U32(firstLeaf ? 3 : 0);
        for (int g = 0; firstLeaf && g < 3; ++g) b.Group({});
        firstLeaf = false;
    };
    node(0);
    WriteLevel(Data(), "Sparse", b.data);

    ASSERT_TRUE(m_level->Load("Sparse"));
    EXPECT_EQ(m_level->GetMaterialCount(), kGroups);
    const LevelQuadNode& root = *m_level->GetRoot();
    EXPECT_EQ(root.LeafCount(), 256u);
    std::size_t lists = 0, withLists = 0;
    root.ForEachLeaf([&](const LevelQuadNode& leaf) {
        lists += leaf.IndexLists().size();
        withLists += leaf.IndexLists().empty() ? 0 : 1;
    });
    EXPECT_EQ(lists, 3u);
    EXPECT_EQ(withLists, 1u);
    // Every list stands for a group record of at least six bytes in the file.
    EXPECT_LE(lists, b.data.size() / kLevelGroupMinSize);
}

TEST_F(LevelManagerTest, NamesThatLeaveTheLevelsFolderOrOverflowThePathAreRefused)
{
    fs::create_directories(m_dir.Path() / "outside");
    WriteLevel(m_dir.Path() / "outside", "Escape", MakeLevel({}));
    WriteLevel(Data(), std::string(63, 'a'), MakeLevel({}));
    for (const std::string& name : std::vector<std::string>{"..\\..\\outside\\levels\\Escape", "../outside/Escape", "", std::string(64, 'a')}) {
        EXPECT_FALSE(m_level->Load(name)) << name;
        EXPECT_FALSE(m_level->IsLoaded());
    }
    EXPECT_TRUE(m_level->Load(std::string(63, 'a')));
}

TEST_F(LevelManagerTest, CullingWalksOnlyTheLeavesInView)
{
    WriteLevel(Data(), "Small", MakeLevel({}));
    ASSERT_TRUE(m_level->Load("Small"));
    const LevelQuadNode& root = *m_level->GetRoot();

    // The node's box: corners 0-3 on the upper face, 4-7 on the lower, and a sphere holding them.
    EXPECT_EQ(root.Corners()[0], (Vector3{-10, 1, 10}));
    EXPECT_EQ(root.Corners()[7], (Vector3{10, -1, -10}));
    EXPECT_GE(root.BoundingRadius(), Length(Vector3{10, 1, 10}) - 1e-4f);

    std::vector<const LevelQuadNode*> leaves;
    // From high above, all of it is inside: every leaf.
    const Frustum above = FrustumLookingAt({0, 60, 0}, ZeroVector, UnitZ);
    EXPECT_EQ(root.Test(above), Frustum::Inside);
    EXPECT_EQ(root.CollectVisible(above, Frustum::Inside, leaves), 4);

    // Over the +x side looking down along +x: only the two leaves on that side.
    leaves.clear();
    const Frustum side = FrustumLookingAt({2, 4, 0}, {10, 0, 0});
    ASSERT_EQ(root.Test(side), Frustum::Intersecting);
    EXPECT_EQ(root.CollectVisible(side, Frustum::Intersecting, leaves), 2);
    for (const LevelQuadNode* leaf : leaves) EXPECT_GT(leaf->Centre().x, 0.0f);

    // Looking away from the level altogether.
    EXPECT_EQ(root.Test(FrustumLookingAt({0, 3, 30}, {0, 3, 100})), Frustum::Outside);
}

// ---------------------------------------------------------------------------------------------
// With a graphics device.

class LevelDrawTest : public rendertest::GraphicsTest {
protected:
    void SetUp() override
    {
        rendertest::GraphicsTest::SetUp();
        if (IsSkipped()) return;
        testsupport::CopyGeneratedLevel("Test_Big", m_dir.Path() / "data");
        testsupport::CopyGeneratedLevel("Arena", m_dir.Path() / "data");
    }
    void TearDown() override
    {
        m_level.reset();
        rendertest::GraphicsTest::TearDown();
    }

    bool Start()
    {
        if (!StartGraphics()) return false;
        m_level = std::make_unique<LevelManager>();
        return true;
    }

    // Draws the level alone from eye towards target over a black frame; the leaves drawn.
    int Draw(const Vector3& eye, const Vector3& target)
    {
        using namespace platform::gfx;
        const float aspect = float(Device()->BackBufferWidth()) / float(Device()->BackBufferHeight());
        const Matrix4 view = MatrixLookAtLH(eye, target, UnitY);
        const Matrix4 projection = MatrixPerspectiveFovLH(0.7853982f, aspect, 0.5f, 1000.0f);
        Device()->SetTransform(TransformType::View, view);
        Device()->SetTransform(TransformType::Projection, projection);
        Effect* shared = m_graphics->GetSharedEffect().Get();
        shared->SetMatrix("ViewProjection", view * projection);
        Frustum frustum;
        frustum.Build(view, projection);
        Device()->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
        Device()->BeginScene();
        const int drawn = m_level->Render(frustum);
        Device()->EndScene();
        return drawn;
    }

    // Pixels of the lower half of the frame that are not the black it was cleared to.
    int LitPixelsBelow()
    {
        const std::vector<uint32_t> pixels = Read();
        const int w = Device()->BackBufferWidth(), h = Device()->BackBufferHeight();
        int lit = 0;
        for (int y = h / 2; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((Pixel(pixels, x, y) & 0x00FFFFFFu) != 0) ++lit;
        return lit;
    }

    std::unique_ptr<LevelManager> m_level;
    // Made for the device recreation, which reaches the managers through the application; it
    // goes last, after every manager it could delete.
    std::unique_ptr<Application> m_app;
};

const Vector3 kAbove{0, 150, -420};

TEST_F(LevelDrawTest, TestBigLoadsTexturedAndDrawsFewerLeavesLookingAway)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_level->Load("Test_Big"));
    EXPECT_EQ(LogText().find("failed to load"), std::string::npos) << LogText();
    const BinaryLevelFile& file = m_level->GetFile();
    ASSERT_TRUE(m_level->GetVertexBuffer());
    EXPECT_EQ(m_level->GetVertexBuffer()->Capacity(), file.VertexCount());
    ASSERT_EQ(m_level->GetMaterials().size(), file.GroupCount());
    for (const auto& material : m_level->GetMaterials()) EXPECT_NE(material->texture.Get(), nullptr);
    const std::size_t leaves = m_level->GetRoot()->LeafCount();
    ASSERT_GT(leaves, 16u);

    const uint64_t before = Device()->DrawCount();
    const int across = Draw(kAbove, {0, 0, 0});
    const uint64_t acrossDraws = Device()->DrawCount() - before;
    EXPECT_GT(LitPixelsBelow(), 100000);
    const int away = Draw(kAbove, {0, 150, -1400});
    const uint64_t awayDraws = Device()->DrawCount() - before - acrossDraws;

    EXPECT_GT(across, 0);
    EXPECT_LT(size_t(across), leaves);
    EXPECT_LT(away, across);
    EXPECT_LT(awayDraws, acrossDraws);
    // Straight up into the sky: nothing.
    EXPECT_EQ(Draw({0, 150, 0}, {0, 1000, 1}), 0);
}

TEST_F(LevelDrawTest, LeavesDrawOneListPerNonEmptyGroupAndALevelWithoutTreeDrawsWhole)
{
    ASSERT_TRUE(Start());
    WriteLevel(m_dir.Path() / "data", "Small", MakeLevel({}));
    FixtureLevel flat;
    flat.tree = false;
    WriteLevel(m_dir.Path() / "data", "Flat", MakeLevel(flat));
    FixtureLevel future;
    future.version = 2.0f;
    WriteLevel(m_dir.Path() / "data", "Future", MakeLevel(future));

    struct Case {
        const char* level;
        int leaves;
        uint64_t draws;
    };
    // Four leaves of groups 0 and 2; one leaf of all three top-level groups (group 1 empty); a
    // version whose leaves are not drawn.
    for (const Case& c : {Case{"Small", 4, 8}, Case{"Flat", 1, 2}, Case{"Future", 4, 0}}) {
        ASSERT_TRUE(m_level->Load(c.level)) << c.level;
        const uint64_t before = Device()->DrawCount();
        EXPECT_EQ(Draw({0, 60, -1}, ZeroVector), c.leaves) << c.level;
        EXPECT_EQ(Device()->DrawCount() - before, c.draws) << c.level;
        EXPECT_EQ(Draw({0, 3, 30}, {0, 3, 100}), 0) << c.level;
    }
}

TEST_F(LevelDrawTest, LoadingAnotherLevelGivesBackTheFirstOnesTextures)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_level->Load("Arena"));
    std::vector<std::string> arenaOnly;
    for (const MaterialRecord& m : m_level->GetFile().Materials()) arenaOnly.push_back(m.TextureName());
    ASSERT_TRUE(m_level->Load("Test_Big"));
    for (const MaterialRecord& m : m_level->GetFile().Materials()) std::erase(arenaOnly, m.TextureName());
    ASSERT_FALSE(arenaOnly.empty());
    const TextureManager& textures = m_graphics->GetTextureManager();
    for (const std::string& name : arenaOnly) EXPECT_EQ(textures.Find(name), nullptr) << name;
    // Unloading leaves only the sky's cube.
    m_level->Unload();
    EXPECT_EQ(textures.Count(), 1u);
    EXPECT_NE(textures.Find("SkyBoxCube.dds"), nullptr);
}

TEST_F(LevelDrawTest, LevelStillDrawsAfterTheDeviceIsMadeAgain)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_level->Load("Test_Big"));
    const int leavesBefore = Draw(kAbove, ZeroVector);
    const int litBefore = LitPixelsBelow();
    ASSERT_GT(litBefore, 100000);

    // What the video options do: a device of new settings, through the application.
    m_app = std::make_unique<Application>();
    GraphicsSettings settings = m_graphics->GetSettings();
    settings.width = 800;
    settings.height = 600;
    ASSERT_TRUE(m_graphics->Create(settings));
    ASSERT_EQ(Device()->BackBufferWidth(), 800);

    ASSERT_TRUE(m_level->GetVertexBuffer());
    EXPECT_EQ(m_level->GetVertexBuffer()->Get()->GetDevice(), Device());
    EXPECT_EQ(Draw(kAbove, ZeroVector), leavesBefore);
    // The same view on a larger frame.
    EXPECT_GT(LitPixelsBelow(), litBefore);
}

}  // namespace
