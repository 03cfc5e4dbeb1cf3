/*
 * Checks how models are loaded, shared, drawn and freed, starting from real files. A test
 * describes a model as a recipe, writes it as a .mdl file into its own folder, and lets Start
 * bring up the device and the manager. Models are then fetched by name, as raw pointers or through
 * handles that give their reference back on their own. Results are read from reference counts,
 * vertex buffers, the draw counter, matrices, the shadow queue, the log and the pixels. Where the
 * exact log text or a number of draws matters, the log is emptied or the counter sampled just
 * before the step under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ModelScene.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/ImageWriter.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ModelManager.h"
#include "render/ShadowManager.h"

using namespace modeltest;

namespace {

// The box and its shape record share one centre, half a unit above the origin. Materials stay
// empty unless a test passes some, so a plain box needs no texture file.
ModelRecipe BoxModel(std::vector<std::string> materials = {})
{
    ModelRecipe recipe;
    AddBox(recipe.main, 0, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    recipe.shapes.push_back(BoxShape({0, 0.5f, 0}, {1, 1, 1}));
    recipe.materials = std::move(materials);
    return recipe;
}

// Reads the vertices back from the mesh's vertex buffer and not from the file, so a test sees what
// loading made of them. The mesh must have its buffers, and the pointer is good only while they
// live.
const ModelVertex* DeviceVertices(const ModelMesh& mesh)
{
    return reinterpret_cast<const ModelVertex*>(mesh.Vertices()->Get()->Contents());
}

const char* const kStars = "******************************************\n";

}  // namespace

class ModelManagerTest : public ModelSceneTest {};

TEST_F(ModelManagerTest, OneModelPerNameCountedByItsUsersAndFreedAtZero)
{
    WriteModel("crate", BoxModel());
    ASSERT_TRUE(Start()) << LogText();
    Model* first = m_models->Load("crate");
    ASSERT_NE(first, nullptr) << LogText();
    EXPECT_EQ(first->ReferenceCount(), 1);
    EXPECT_EQ(m_models->Load("crate"), first);
    EXPECT_EQ(first->ReferenceCount(), 2);

    // A model that is not the manager's leaves the counts alone.
    Model stranger;
    m_models->Release(&stranger);
    m_models->Release(nullptr);
    EXPECT_EQ(first->ReferenceCount(), 2);

    m_models->Release(first);
    // Two references were taken, so the first release leaves the model loaded (2 to 1) and the
    // second removes it (1 to 0).
    EXPECT_EQ(m_models->Find("crate"), first);
    EXPECT_EQ(first->ReferenceCount(), 1);
    m_models->Release(first);
    EXPECT_EQ(m_models->Find("crate"), nullptr);
    EXPECT_EQ(m_models->Count(), 0u);

    // The next load reads the file again: without it there is nothing to load.
    std::filesystem::remove(m_dir.Path() / "data" / "Models" / "crate.mdl");
    EXPECT_EQ(m_models->Load("crate"), nullptr);
    EXPECT_EQ(m_models->Load("missing"), nullptr);
    // Asked twice, since a failed load must leave no entry behind for a second request to find.
    EXPECT_EQ(m_models->Load("missing"), nullptr);
    EXPECT_EQ(m_models->Count(), 0u);
}

TEST_F(ModelManagerTest, HandlesHoldOneReferenceEachAndMoveIt)
{
    WriteModel("crate", BoxModel());
    ASSERT_TRUE(Start());
    ModelHandle a;
    EXPECT_TRUE(a.IsEmpty());
    ASSERT_TRUE(a.Load("crate"));
    {
        ModelHandle b;
        ASSERT_TRUE(b.Load("crate"));
        EXPECT_EQ(b.Get(), a.Get());
        EXPECT_EQ(a->ReferenceCount(), 2);
        // The move hands b's reference over: the count stays at 2 where a copy would make it 3,
        // and b has nothing to give back when the block ends. Only c releases there, which takes
        // the count to 1.
        ModelHandle c(std::move(b));
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c.Get(), a.Get());
        EXPECT_EQ(a->ReferenceCount(), 2);
    }
    EXPECT_EQ(a->ReferenceCount(), 1);
    // Loading another name gives the first back.
    EXPECT_FALSE(a.Load("missing"));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(m_models->Count(), 0u);
}

TEST_F(ModelManagerTest, NamesThatDoNotFitThePathOrLeaveTheFolderLoadNothing)
{
    // Files exist for the longest allowed name and for one a character longer, so the second load
    // is refused for its length and not for want of a file.
    const std::string longest(ModelManager::kMaxNameLength, 'n');
    WriteModel(longest, BoxModel());
    WriteModel(longest + "n", BoxModel());
    // Lies one folder above Models, where both spellings of the parent path would find it. The
    // namespace is spelled out because the fixture's own WriteModel hides the free function and
    // writes into Models.
    modeltest::WriteModel(m_dir.Path() / "data" / "outside.mdl", BoxModel());
    ASSERT_TRUE(Start());
    EXPECT_NE(m_models->Load(longest), nullptr);
    EXPECT_EQ(m_models->Load(longest + "n"), nullptr);
    EXPECT_EQ(m_models->Load("..\\outside"), nullptr);
    EXPECT_EQ(m_models->Load("../outside"), nullptr);
    EXPECT_EQ(m_models->Count(), 1u);
}

TEST_F(ModelManagerTest, ReleaseAllListsTheModelsDestroysThemAndLeavesHandlesHarmless)
{
    CopyGeneratedModel("caddy");
    WriteModel("crate", BoxModel());
    ASSERT_TRUE(Start());
    ModelHandle crate, crateAgain, caddy, missing;
    ASSERT_TRUE(crate.Load("crate"));
    ASSERT_TRUE(crateAgain.Load("crate"));
    ASSERT_TRUE(caddy.Load("caddy")) << LogText();
    EXPECT_FALSE(missing.Load("missing"));

    m_log.str("");
    m_models->ReleaseAll();
    // The list counts models, not references: three handles hold two models. Caddy comes first
    // although the crate was loaded before it.
    EXPECT_EQ(LogText(), std::string(kStars) + "*ModelManager - 2 models in memory:\n*    caddy\n*    crate\n" + kStars);
    EXPECT_EQ(m_models->Count(), 0u);
    EXPECT_TRUE(crate.IsEmpty());
    EXPECT_TRUE(caddy.IsEmpty());

    // A fresh crate is not touched by the stale handles giving back what they no longer hold.
    ModelHandle fresh;
    ASSERT_TRUE(fresh.Load("crate"));
    crate.Release();
    // Assigning an empty handle is the second way, besides Release, for a stale handle to give up
    // what it held. Neither may lower the fresh crate's count of 1.
    crateAgain = ModelHandle();
    EXPECT_EQ(fresh->ReferenceCount(), 1);
    EXPECT_EQ(m_models->Count(), 1u);
    // Drawing through an emptied handle draws nothing.
    const auto drawn = Device()->DrawCount();
    caddy.Draw({}, {});
    EXPECT_EQ(Device()->DrawCount(), drawn);
}

TEST_F(ModelManagerTest, TheCaddyLoadsWithItsWheelsAndDrawsAsACar)
{
    CopyGeneratedModel("caddy");
    ASSERT_TRUE(Start());
    m_log.str("");
    ModelHandle caddy;
    ASSERT_TRUE(caddy.Load("caddy")) << LogText();
    EXPECT_EQ(LogText(), "");
    const Model& model = *caddy.Get();
    ASSERT_GE(model.SubMeshCount(), 4u);
    ASSERT_NE(model.MainMesh(), nullptr);
    EXPECT_TRUE(model.MainMesh()->HasBuffers());
    EXPECT_EQ(model.MaterialCount(), model.File().MaterialCount());
    for (const Material& m : model.Materials()) EXPECT_FALSE(m.texture.IsEmpty());
    EXPECT_TRUE(model.Shadow().HasBuffers());
    EXPECT_GT(model.Shadow().VertexCount(), 0u);

    // Each wheel is drawn around its own centre.
    ModelFile file;
    // Parses the source file again without the manager, which gives the untouched positions and
    // centres to compare the device's vertices with.
    ASSERT_TRUE(file.Load((kRunData / "Models" / "caddy.mdl").string()));
    for (uint32_t i = 0; i < model.SubMeshCount(); ++i) {
        const SubMeshRecord& sub = file.SubMeshes()[i];
        const ModelVertex* v = DeviceVertices(model.SubMesh(i));
        const Vector3 expected = sub.mesh.vertices[0].position - sub.volume.centre;
        EXPECT_NEAR(v[0].position.x, expected.x, 1e-5f);
        EXPECT_NEAR(v[0].position.y, expected.y, 1e-5f);
        EXPECT_NEAR(v[0].position.z, expected.z, 1e-5f);
    }

    // The car from behind and above: body at the chassis, wheels where the physics puts them.
    LookAt({0, 10, -24}, {0, 0, 0});
    // Eight transforms are more than a handle draws, so the draw has to stop at its own limit
    // whatever the length of the list. Entries past the car's sub-meshes keep their default.
    std::vector<BodyTransform> wheels(8);
    for (uint32_t i = 0; i < model.SubMeshCount() && i < wheels.size(); ++i)
        wheels[i].position = file.SubMeshes()[i].volume.centre;
    Device()->BeginScene();
    Clear(0xFF000000u);
    const auto drawn = Device()->DrawCount();
    caddy.Draw({}, wheels);
    Device()->EndScene();
    // One draw per group of the body and of every wheel the car has (at most six), one pass each.
    uint64_t groups = model.MainMesh()->GroupCount();
    for (uint32_t i = 0; i < std::min<uint32_t>(model.SubMeshCount(), ModelHandle::kMaxWheels); ++i)
        groups += model.SubMesh(i).GroupCount();
    EXPECT_EQ(Device()->DrawCount() - drawn, groups);
    // Only the body is queued as a caster.
    ASSERT_EQ(m_models->GetShadowManager().Queue().size(), 1u);
    EXPECT_EQ(m_models->GetShadowManager().Queue()[0].model, &model);

    const auto pixels = Read();
    // The first and last pixel of the 640 by 480 image keep the clear colour, so the car has not
    // filled the frame. The 5000 pixels asked for below are under 2 percent of the image.
    EXPECT_EQ(Pixel(pixels, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(pixels, 639, 479), 0xFF000000u);
    const auto covered = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFF000000u; });
    EXPECT_GT(covered, 5000);
}

TEST_F(ModelManagerTest, FileVerticesBecomeDeviceVerticesWheelsAroundTheirCentre)
{
    ModelRecipe recipe;
    recipe.main.vertices = {Vertex({0, 0, 0}, {0, 0, -1}, 0.5f, 0.25f, 0xFF112233u), Vertex({0, 1, 0}, {0, 0, -1}),
                          Vertex({1, 0, 0}, {0, 0, -1})};
    recipe.main.groups = {{{0, 1, 2}}};
    recipe.shapes.push_back(BoxShape({0, 0, 0}, {1, 1, 1}));
    SubMeshSpec wheel;
    wheel.mesh.vertices = {Vertex({1, 2, 4}, {1, 0, 0}), Vertex({1, 3, 3}, {1, 0, 0}), Vertex({1, 2, 2}, {1, 0, 0})};
    wheel.mesh.groups = {{{0, 1, 2}}};
    wheel.volume.kind = BoundingVolume::Sphere;
    wheel.volume.size = {0.5f, 0.5f, 0.5f};
    // Sub-mesh vertices are stored in the model's space, and loading subtracts this centre: the
    // first vertex (1, 2, 4) less (1, 2, 3) leaves the (0, 0, 1) checked below.
    wheel.volume.centre = {1, 2, 3};
    recipe.subMeshes.push_back(wheel);
    WriteModel("wheeled", recipe);
    ASSERT_TRUE(Start());
    Model* model = m_models->Load("wheeled");
    ASSERT_NE(model, nullptr) << LogText();
    const ModelVertex* body = DeviceVertices(*model->MainMesh());
    EXPECT_EQ(body[0].position, Vector3(0, 0, 0));
    EXPECT_EQ(body[0].normal, Vector3(0, 0, -1));
    EXPECT_EQ(body[0].colour, 0xFF112233u);
    EXPECT_EQ(body[0].u, 0.5f);
    // The v coordinate is flipped on loading, 1 - 0.25 = 0.75, while u is taken over as it is.
    EXPECT_EQ(body[0].v, 0.75f);
    ASSERT_EQ(model->SubMeshCount(), 1u);
    EXPECT_EQ(DeviceVertices(model->SubMesh(0))[0].position, Vector3(0, 0, 1));
    // The main mesh keeps its place; the wheel casts no shadow of its own.
    EXPECT_EQ(model->Shadow().faces.size(), 1u);
}

TEST_F(ModelManagerTest, GroupsWithoutATextureDrawUntextured)
{
    // Three quads side by side facing the camera: a red texture, a texture that is missing, and
    // a group past the two materials.
    ModelRecipe recipe;
    for (int g = 0; g < 3; ++g) {
        // The quads are one unit wide and 1.5 apart. Their left edges fall at -2, -0.5 and 1, so
        // their centres lie at -1.5, 0 and 1.5, the points sampled below.
        const float x = float(g) * 1.5f - 2.0f;
        AddQuad(recipe.main, size_t(g), {Vector3(x, -0.5f, 0), Vector3(x + 1, -0.5f, 0), Vector3(x + 1, 0.5f, 0),
                                       Vector3(x, 0.5f, 0)},
                {0, 0, -1});
    }
    recipe.shapes.push_back(BoxShape({0, 0, 0}, {4, 1, 1}));
    recipe.materials = {"red.png", "missing.png"};
    WriteModel("panels", recipe);
    ASSERT_TRUE(platform::gfx::WriteImageFile((m_dir.Path() / "data" / "Textures" / "red.png").string(), 4, 4,
                                              std::vector<uint32_t>(16, 0xFFFF0000u)));
    ASSERT_TRUE(Start());
    Model* model = m_models->Load("panels");
    ASSERT_NE(model, nullptr) << LogText();
    ASSERT_EQ(model->MaterialCount(), 2u);
    EXPECT_FALSE(model->Materials()[0].texture.IsEmpty());
    // A texture that cannot be found leaves an empty handle in its slot and does not fail the
    // load, so the material numbers still match the groups.
    EXPECT_TRUE(model->Materials()[1].texture.IsEmpty());

    LookAt({0, 0, -5}, {0, 0, 0});
    Device()->BeginScene();
    Clear(0xFF000000u);
    model->Draw({0, 0, 0}, IdentityMatrix);
    Device()->EndScene();
    const auto pixels = Read();
    auto channels = [](uint32_t c) { return std::array<int, 3>{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}; };
    const auto red = channels(PixelOf(pixels, {-1.5f, 0, 0}));
    EXPECT_GT(red[0], 100);
    EXPECT_LT(red[1], 20);
    for (float x : {0.0f, 1.5f}) {
        const auto plain = channels(PixelOf(pixels, {x, 0, 0}));
        EXPECT_GT(plain[0], 100) << x;
        // Without a texture the three channels come out nearly equal. Red carried over from the
        // quad drawn before would push them apart.
        EXPECT_NEAR(plain[0], plain[1], 20) << x;
        EXPECT_NEAR(plain[1], plain[2], 20) << x;
    }
}

TEST_F(ModelManagerTest, WorldMatricesComeFromThePhysicsRotationOrTheOrientation)
{
    WriteModel("crate", BoxModel());
    ASSERT_TRUE(Start());
    ModelHandle crate;
    ASSERT_TRUE(crate.Load("crate"));
    LookAt({0, 2, -5}, {0, 0, 0});

    // The physics hands rotations as rows applied to column vectors: a quarter turn about z.
    Matrix4 quarterTurn;
    // Only the four elements of the turn are set. The others must already be those of the
    // identity, as the expected matrix has 1 in _33.
    quarterTurn._11 = 0; quarterTurn._12 = -1;
    quarterTurn._21 = 1; quarterTurn._22 = 0;
    // One way of placing the crate and the matrix it must give. Up and forward are read only when
    // oriented is set; otherwise quarterTurn is used.
    struct Case {
        const char* name;
        bool oriented;
        Vector3 position, up, forward;
        Matrix4 expected;
    };
    // The rows of an oriented matrix are up x forward, up, forward and the position. Along x the
    // first row is (0,1,0) x (1,0,0) = (0,0,-1); axes of length 2 and 3 give (0,2,0) x (0,0,3) =
    // (6,0,0). The physics rotation is transposed for row vectors, so its -1 moves from the first
    // row to the second.
    const Case cases[] = {
        {"oriented along z", true, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, IdentityMatrix},
        {"oriented along x", true, {1, 2, 3}, {0, 1, 0}, {1, 0, 0},
         Matrix4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1)},
        {"unnormalised axes used as given", true, {0, 0, 0}, {0, 2, 0}, {0, 0, 3},
         Matrix4(6, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1)},
        {"physics rotation", false, {4, 5, 6}, {}, {}, Matrix4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each draw queues a caster, so the queue is emptied to make entry 0 the one of this case.
        m_models->GetShadowManager().ResetQueue();
        if (c.oriented) crate->DrawOriented(c.position, c.up, c.forward);
        else crate->Draw(c.position, quarterTurn);
        EXPECT_EQ(Device()->GetTransform(platform::gfx::TransformType::World), c.expected);
        Matrix4 world, worldView;
        ASSERT_TRUE(platform::Succeeded(Shared()->GetMatrix("World", world)));
        ASSERT_TRUE(platform::Succeeded(Shared()->GetMatrix("WorldView", worldView)));
        EXPECT_EQ(world, c.expected);
        EXPECT_EQ(worldView, c.expected * m_view);
        ASSERT_EQ(m_models->GetShadowManager().Queue().size(), 1u);
        EXPECT_EQ(m_models->GetShadowManager().Queue()[0].world, c.expected);
    }
}

TEST_F(ModelManagerTest, AModelWithoutTrianglesLoadsDrawsNothingAndCastsNoShadow)
{
    WriteModel("nothing", ModelRecipe{});
    ASSERT_TRUE(Start());
    Model* model = m_models->Load("nothing");
    ASSERT_NE(model, nullptr) << LogText();
    EXPECT_EQ(model->MaterialCount(), 0u);
    EXPECT_FALSE(model->Shadow().HasBuffers());
    LookAt({0, 2, -5}, {0, 0, 0});
    const auto drawn = Device()->DrawCount();
    model->Draw({0, 0, 0}, IdentityMatrix);
    EXPECT_EQ(Device()->DrawCount(), drawn);
    // Its volume draws nothing: the shadows draw only their screen quad.
    m_models->GetShadowManager().Render();
    EXPECT_EQ(Device()->DrawCount(), drawn + 1);
}

TEST_F(ModelManagerTest, ANewDeviceKeepsTheModelsAndTheirHandles)
{
    WriteModel("crate", BoxModel());
    ASSERT_TRUE(Start());
    ModelHandle crate;
    ASSERT_TRUE(crate.Load("crate"));
    // Kept to show that the model object itself survives. Handles hold its address, so the buffers
    // may be thrown away and made again but the model may not.
    const Model* before = crate.Get();

    m_log.str("");
    m_models->OnDeviceLost();
    EXPECT_EQ(LogText(), std::string(kStars) + "*ModelManager - 1 models in memory:\n*    crate\n" + kStars);
    EXPECT_FALSE(crate->MainMesh()->HasBuffers());
    EXPECT_FALSE(crate->Shadow().HasBuffers());
    EXPECT_FALSE(m_models->GetShadowManager().IsReady());

    GraphicsSettings settings = m_graphics->GetSettings();
    settings.width = 320;
    settings.height = 240;
    // The order counts: OnDeviceLost gives up the buffers, Create makes a device of another size,
    // and Init then rebuilds the buffers of the models already loaded.
    ASSERT_TRUE(m_graphics->Create(settings));
    ASSERT_TRUE(m_models->Init());
    ASSERT_EQ(crate.Get(), before);
    EXPECT_EQ(crate->ReferenceCount(), 1);
    EXPECT_TRUE(crate->MainMesh()->HasBuffers());
    EXPECT_TRUE(crate->Shadow().HasBuffers());
    EXPECT_TRUE(m_models->GetShadowManager().IsReady());

    // Set after Create, because the aspect ratio comes from the new back buffer. The camera aims
    // at the point read below, which therefore lands at pixel (160, 120) of 320 by 240.
    LookAt({0, 2, -5}, {0, 0.5f, 0});
    Device()->BeginScene();
    Clear(0xFF000000u);
    crate->Draw({0, 0, 0}, IdentityMatrix);
    Device()->EndScene();
    EXPECT_NE(PixelOf(Read(), {0, 0.5f, 0}), 0xFF000000u);
}
