#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "ModelScene.h"
#include "app/Log.h"
#include "render/BuildShadowMesh.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ShadowManager.h"
#include "render/ShadowMesh.h"

using namespace modeltest;

namespace {

// A mesh block straight from positions and triangles (one group).
MeshBlock Block(const std::vector<Vector3>& positions, const std::vector<Triangle>& triangles)
{
    MeshBlock block;
    for (const Vector3& p : positions) block.vertices.push_back(Vertex(p, UnitY));
    block.groups.resize(1);
    for (const Triangle& t : triangles) {
        FileTriangle f;
        f.index = t;
        block.groups[0].triangles.push_back(f);
    }
    return block;
}

MeshBlock FromSpec(const MeshSpec& recipe)
{
    MeshBlock block;
    block.vertices.assign(recipe.vertices.begin(), recipe.vertices.end());
    for (const auto& group : recipe.groups) {
        TriangleGroup g;
        for (const Triangle& t : group) {
            FileTriangle f;
            f.index = t;
            g.triangles.push_back(f);
        }
        block.groups.push_back(g);
    }
    return block;
}

MeshBlock Cube()
{
    MeshSpec recipe;
    AddBox(recipe, 0, {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    return FromSpec(recipe);
}

const Vector3 kLight = Normalize(Vector3(0.3f, -0.8f, 0.5f));

// The volume as the effect stretches it: vertices whose face normal points along the light move
// far along it.
std::vector<Vector3> Extruded(const ShadowMesh& mesh, const Vector3& light)
{
    std::vector<Vector3> out;
    for (const ShadowVertex& v : mesh.volumeVertices)
        out.push_back(Dot(v.normal, light) > 0.0f ? v.position + light * 100.0f : v.position);
    return out;
}

float Area(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return Length(Cross(b - a, c - a)) * 0.5f;
}

// Side quads (two triangles each) of a volume that have opened up.
int OpenedQuads(const ShadowMesh& mesh, const std::vector<Vector3>& positions)
{
    int opened = 0;
    const auto& idx = mesh.volumeIndices;
    for (size_t q = 0; q + 6 <= idx.size(); q += 6) {
        const float area = Area(positions[idx[q]], positions[idx[q + 1]], positions[idx[q + 2]]) +
                           Area(positions[idx[q + 3]], positions[idx[q + 4]], positions[idx[q + 5]]);
        if (area > 1e-3f) ++opened;
    }
    return opened;
}

}  // namespace

// --- building the volume ------------------------------------------------------------------------

struct VolumeCase {
    const char* name;
    MeshBlock block;
    size_t welded;
    size_t vertices;
    size_t indices;
    uint32_t openEdges;
};

std::vector<VolumeCase> VolumeCases()
{
    const std::vector<Vector3> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return {
        {"tetrahedron", Block(tetra, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}), 4, 12, 36, 0},
        {"lone triangle", Block({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}), 3, 9, 18, 3},
        {"two triangles on one edge", Block({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}), 4,
         14, 30, 4},
        // Each corner has three vertices of different normals: they weld into one.
        {"closed cube", Cube(), 8, 36, 108, 0},
        {"no triangles", Block({{0, 0, 0}}, {}), 1, 0, 0, 0},
    };
}

TEST(ShadowMeshTest, VolumeCountsFollowTheFacesAndTheirEdges)
{
    for (const VolumeCase& c : VolumeCases()) {
        SCOPED_TRACE(c.name);
        ShadowMesh mesh;
        ASSERT_TRUE(BuildShadowGeometry(mesh, c.block));
        EXPECT_EQ(mesh.welded.size(), c.welded);
        EXPECT_EQ(mesh.faces.size(), size_t(c.block.TriangleCount()));
        EXPECT_EQ(mesh.volumeVertices.size(), c.vertices);
        EXPECT_EQ(mesh.volumeIndices.size(), c.indices);
        EXPECT_EQ(mesh.openEdgeCount, c.openEdges);
        for (uint16_t i : mesh.volumeIndices) ASSERT_LT(i, mesh.volumeVertices.size());
        // Before the effect stretches it, every side is a quad of zero area.
        std::vector<Vector3> unmoved;
        for (const ShadowVertex& v : mesh.volumeVertices) unmoved.push_back(v.position);
        EXPECT_EQ(OpenedQuads(mesh, unmoved), 0);
    }
}

TEST(ShadowMeshTest, FacesCarryTheirUnnormalisedNormal)
{
    ShadowMesh mesh;
    ASSERT_TRUE(BuildShadowGeometry(mesh, Block({{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}, {{0, 1, 2}})));
    ASSERT_EQ(mesh.faces.size(), 1u);
    // (P2 - P1) x (P1 - P0): twice the area long, pointing away from the clockwise front.
    EXPECT_EQ(mesh.faces[0].normal, Vector3(0, 0, 4));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.volumeVertices[size_t(k)].normal, Vector3(0, 0, 4));
    // The open edges' extra vertices carry the reversed normal.
    for (size_t k = 3; k < mesh.volumeVertices.size(); ++k) EXPECT_EQ(mesh.volumeVertices[k].normal, Vector3(0, 0, -4));
}

TEST(ShadowMeshTest, ACubeLitObliquelyOpensSixSidesAlongItsSilhouette)
{
    ShadowMesh mesh;
    ASSERT_TRUE(BuildShadowGeometry(mesh, Cube()));
    // Three faces see the light and three do not: the silhouette is the six edges between them.
    EXPECT_EQ(OpenedQuads(mesh, Extruded(mesh, kLight)), 6);
    // Straight down, only the top is lit: the four edges around it.
    EXPECT_EQ(OpenedQuads(mesh, Extruded(mesh, Vector3(0, -1, 0))), 4);

    // The sides are wound alike: with the faces (turned round, as the sides see them) they close
    // into a surface where every edge is walked once each way. (The edges between two copies of
    // one corner only ever join equal positions: they bound no area, stretched or not.)
    std::map<std::pair<int, int>, int> walked;
    auto walk = [&](int from, int to) {
        if (mesh.volumeVertices[size_t(from)].position != mesh.volumeVertices[size_t(to)].position)
            ++walked[{from, to}];
    };
    const auto& idx = mesh.volumeIndices;
    for (size_t t = 0; t < idx.size(); t += 3)
        for (size_t k = 0; k < 3; ++k) walk(idx[t + k], idx[t + (k + 1) % 3]);
    for (int f = 0; f < int(mesh.faces.size()); ++f)
        for (int k = 0; k < 3; ++k) walk(3 * f + (k + 1) % 3, 3 * f + k);
    EXPECT_EQ(walked.size(), 18u * 4u + 12u * 3u);  // four per side quad, three per face
    for (const auto& [edge, count] : walked) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(walked.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

TEST(ShadowMeshTest, AnIndexPastTheVerticesIsRefusedWithoutReadingIt)
{
    std::ostringstream log;
    qlog::SetLogStream(&log);
    ShadowMesh mesh;
    EXPECT_FALSE(BuildShadowGeometry(mesh, Block({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {1, 2, 3}})));
    qlog::SetLogStream(nullptr);
    EXPECT_NE(log.str().find("<BuildShadowMesh> triangle 1 of group 0 uses vertex 3 of 3"), std::string::npos)
        << log.str();
    EXPECT_TRUE(mesh.welded.empty());
    EXPECT_TRUE(mesh.faces.empty());
    EXPECT_TRUE(mesh.volumeVertices.empty());
    EXPECT_TRUE(mesh.volumeIndices.empty());
}

TEST(ShadowMeshTest, AVolumeBeyondSixteenBitIndicesCastsNoShadow)
{
    // Separate triangles take nine volume vertices each: 7282 of them need 65538.
    std::vector<Vector3> positions;
    std::vector<Triangle> triangles;
    for (int t = 0; t < 7282; ++t) {
        const float x = float(t);
        const auto base = uint16_t(positions.size());
        positions.insert(positions.end(), {{x, 0, 0}, {x, 1, 0}, {x + 0.5f, 0, 0}});
        triangles.push_back({base, uint16_t(base + 1), uint16_t(base + 2)});
    }
    std::ostringstream log;
    qlog::SetLogStream(&log);
    ShadowMesh mesh;
    EXPECT_TRUE(BuildShadowGeometry(mesh, Block(positions, triangles)));
    qlog::SetLogStream(nullptr);
    EXPECT_NE(log.str().find("needs 65538 vertices"), std::string::npos) << log.str();
    EXPECT_TRUE(mesh.volumeVertices.empty());
    EXPECT_TRUE(mesh.volumeIndices.empty());
    EXPECT_EQ(mesh.faces.size(), 7282u);
}

// --- the shadow manager on a device --------------------------------------------------------------

class ShadowManagerTest : public ModelSceneTest {
protected:
    ShadowManager& Shadows() { return m_models->GetShadowManager(); }

    // A box of 1 x 1 x 1 standing on a wide floor at y = 0.
    void WriteScene()
    {
        ModelRecipe floor;
        AddQuad(floor.main, 0, {Vector3(-10, 0, -10), Vector3(10, 0, -10), Vector3(10, 0, 10), Vector3(-10, 0, 10)},
                UnitY);
        floor.shapes.push_back(BoxShape({0, -0.5f, 0}, {20, 1, 20}));
        WriteModel("floor", floor);
        ModelRecipe box;
        AddBox(box.main, 0, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
        box.shapes.push_back(BoxShape({0, 0.5f, 0}, {1, 1, 1}));
        WriteModel("box", box);
    }

    // Draws a frame as the scene does up to the shadows: the level (here the floor), the queue
    // reset, the entities (the box). Returns the back buffer before and after the shadows.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> DrawScene(ModelHandle& floor, ModelHandle& box)
    {
        Shared()->SetVector("lightdir", Vector4(kLight.x, kLight.y, kLight.z, 1.0f));
        LookAt({3, 6, 5}, {0, 0.5f, 0});
        Device()->BeginScene();
        Clear(0xFF203040u);
        floor->Draw({0, 0, 0}, IdentityMatrix);
        Shadows().ResetQueue();
        box->Draw({0, 0, 0}, IdentityMatrix);
        const auto before = Read();
        Shadows().Render();
        const auto after = Read();
        Shadows().ResetQueue();
        Device()->EndScene();
        return {before, after};
    }

    // On the floor inside the box's shadow, on the floor in the open, and on the box's lit top.
    const Vector3 kShadowed{0.6f, 0.0f, 0.9f};
    const Vector3 kOpen{-1.5f, 0.0f, -1.5f};
    const Vector3 kTop{0.0f, 1.0f, 0.0f};
};

TEST_F(ShadowManagerTest, InitMakesTheQuadAndTheBuffersOnceAndReleaseForgetsThem)
{
    ASSERT_TRUE(Start()) << LogText();
    EXPECT_TRUE(Shadows().IsEnabled());
    ASSERT_TRUE(Shadows().IsReady());
    ASSERT_NE(Shadows().QuadBuffer(), nullptr);
    EXPECT_EQ(Shadows().QuadBuffer()->Capacity(), 4u);
    // The corners cover the back buffer.
    const auto* corners = reinterpret_cast<const float*>(Shadows().QuadBuffer()->Get()->Contents());
    EXPECT_EQ(corners[12], 640.0f);
    EXPECT_EQ(corners[13], 480.0f);
    EXPECT_EQ(Shadows().Capacity(), ShadowManager::kDefaultCapacity);
    ASSERT_NE(Shadows().VolumeBuffer(), nullptr);
    const VertexBuffer* volume = Shadows().VolumeBuffer();

    // Again (start-up does it twice): the quad is made anew, the volume buffer is big enough.
    ASSERT_TRUE(m_models->Init());
    EXPECT_EQ(Shadows().VolumeBuffer(), volume);
    ASSERT_TRUE(Shadows().Init(30000));
    EXPECT_EQ(Shadows().Capacity(), 30000u);
    EXPECT_EQ(Shadows().VolumeBuffer()->Capacity(), 30000u);

    Shadows().QueueCaster(IdentityMatrix, nullptr);
    EXPECT_TRUE(Shadows().Queue().empty());
    Model standalone;
    Shadows().QueueCaster(IdentityMatrix, &standalone);
    EXPECT_EQ(Shadows().Queue().size(), 1u);
    Shadows().Render();  // a model without a volume draws none
    EXPECT_TRUE(Shadows().Queue().empty());

    Shadows().Release();
    EXPECT_FALSE(Shadows().IsReady());
    EXPECT_TRUE(Shadows().IsEnabled());
    EXPECT_EQ(Shadows().QuadBuffer(), nullptr);
    EXPECT_EQ(Shadows().VolumeBuffer(), nullptr);
    EXPECT_EQ(Shadows().Capacity(), 0u);
    Shadows().QueueCaster(IdentityMatrix, &standalone);
    EXPECT_TRUE(Shadows().Queue().empty());
    const auto drawn = Device()->DrawCount();
    Shadows().Render();
    EXPECT_EQ(Device()->DrawCount(), drawn);
    EXPECT_EQ(LogText().find("Unable"), std::string::npos) << LogText();
}

TEST_F(ShadowManagerTest, WithShadowsOffNothingIsMadeQueuedOrDrawn)
{
    WriteScene();
    ASSERT_TRUE(Start(false)) << LogText();
    EXPECT_FALSE(Shadows().IsEnabled());
    EXPECT_EQ(Shadows().QuadBuffer(), nullptr);
    EXPECT_EQ(Shadows().VolumeBuffer(), nullptr);
    ModelHandle floor, box;
    ASSERT_TRUE(floor.Load("floor"));
    ASSERT_TRUE(box.Load("box"));
    // The volume is built all the same.
    EXPECT_EQ(box->Shadow().VertexCount(), 36u);
    EXPECT_TRUE(box->Shadow().HasBuffers());

    const auto [before, after] = DrawScene(floor, box);
    EXPECT_TRUE(Shadows().Queue().empty());
    EXPECT_EQ(before, after);
}

TEST_F(ShadowManagerTest, TheBoxDarkensTheFloorBehindItAndNothingElse)
{
    WriteScene();
    ASSERT_TRUE(Start()) << LogText();
    ModelHandle floor, box;
    ASSERT_TRUE(floor.Load("floor"));
    ASSERT_TRUE(box.Load("box"));
    const auto [before, after] = DrawScene(floor, box);
    EXPECT_TRUE(Shadows().Queue().empty());

    // The scene is there: the lit floor and the box's top differ from the clear colour.
    EXPECT_FALSE(testsupport::ColorNear(PixelOf(before, kShadowed), 0xFF203040u, 8));
    EXPECT_FALSE(testsupport::ColorNear(PixelOf(before, kTop), 0xFF203040u, 8));
    // Darkened in the shadow, untouched in the open and on the lit box.
    EXPECT_LT(Brightness(PixelOf(after, kShadowed)), Brightness(PixelOf(before, kShadowed)) * 3 / 4)
        << std::hex << PixelOf(before, kShadowed) << " -> " << PixelOf(after, kShadowed);
    EXPECT_EQ(PixelOf(after, kOpen), PixelOf(before, kOpen));
    EXPECT_EQ(PixelOf(after, kTop), PixelOf(before, kTop));

    // Only the shadow changed: the changed pixels lie on the floor's side of the box away from
    // the light, and there are a fair number of them.
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_GT(changed, 500);
    EXPECT_LT(changed, int(after.size()) / 4);
}
