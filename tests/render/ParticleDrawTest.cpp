/*
 * Emits particles through the standard renderers and checks what reaches the screen, the draw
 * counter and the physics world. SetUp copies the textures and models, starts the graphics,
 * creates the particle system and registers the renderers, in that order. A test then emits, calls
 * DrawFrame and measures the brightness around a projected world point. Tests with debris also
 * create a physics world and a model manager, which the debris renderer finds without being handed
 * them. Because debris holds on to both, the particle system is torn down before them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Effect.h"
#include "render/BillboardEmission.h"
#include "render/BillboardRenderer.h"
#include "render/DebrisEmissionParams.h"
#include "render/DebrisRenderer.h"
#include "render/ModelManager.h"
#include "render/ParticleRandom.h"
#include "render/ParticleSystem.h"
#include "render/PointSpriteRenderer.h"
#include "render/SmokeRenderer.h"
#include "render/SparkRenderer.h"
#include "render/StandardRenderers.h"
#include "render/TextureHandle.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

using namespace platform::gfx;

namespace {

namespace fs = std::filesystem;

// Used for the aspect ratio, for projecting points and for indexing the pixels read back, so both
// must match the size of the back buffer.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The standard renderers on a real device, with the generated textures and models, looking from
// (0, 0, -10) at the origin.
class ParticleDrawTest : public rendertest::GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so it has to be asked for here
        // before the device is used. TearDown still runs, and resetting the empty pointers does
        // nothing.
        if (IsSkipped()) return;
        const fs::path generated = fs::path(QOR_RUN_DIR) / "data";
        for (const char* folder : {"Textures", "Models"})
            fs::copy(generated / folder, m_dir.Path() / "data" / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ASSERT_TRUE(StartGraphics()) << LogText();
        // A fixed seed makes the random part of the emissions the same in each run.
        ParticleRandom::Seed(42);
        // The registration takes no argument and fills the system that exists at that moment, so
        // the system has to be created first.
        m_particles = std::make_unique<ParticleSystem>();
        RegisterStandardRenderers();

        LookFrom({0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 0.0f});
        // No fog: the colours drawn are the particles' own.
        Device()->SetRenderState(RenderState::FogEnable, 0);
    }

    void TearDown() override
    {
        // Particles first: debris gives its models and bodies back.
        m_particles.reset();
        m_models.reset();
        m_world.reset();
        GraphicsTest::TearDown();
    }

    // Sets the frame's view for the renderers and the effects.
    void LookFrom(const Vector3& eye, const Vector3& target)
    {
        // The view is kept in three places, the graphics object, the device transforms and the
        // shared effect, and all are set together. A renderer that reads a place left out would
        // draw with an older camera.
        m_view = MatrixLookAtLH(eye, target, {0.0f, 1.0f, 0.0f});
        m_projection = MatrixPerspectiveFovLH(0.785398f, float(kWidth) / float(kHeight), 1.0f, 1000.0f);
        m_graphics->View() = m_view;
        m_graphics->Projection() = m_projection;
        m_graphics->ViewProjection() = m_view * m_projection;
        Device()->SetTransform(TransformType::View, m_view);
        Device()->SetTransform(TransformType::Projection, m_projection);
        Effect* shared = m_graphics->GetSharedEffect().Get();
        ASSERT_NE(shared, nullptr);
        shared->SetMatrix("View", m_view);
        shared->SetMatrix("Projection", m_projection);
        shared->SetMatrix("ViewProjection", m_graphics->ViewProjection());
        shared->SetFloat("ParticleScale", float(kHeight));
    }

    // The index must be that of a registered renderer, as the result is dereferenced unchecked.
    // The standard indices are signed, hence the cast.
    ParticleRenderer& Renderer(std::int32_t index) { return *m_particles->GetRenderer(std::size_t(index)); }

    std::vector<uint32_t> DrawFrame()
    {
        // Black as the background lets a brightness of 0 mean that nothing was drawn there. The
        // alpha of 0xFF does not count, as Brightness leaves it out.
        Device()->Clear(kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
        Device()->BeginScene();
        m_particles->Render();
        Device()->EndScene();
        return Read();
    }

    // Where a world point lands on the back buffer.
    void ScreenOf(const Vector3& p, int& x, int& y) const
    {
        // From the default camera, 10 units away with a 45 degree field, half the height is about
        // 4.14 units and half the width about 5.52. The point (-3, 1.5, 0) becomes ndc (-0.543,
        // 0.362) and so pixel (146, 153).
        const Vector3 ndc = TransformCoord(p, m_view * m_projection);
        x = int((ndc.x + 1.0f) * 0.5f * kWidth);
        y = int((1.0f - ndc.y) * 0.5f * kHeight);
    }

    // The brightest channel of the pixels in a small square around a point.
    int Brightness(const std::vector<uint32_t>& pixels, const Vector3& p) const
    {
        // The square is 5 by 5 pixels, which forgives rounding in the projection. Pixels outside
        // the image are skipped, so a point far off screen also gives 0: a test for darkness has
        // to choose a point in view.
        int cx, cy;
        ScreenOf(p, cx, cy);
        int best = 0;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                const uint32_t c = testsupport::PixelAt(pixels, kWidth, x, y);
                best = std::max({best, int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
            }
        return best;
    }

    // A white particle meant to stay where it is emitted: no speed is set here. The life of 1000
    // outlasts the tests that do not call Update.
    static EmissionParams Still(const Vector3& at, float size)
    {
        EmissionParams p;
        p.position = at;
        p.direction = {0.0f, 1.0f, 0.0f};
        p.lifeMin = 1000.0f;
        p.sizeMin = size;
        p.startColor = {1.0f, 1.0f, 1.0f, 1.0f};
        return p;
    }

    Matrix4 m_view;
    Matrix4 m_projection;
    // Declared so that destruction in reverse order also takes the particles first, then the
    // models, then the world, as TearDown does.
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<ModelManager> m_models;
    std::unique_ptr<ParticleSystem> m_particles;
};

TEST_F(ParticleDrawTest, TheRenderersFindTheirTexturesAndEffects)
{
    // A cast to a reference throws if the index belongs to another kind of renderer, so the casts
    // also check the order of registration.
    auto& smoke = dynamic_cast<PointSpriteRenderer&>(Renderer(StandardRenderers::Smoke));
    auto& flare = dynamic_cast<PointSpriteRenderer&>(Renderer(StandardRenderers::Flare));
    auto& spark = dynamic_cast<SparkRenderer&>(Renderer(StandardRenderers::Spark));
    EXPECT_TRUE(smoke.HasEffect());
    EXPECT_TRUE(smoke.HasTexture());
    EXPECT_TRUE(flare.HasEffect());
    EXPECT_TRUE(flare.HasTexture());
    EXPECT_TRUE(spark.HasEffect());
    for (const char* texture : {"Smoke.tga", "FireParticle.bmp", "Spark.bmp", "OLDMETAL.JPG"})
        EXPECT_NE(m_graphics->GetTextureManager().Find(texture), nullptr) << texture;
    // A second registration gives the textures back before it takes them again.
    const int before = m_graphics->GetTextureManager().Find("Smoke.tga")->refCount;
    RegisterStandardRenderers();
    EXPECT_EQ(m_graphics->GetTextureManager().Find("Smoke.tga")->refCount, before);
}

TEST_F(ParticleDrawTest, SmokeFlaresAndSparksDrawWhereTheirParticlesAre)
{
    const Vector3 smokeAt{-3.0f, 1.5f, 0.0f};
    const Vector3 flareAt{0.0f, -1.5f, 0.0f};
    const Vector3 sparkAt{3.0f, 1.5f, 0.0f};
    const Vector3 empty{0.0f, 3.0f, 0.0f};
    // The frame before any emission shows that the light measured later comes from the particles.
    std::vector<uint32_t> pixels = DrawFrame();
    EXPECT_EQ(Brightness(pixels, smokeAt), 0);

    const EmissionParams smoke = Still(smokeAt, 1.5f);
    const EmissionParams flare = Still(flareAt, 1.5f);
    const EmissionParams spark = Still(sparkAt, 1.5f);
    m_particles->Emit(std::uint32_t(StandardRenderers::Smoke), &smoke, 1);
    m_particles->Emit(std::uint32_t(StandardRenderers::Flare), &flare, 1);
    m_particles->Emit(std::uint32_t(StandardRenderers::Spark), &spark, 1);
    pixels = DrawFrame();
    EXPECT_GT(Brightness(pixels, smokeAt), 100);
    EXPECT_GT(Brightness(pixels, flareAt), 100);
    EXPECT_GT(Brightness(pixels, sparkAt), 100);
    EXPECT_EQ(Brightness(pixels, empty), 0);

    // Once every particle has burnt out nothing is drawn.
    m_particles->Update(1000.0f);
    // The first step brings the particles to exactly their life of 1000, the second takes them
    // past it, so the check does not depend on which of the two removes them.
    m_particles->Update(1.0f);
    pixels = DrawFrame();
    EXPECT_EQ(Brightness(pixels, smokeAt), 0);
    EXPECT_EQ(Brightness(pixels, sparkAt), 0);
    EXPECT_EQ(LogText().find("Failed Particles"), std::string::npos) << LogText();
}

TEST_F(ParticleDrawTest, PointSpritesGoOutInBatchesOfAtMostFourThousand)
{
    auto& smoke = dynamic_cast<PointSpriteRenderer&>(Renderer(StandardRenderers::Smoke));
    Effect* effect = nullptr;
    {
        // The handle lives just long enough to fetch the pointer. The effect is used after the
        // block, so another holder has to keep it loaded.
        EffectHandle h;
        ASSERT_TRUE(h.Load("smoke"));
        effect = h.Get();
    }
    ASSERT_GE(effect->GetPassCount(), 1);
    const uint64_t passes = uint64_t(effect->GetPassCount());

    // Nothing to draw: no draw at all.
    uint64_t before = Device()->DrawCount();
    DrawFrame();
    EXPECT_EQ(Device()->DrawCount(), before);

    const EmissionParams params = Still({0.0f, 0.0f, 0.0f}, 0.05f);
    smoke.Emit(&params, 5000);
    before = Device()->DrawCount();
    const std::vector<uint32_t> pixels = DrawFrame();
    // Each batch is drawn once per pass of the effect.
    EXPECT_EQ(Device()->DrawCount() - before, 2 * passes);  // 4000 and 1000
    EXPECT_GT(Brightness(pixels, {0.0f, 0.0f, 0.0f}), 100);

    // Exactly one full batch must not be followed by an empty second one.
    smoke.Particles().resize(4000);
    before = Device()->DrawCount();
    DrawFrame();
    EXPECT_EQ(Device()->DrawCount() - before, passes);
}

TEST_F(ParticleDrawTest, BillboardsDrawEveryBatchThroughTheirEffect)
{
    auto& boards = dynamic_cast<BillboardRenderer&>(Renderer(StandardRenderers::Billboard));
    BillboardEmission record;
    record.direction = {0.0f, 1.0f, 0.0f};
    record.widthMin = 2.0f;
    record.heightMin = 2.0f;
    record.lifeMin = 1000.0f;
    record.texture = std::make_shared<TextureHandle>("crate.png");
    ASSERT_FALSE(record.texture->IsEmpty());

    // A full batch far off to the side, then one more in view: it lands in the last, partly
    // filled batch. The camera stands off the origin, so corners that were not taken as clip
    // space would land out of view.
    LookFrom({50.0f, 0.0f, -10.0f}, {50.0f, 0.0f, 0.0f});
    const Vector3 inView{50.0f, 0.0f, 0.0f};
    // A quad takes six vertices, two triangles without shared corners. One quad more than fits
    // makes the renderer draw the full buffer and start again, which gives the two draws counted
    // below.
    const std::uint32_t quadsPerBatch = BillboardRenderer::kCapacity / 6;
    record.position = {500.0f, 0.0f, 0.0f};
    boards.Emit(&record, quadsPerBatch);
    record.position = inView;
    boards.Emit(&record, 1);
    const uint64_t before = Device()->DrawCount();
    const std::vector<uint32_t> pixels = DrawFrame();
    EXPECT_EQ(Device()->DrawCount() - before, 2u);
    EXPECT_GT(Brightness(pixels, inView), 40);
    // The board is 2 units high, so a point 2.5 above its centre is clear of it yet still in view,
    // where half the height is about 4.14.
    EXPECT_EQ(Brightness(pixels, inView + Vector3(0.0f, 2.5f, 0.0f)), 0);
    EXPECT_EQ(boards.BufferCapacity(), BillboardRenderer::kCapacity);
}

TEST_F(ParticleDrawTest, DebrisPiecesFlyAsBodiesAndGoWhenSpent)
{
    m_world = std::make_unique<PhysicsWorld>();
    m_world->SetGravity(0.0f, -9.8f, 0.0f);
    m_models = std::make_unique<ModelManager>();
    ASSERT_TRUE(m_models->Init());
    auto& debris = dynamic_cast<DebrisRenderer&>(Renderer(StandardRenderers::Model));

    DebrisEmissionParams params;
    params.position = {0.0f, 0.0f, 0.0f};
    params.direction = {0.0f, 1.0f, 0.0f};
    // Velocities are given per millisecond and the body gets them per second: 0.001 becomes 1
    // along x, and the speed of 0.01 along the direction becomes 10 along y.
    params.baseVelocity = {0.001f, 0.0f, 0.0f};
    params.speedMin = 0.01f;  // 10 units a second upwards
    params.lifeMin = 500.0f;
    params.modelName = "dirt";
    m_particles->Emit(std::uint32_t(StandardRenderers::Model), &params, 3);
    ASSERT_EQ(debris.ParticleCount(), 3u);
    const DebrisPiece& first = debris.Piece(0);
    ASSERT_FALSE(first.model.IsEmpty());
    ASSERT_NE(first.body, nullptr);
    ASSERT_NE(first.geom, nullptr);
    EXPECT_EQ(m_world->GetBodies().size(), 3u);
    EXPECT_NEAR(first.body->GetLinearVelocity().y, 10.0f, 1e-4f);
    EXPECT_NEAR(first.body->GetLinearVelocity().x, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(first.geom->GetRadius(), DebrisRenderer::kPieceRadius);
    EXPECT_EQ(first.geom->GetData().owner, nullptr);

    m_world->StepFrame(20.0);
    // At 10 units a second, 20 milliseconds lift the piece by about 0.2, and gravity takes off
    // only about 0.002.
    EXPECT_GT(first.body->GetPosition().y, 0.1f);
    const uint64_t before = Device()->DrawCount();
    const std::vector<uint32_t> pixels = DrawFrame();
    EXPECT_GT(Device()->DrawCount(), before);
    EXPECT_GT(Brightness(pixels, first.body->GetPosition()), 40);
    EXPECT_EQ(Brightness(pixels, first.body->GetPosition() + Vector3(0.0f, 3.0f, 0.0f)), 0);

    // Far more pieces than the room made at the start: the first ones' bodies stay where they
    // are, because the physics world holds their addresses.
    const RigidBody* firstBody = first.body.get();
    const dBodyID firstId = firstBody->GetId();
    // With the three pieces already there this goes past the initial room by three, so the storage
    // has to grow while references such as first are in use.
    m_particles->Emit(std::uint32_t(StandardRenderers::Model), &params, std::uint32_t(DebrisRenderer::kInitialRoom));
    EXPECT_EQ(&debris.Piece(0), &first);
    EXPECT_EQ(first.body.get(), firstBody);
    EXPECT_EQ(first.body->GetId(), firstId);
    EXPECT_EQ(m_world->GetBodies().size(), DebrisRenderer::kInitialRoom + 3);
    m_world->StepFrame(20.0);

    // A model that is not there gives an invisible piece without a body that expires all the same.
    params.modelName = "no_such_model";
    m_particles->Emit(std::uint32_t(StandardRenderers::Model), &params, 1);
    const DebrisPiece& last = debris.Piece(debris.ParticleCount() - 1);
    EXPECT_TRUE(last.model.IsEmpty());
    // Without a body the piece adds nothing to the physics world, yet it is still counted as a
    // particle until its life ends.
    EXPECT_EQ(last.body, nullptr);

    m_particles->Update(500.0f);
    m_particles->Update(1.0f);
    EXPECT_EQ(debris.ParticleCount(), 0u);
    // The bodies leave the world together with their pieces; one left behind would go on being
    // simulated.
    EXPECT_TRUE(m_world->GetBodies().empty());
}

TEST_F(ParticleDrawTest, ClearingRemovesEveryParticleAndKeepsTheRenderers)
{
    m_world = std::make_unique<PhysicsWorld>();
    m_models = std::make_unique<ModelManager>();
    ASSERT_TRUE(m_models->Init());
    const EmissionParams smoke = Still({0.0f, 0.0f, 0.0f}, 1.0f);
    DebrisEmissionParams dirt;
    dirt.lifeMin = 1000.0f;
    dirt.modelName = "dirt";
    m_particles->Emit(std::uint32_t(StandardRenderers::Smoke), &smoke, 10);
    m_particles->Emit(std::uint32_t(StandardRenderers::Spark), &smoke, 10);
    m_particles->Emit(std::uint32_t(StandardRenderers::Model), &dirt, 10);
    m_particles->Clear();
    // Goes through all registered renderers, including those that were given nothing.
    for (std::size_t i = 0; i < m_particles->RendererCount(); ++i)
        EXPECT_EQ(m_particles->GetRenderer(i)->ParticleCount(), 0u) << i;
    EXPECT_EQ(m_particles->RendererCount(), 6u);
    EXPECT_TRUE(m_world->GetBodies().empty());

    // Pieces still flying when their physics world goes are let go of quietly.
    m_particles->Emit(std::uint32_t(StandardRenderers::Model), &dirt, 10);
    // This turns the usual order round: the world goes while ten pieces still refer to it. Both
    // the update and the clearing after it have to cope with that.
    m_world.reset();
    m_particles->Update(16.0f);
    m_particles->Clear();
    EXPECT_EQ(m_particles->GetRenderer(std::size_t(StandardRenderers::Model))->ParticleCount(), 0u);
}

TEST_F(ParticleDrawTest, ShutDownInTheShellsOrder)
{
    const EmissionParams smoke = Still({0.0f, 0.0f, 0.0f}, 1.0f);
    m_particles->Emit(std::uint32_t(StandardRenderers::Smoke), &smoke, 10);
    DrawFrame();
    // The particle system goes before the graphics device, whose release then finds no particle
    // system to clear.
    m_particles.reset();
    EXPECT_EQ(ParticleSystem::Instance(), nullptr);
    // Destroying the system destroys its renderers, and these held the last references to the
    // texture. The texture manager must still be alive to take them back, so this is checked
    // before the graphics go.
    EXPECT_EQ(m_graphics->GetTextureManager().Find("Smoke.tga"), nullptr);
    m_graphics.reset();
}

}  // namespace
