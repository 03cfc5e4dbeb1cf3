/*
 * Checks the particle system as the link between emitters and renderers: registering renderers by
 * name, passing emissions on by index, updating, drawing and clearing, and making emitters from a
 * model's emitter points. Renderers come first, since an emitter refers to one by its index.
 * Update then runs the emitters, which fill the renderers, and also passes the elapsed time to the
 * renderers. Clear drops particles and emitters but keeps the renderers, which ClearRenderers
 * removes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ParticleTestSupport.h"
#include "render/DirectedEmitter.h"
#include "render/ModelFile.h"
#include "render/SmokeEmitter.h"
#include "render/StandardRenderers.h"

using namespace particletest;

namespace {

// The order matters: a name's place in this array is the index its renderer is expected to get.
const char* const kStandardNames[] = {"Smoke", "Flare", "Scrap", "Spark", "Model", "Billboard"};

}  // namespace

TEST_F(ParticleSystemTest, StandardRenderersTakeTheSameIndicesEveryTime)
{
    // The second round registers the same names again; the count must stay at 6 and no index may
    // move.
    for (int round = 0; round < 2; ++round) {
        RegisterStandardRenderers();
        ASSERT_EQ(system.RendererCount(), 6u) << round;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(system.FindRenderer(kStandardNames[i]), i) << kStandardNames[i];
        EXPECT_EQ(StandardRenderers::Smoke, 0);
        EXPECT_EQ(StandardRenderers::Flare, 1);
        EXPECT_EQ(StandardRenderers::Scrap, 2);
        EXPECT_EQ(StandardRenderers::Spark, 3);
        EXPECT_EQ(StandardRenderers::Model, 4);
        EXPECT_EQ(StandardRenderers::Billboard, 5);
    }
    // Without a graphics device the renderers have nothing to draw with and draw nothing.
    auto smoke = std::make_unique<SmokeEmitter>();
    smoke->SetInterval(1.0f);
    smoke->SetLifetime(100.0f);
    // The life of 1000 is far longer than the 10 ms update, so all 10 / 1 = 10 particles are still
    // there to be counted.
    smoke->GetParams()->lifeMin = 1000.0f;
    system.AddEmitter(std::move(smoke));
    system.Update(10.0f);
    EXPECT_EQ(system.GetRenderer(0)->ParticleCount(), 10u);
    system.Render();
}

TEST_F(ParticleSystemTest, RegistrationRefusesNullAndTakenNames)
{
    RecordingRenderer* first = AddRecorder("First");
    AddRecorder("Second");
    ASSERT_EQ(system.RendererCount(), 2u);
    EXPECT_EQ(system.FindRenderer("Second"), 1);
    // An unknown name gives 0, which is also the index of the first renderer, so the result alone
    // does not tell the two apart.
    EXPECT_EQ(system.FindRenderer("Nothing"), 0);

    // The name is free, so it is the null pointer alone that gets refused.
    EXPECT_EQ(system.RegisterRenderer("Third", std::unique_ptr<RecordingRenderer>()), 0);
    EXPECT_EQ(system.RendererCount(), 2u);
    // Both names, the first's (index 0) included, are taken; the refused renderer stays here.
    for (const char* name : {"First", "Second"}) {
        auto again = std::make_unique<RecordingRenderer>();
        // std::move only offers the pointer. A refused registration must not take it, so again
        // still holds its renderer afterwards.
        EXPECT_EQ(system.RegisterRenderer(name, std::move(again)), 0) << name;
        EXPECT_NE(again, nullptr) << name;
    }
    EXPECT_EQ(system.RendererCount(), 2u);
    EXPECT_EQ(system.GetRenderer(0), first);

    system.ClearRenderers();
    EXPECT_EQ(system.RendererCount(), 0u);
    EXPECT_EQ(system.FindRenderer("Second"), 0);
}

TEST_F(ParticleSystemTest, EmitReachesOnlyRegisteredIndices)
{
    RecordingRenderer* renderers[6];
    for (int i = 0; i < 6; ++i) renderers[i] = AddRecorder(kStandardNames[i]);
    EmissionParams params;
    system.Emit(6, &params, 5);
    // As an unsigned number, -1, the value of an index that is not registered, becomes 4294967295,
    // so the check against the renderer count stops it just like 6, one past the end.
    system.Emit(static_cast<std::uint32_t>(-1), &params, 5);
    for (RecordingRenderer* r : renderers) EXPECT_TRUE(r->calls.empty());
    system.Emit(3, &params, 5);
    ASSERT_EQ(renderers[3]->calls.size(), 1u);
    // The renderer gets the caller's own record, not a copy.
    EXPECT_EQ(renderers[3]->calls[0].record, &params);
    EXPECT_EQ(renderers[3]->calls[0].count, 5u);
}

TEST_F(ParticleSystemTest, UpdateRenderAndClearReachEveryRenderer)
{
    RecordingRenderer* a = AddRecorder("A");
    RecordingRenderer* b = AddRecorder("B");
    auto emitter = std::make_unique<SmokeEmitter>();
    emitter->SetRendererIndex(1);
    emitter->SetLifetime(kEndlessLife);
    emitter->SetInterval(10.0f);
    system.AddEmitter(std::move(emitter));

    // 20 / 10 gives two particles, and they go to b alone because the emitter names index 1, while
    // both renderers see the elapsed time.
    system.Update(20.0f);
    EXPECT_EQ(a->updates, std::vector<float>{20.0f});
    EXPECT_EQ(b->updates, std::vector<float>{20.0f});
    EXPECT_EQ(b->ParticleCount(), 2u);
    system.Render();
    EXPECT_EQ(a->renders, 1);
    EXPECT_EQ(b->renders, 1);

    system.Clear();
    EXPECT_EQ(b->ParticleCount(), 0u);
    EXPECT_EQ(system.EmitterCount(), 0u);
    EXPECT_EQ(system.RendererCount(), 2u);
    // With the emitter gone, more time brings no new particles, though b is still registered.
    system.Update(20.0f);
    EXPECT_EQ(b->ParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, AModelsEmitterPointsBecomeAttachedEmitters)
{
    // The caddy's exhausts, as the asset generator made them.
    ModelFile caddy;
    // Needs the model file below the run directory; if it cannot be loaded, the test ends here.
    ASSERT_TRUE(caddy.Load(std::string(QOR_RUN_DIR) + "/data/Models/caddy.mdl"));
    ASSERT_GE(caddy.EmitterCount(), 1u);
    RegisterStandardRenderers();
    StillEntity car;
    car.SetPosition({100.0f, 5.0f, -20.0f});
    ASSERT_EQ(system.AddModelEmitters(caddy.Emitters(), &car), caddy.EmitterCount());
    ASSERT_EQ(system.EmitterCount(), caddy.EmitterCount());
    // Emitters are kept in the order of the model's points, so index i means the same exhaust in
    // both lists.
    for (std::size_t i = 0; i < system.EmitterCount(); ++i) {
        const EmitterRecord& point = caddy.Emitters()[i];
        auto* e = dynamic_cast<DirectedEmitter*>(system.GetEmitter(i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(point.kind, 0);  // exhaust smoke
        EXPECT_NE(dynamic_cast<SmokeEmitter*>(e), nullptr);
        EXPECT_EQ(e->GetRendererIndex(), StandardRenderers::Smoke);
        EXPECT_EQ(e->GetOwner(), &car);
        EXPECT_EQ(e->GetLifetime(), kEndlessLife);
        EXPECT_EQ(e->GetInterval(), point.interval);
        const EmissionParams& p = *e->GetParams();
        EXPECT_EQ(p.localOffset, point.offset);
        EXPECT_EQ(p.localDirection, point.direction);
        EXPECT_EQ(p.speedMin, point.speedMin);
        EXPECT_EQ(p.speedRange, point.speedRange);
        EXPECT_EQ(p.spread, point.spread);
        // A point gives a single life, which becomes the lower end with a range of 0. It does not
        // set the size, which stays at the emitter's default.
        EXPECT_EQ(p.lifeMin, point.life);
        EXPECT_EQ(p.lifeRange, 0.0f);
        EXPECT_EQ(p.sizeMin, SmokeEmitter::kDefaultSize);
    }
    // One interval later every exhaust has puffed once, at its place behind the car.
    system.Update(caddy.Emitters()[0].interval);
    const auto& smoke = *system.GetRenderer(std::size_t(StandardRenderers::Smoke));
    EXPECT_EQ(smoke.ParticleCount(), caddy.EmitterCount());
    for (std::size_t i = 0; i < system.EmitterCount(); ++i) {
        const EmissionParams& p = *system.GetEmitter(i)->GetParams();
        // The car's matrix was left alone, so the offset is added without a turn.
        EXPECT_EQ(p.position, car.GetPosition() + p.localOffset);
    }
}

TEST_F(ParticleSystemTest, EmitterPointsOfUnknownKindsMakeNoEmitter)
{
    RegisterStandardRenderers();
    StillEntity prop;
    std::vector<EmitterRecord> points(7);
    // Kinds 0 to 3 make emitters; the rest are passed over. Kind 4 makes none although a renderer
    // with index 4 is registered, so a kind is not simply a renderer index.
    const std::int32_t kinds[] = {0, 1, 2, 3, 4, -1, 1000};
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].kind = kinds[i];
        points[i].interval = 50.0f;
    }
    // The result counts the emitters made, not the points given: 4 of 7.
    EXPECT_EQ(system.AddModelEmitters(points, &prop), 4u);
    ASSERT_EQ(system.EmitterCount(), 4u);
    const std::int32_t expected[] = {StandardRenderers::Smoke, StandardRenderers::Flare, StandardRenderers::Scrap,
                                     StandardRenderers::Spark};
    // Points that are passed over leave no gaps, and the others keep their order.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(system.GetEmitter(i)->GetRendererIndex(), expected[i]);
}
