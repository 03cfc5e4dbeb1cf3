/*
 * Checks how particle emitters turn frame time into emission calls and how the particle system
 * ages, places and deletes them. Recording renderers note what they are sent, so a test can read
 * back the count, position, direction and record of an emission. Some tests call Update on an
 * emitter directly; others hand it to the fixture's system, which then owns it, and step
 * UpdateEmitters. Emitters find their renderer by index, so the recorder is registered before
 * anything is emitted. The StandardRenderers indices are static, and the tests here that change
 * them leave them at -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ParticleTestSupport.h"
#include "render/DebrisEmissionParams.h"
#include "render/DebrisEmitter.h"
#include "render/FlareEmitter.h"
#include "render/ScrapEmitter.h"
#include "render/SmokeEmitter.h"
#include "render/SparkEmitter.h"
#include "render/StandardRenderers.h"

using namespace particletest;

namespace {

// A smoke emitter aimed at renderer 0 with the given lifetime and interval.
std::unique_ptr<SmokeEmitter> MakeSmoke(float lifetime, float interval)
{
    auto e = std::make_unique<SmokeEmitter>();
    e->SetRendererIndex(0);
    e->SetLifetime(lifetime);
    e->SetInterval(interval);
    return e;
}

}  // namespace

TEST_F(ParticleSystemTest, AccumulatorTurnsElapsedTimeIntoWholeIntervals)
{
    RecordingRenderer* r = AddRecorder("Smoke");
    auto e = MakeSmoke(kEndlessLife, 10.0f);
    // 25 / 10 gives two whole intervals and leaves 5. The next frame starts from 5 + 25 = 30,
    // which gives three and leaves nothing.
    e->Update(25.0f);
    ASSERT_EQ(r->calls.size(), 1u);
    EXPECT_EQ(r->calls[0].count, 2u);
    EXPECT_FLOAT_EQ(e->GetAccumulator(), 5.0f);
    e->Update(25.0f);
    EXPECT_EQ(r->calls[1].count, 3u);
    EXPECT_FLOAT_EQ(e->GetAccumulator(), 0.0f);
    // A frame shorter than the interval still reports (an empty emission) and keeps the time.
    e->Update(4.0f);
    EXPECT_EQ(r->calls[2].count, 0u);
    EXPECT_FLOAT_EQ(e->GetAccumulator(), 4.0f);

    // Silent intervals (0, at or below 1e-10, NaN) neither emit nor gather time.
    for (float interval : {0.0f, 1e-10f, -5.0f, std::nanf("")}) {
        auto silent = MakeSmoke(kEndlessLife, interval);
        const std::size_t before = r->calls.size();
        // The life is endless and the frame long, so the interval alone keeps these emitters
        // quiet. NaN makes every ordered comparison false: a check for "above the limit" turns it
        // away, while one for "at or below the limit" would let it through.
        silent->Update(1000.0f);
        EXPECT_EQ(r->calls.size(), before) << interval;
        EXPECT_EQ(silent->GetAccumulator(), 0.0f) << interval;
    }
}

TEST_F(ParticleSystemTest, ATinyIntervalOrALongFrameIsBoundedPerUpdate)
{
    RecordingRenderer* r = AddRecorder("Smoke");
    struct Case {
        float interval;
        float dt;
    } cases[] = {
        {1e-9f, 16.0f},     // a burst sized from a nearly zero frame: 16 billion asked for
        {10.0f, 1.0e7f},    // a very long first frame
        {2.0f, 3.0e38f},    // a frame time that is all but infinite
    };
    // Each quotient is far above the bound. 3e38 / 2 does not even fit a 64-bit integer, and
    // converting such a float to an integer is undefined in C++, so the bound has to be applied
    // before the conversion.
    for (const Case& c : cases) {
        auto e = MakeSmoke(kEndlessLife, c.interval);
        r->calls.clear();
        for (int frame = 0; frame < 3; ++frame) e->Update(c.dt);
        ASSERT_EQ(r->calls.size(), 3u);
        for (const auto& call : r->calls) EXPECT_EQ(call.count, ParticleEmitter::kMaxParticlesPerUpdate) << c.interval;
        // The backlog is dropped, not carried: less than one interval is left.
        EXPECT_TRUE(std::isfinite(e->GetAccumulator()));
        EXPECT_GE(e->GetAccumulator(), 0.0f);
        EXPECT_LT(e->GetAccumulator(), c.interval);
    }
    // Right at the bound nothing is lost.
    auto e = MakeSmoke(kEndlessLife, 1.0f);
    r->calls.clear();
    // With an interval of 1 this frame holds kMaxParticlesPerUpdate - 1 whole intervals and a half
    // one, so the half stays in the accumulator as in any normal frame.
    e->Update(float(ParticleEmitter::kMaxParticlesPerUpdate) - 0.5f);
    EXPECT_EQ(r->calls[0].count, ParticleEmitter::kMaxParticlesPerUpdate - 1);
    EXPECT_FLOAT_EQ(e->GetAccumulator(), 0.5f);
}

TEST_F(ParticleSystemTest, EmittersLiveWhileTheirLifetimeIsAboveZero)
{
    RecordingRenderer* r = AddRecorder("Smoke");
    auto owned = MakeSmoke(50.0f, 16.0f);
    ParticleEmitter* e = owned.get();
    // Ownership moves to the system here; e may be used only until the pass that deletes the
    // emitter.
    system.AddEmitter(std::move(owned));
    // Lifetime 50, 34, 18, 2 before the four passes that emit; the fifth removes it.
    for (int pass = 0; pass < 4; ++pass) {
        system.UpdateEmitters(16.0f);
        ASSERT_EQ(system.EmitterCount(), 1u) << pass;
        EXPECT_EQ(system.GetEmitter(0), e);
    }
    // The fourth pass starts with 2 left, which is still above zero, so it emits and then takes
    // off 16: 2 - 16 = -14. This must be read before the next pass, which deletes the emitter.
    EXPECT_FLOAT_EQ(e->GetLifetime(), -14.0f);
    EXPECT_EQ(r->calls.size(), 4u);
    EXPECT_EQ(r->Emitted(), 4u);
    system.UpdateEmitters(16.0f);
    EXPECT_EQ(system.EmitterCount(), 0u);
    EXPECT_EQ(r->calls.size(), 4u);

    // Endless emitters never age.
    system.AddEmitter(MakeSmoke(kEndlessLife, 16.0f));
    for (int pass = 0; pass < 100; ++pass) system.UpdateEmitters(1000.0f);
    ASSERT_EQ(system.EmitterCount(), 1u);
    EXPECT_EQ(system.GetEmitter(0)->GetLifetime(), kEndlessLife);
}

TEST_F(ParticleSystemTest, AnExpiredEmitterIsReplacedByTheLast)
{
    AddRecorder("Smoke");
    auto x = MakeSmoke(0.0f, 10.0f);
    auto y = MakeSmoke(100.0f, 10.0f);
    auto z = MakeSmoke(100.0f, 10.0f);
    ParticleEmitter* py = y.get();
    ParticleEmitter* pz = z.get();
    system.AddEmitter(std::move(x));
    system.AddEmitter(std::move(y));
    system.AddEmitter(std::move(z));
    // A null emitter is not stored; otherwise the count below would not be 2.
    system.AddEmitter(nullptr);
    // x has no life from the start, so this pass drops it and puts z, the last, into slot 0, while
    // y keeps slot 1. An emitter's index can therefore change from one pass to the next.
    system.UpdateEmitters(1.0f);
    ASSERT_EQ(system.EmitterCount(), 2u);
    EXPECT_EQ(system.GetEmitter(0), pz);
    EXPECT_EQ(system.GetEmitter(1), py);
}

TEST_F(ParticleSystemTest, AnAttachedEmitterFollowsItsOwnerUntilTheOwnerGoes)
{
    RecordingRenderer* r = AddRecorder("Smoke");
    StillEntity owner;
    owner.SetPosition({10.0f, 2.0f, 0.0f});
    Matrix4 quarterTurn;  // a quarter turn about y: x goes to -z, z to x
    quarterTurn.SetEulerRotation(0.0f, 1.5707964f, 0.0f);
    owner.SetMatrix(quarterTurn);
    owner.velocity = {0.5f, 0.0f, 0.0f};

    auto owned = MakeSmoke(kEndlessLife, 10.0f);
    owned->SetOwner(&owner);
    owned->GetParams()->localOffset = {1.0f, 0.0f, 0.0f};
    owned->GetParams()->localDirection = {0.0f, 0.0f, 1.0f};
    ParticleEmitter* e = owned.get();
    system.AddEmitter(std::move(owned));

    // The offset (1, 0, 0) turns into (0, 0, -1) and is added to the owner's (10, 2, 0), giving
    // (10, 2, -1). The direction (0, 0, 1) turns into (1, 0, 0) and gets no translation.
    system.UpdateEmitters(10.0f);
    ASSERT_EQ(r->calls.size(), 1u);
    EXPECT_EQ(r->calls[0].count, 1u);
    EXPECT_NEAR(r->calls[0].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(r->calls[0].position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(r->calls[0].position.z, -1.0f, 1e-5f);
    EXPECT_NEAR(r->calls[0].direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(r->calls[0].direction.z, 0.0f, 1e-5f);
    // The owner's velocity is passed on as it is; turned by the matrix it would point along -z.
    EXPECT_EQ(r->calls[0].baseVelocity, owner.velocity);

    owner.SetPosition({0.0f, 0.0f, 0.0f});
    // The owner's place is read again on each pass, so the same turned offset now counts from the
    // origin.
    system.UpdateEmitters(10.0f);
    EXPECT_NEAR(r->calls[1].position.z, -1.0f, 1e-5f);
    EXPECT_NEAR(r->calls[1].position.x, 0.0f, 1e-5f);

    // The owner's removal is pending: this pass lets go without emitting, the next deletes.
    owner.SetRemovalPending(true);
    system.UpdateEmitters(10.0f);
    EXPECT_EQ(r->calls.size(), 2u);
    ASSERT_EQ(system.EmitterCount(), 1u);
    // e can still be read because the emitter outlasts this pass. Its endless life does not save
    // it from the next one.
    EXPECT_EQ(static_cast<DirectedEmitter*>(e)->GetOwner(), nullptr);
    system.UpdateEmitters(10.0f);
    EXPECT_EQ(system.EmitterCount(), 0u);
    EXPECT_EQ(r->calls.size(), 2u);
}

TEST_F(ParticleSystemTest, EmitterKindsStartFromTheirDefaults)
{
    // Four different values, set before the emitters are made, so that an emitter with another
    // kind's index would fail. No renderer is registered because nothing is emitted.
    StandardRenderers::Smoke = 0;
    StandardRenderers::Flare = 1;
    StandardRenderers::Scrap = 2;
    StandardRenderers::Spark = 3;
    struct Case {
        std::unique_ptr<DirectedEmitter> emitter;
        std::int32_t renderer;
        float size;
    };
    Case cases[] = {{std::make_unique<SmokeEmitter>(), 0, 1.5f},
                    {std::make_unique<FlareEmitter>(), 1, 1.5f},
                    {std::make_unique<ScrapEmitter>(), 2, 1.0f},
                    {std::make_unique<SparkEmitter>(), 3, 3.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.emitter->GetRendererIndex(), c.renderer);
        EXPECT_EQ(c.emitter->GetParams()->sizeMin, c.size);
        EXPECT_EQ(c.emitter->GetParams()->lifeRange, 0.0f);
        // With zero lifetime and interval a new emitter stays silent and would be dropped by the
        // first pass, so both have to be set before it is of use.
        EXPECT_EQ(c.emitter->GetLifetime(), 0.0f);
        EXPECT_EQ(c.emitter->GetInterval(), 0.0f);
        EXPECT_EQ(c.emitter->GetOwner(), nullptr);
    }
    // Statics outlive the test, so they go back to -1, the value for "not registered".
    StandardRenderers::Smoke = StandardRenderers::Flare = StandardRenderers::Scrap = StandardRenderers::Spark = -1;
}

TEST_F(ParticleSystemTest, DebrisGoesToTheModelRendererOfTheMoment)
{
    RecordingRenderer* first = AddRecorder("First");
    RecordingRenderer* second = AddRecorder("Second");
    StandardRenderers::Model = 0;
    auto e = std::make_unique<DebrisEmitter>("dirt");
    e->SetLifetime(100.0f);
    e->SetInterval(5.0f);
    // Registered again after the emitter was made: the index is read at each emission.
    StandardRenderers::Model = 1;
    e->Update(10.0f);
    EXPECT_TRUE(first->calls.empty());
    ASSERT_EQ(second->calls.size(), 1u);
    EXPECT_EQ(second->calls[0].count, 2u);
    // The recorder holds the record through a base pointer; the cast succeeds only if the debris
    // record itself arrived, with its model name.
    const auto* record = dynamic_cast<const DebrisEmissionParams*>(second->calls[0].record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->modelName, "dirt");
    // Not registered: nothing, and nothing breaks.
    StandardRenderers::Model = -1;
    e->Update(10.0f);
    EXPECT_EQ(second->calls.size(), 1u);
}
