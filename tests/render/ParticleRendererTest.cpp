/*
 * Checks random numbers, emission directions, the steps that advance one particle, and the
 * renderers that store and age them. Emit turns away a record of the wrong type and otherwise
 * appends particles. Update advances a live particle first and only then takes the elapsed time
 * off its life, and it fills the slot of a spent one with the last in the list. A particle whose
 * life has just run out therefore stays until the following Update. The advance functions are also
 * run alone on particles made by hand, as is the building of a billboard's quad.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ParticleTestSupport.h"
#include "render/BillboardEmission.h"
#include "render/BillboardRenderer.h"
#include "render/FlareRenderer.h"
#include "render/ParticleRandom.h"
#include "render/ScrapRenderer.h"
#include "render/SmokeRenderer.h"
#include "render/SparkRenderer.h"
#include "render/TextureHandle.h"

using particletest::ParticleSystemTest;

namespace {

// Sets only the lower ends of speed, life and size and leaves the ranges at their defaults, so the
// tests can expect exact values from particles made with it.
EmissionParams Straight(float life, float speed = 0.0f)
{
    EmissionParams p;
    p.position = {1.0f, 2.0f, 3.0f};
    p.direction = {0.0f, 0.0f, 1.0f};
    // Being nonzero, this would show at once in the velocity checks if a renderer added it.
    p.baseVelocity = {5.0f, 5.0f, 5.0f};
    p.speedMin = speed;
    p.lifeMin = life;
    p.sizeMin = 2.0f;
    p.sizeRateMin = 0.01f;
    return p;
}

// The advance functions derive a particle's colour from life / initialLife, so these two fields
// set its age; the others keep their defaults.
PointSpriteParticle Aged(float life, float initialLife)
{
    PointSpriteParticle p;
    p.life = life;
    p.initialLife = initialLife;
    return p;
}

}  // namespace

TEST(ParticleRandomTest, CoversZeroToOneUniformly)
{
    ParticleRandom::Seed(7);
    constexpr int kSamples = 200000;
    std::array<int, 10> bins{};
    float lowest = 1.0f, highest = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        const float r = ParticleRandom::Unit();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        sum += r;
        // Unit may return exactly 1, which would give bin 10, one past the end of the array, so it
        // is counted in bin 9.
        ++bins[std::min(9, int(r * 10.0f))];
    }
    // Of 200000 even samples about 20 fall below 0.0001 and as many above 0.9999, so both ends
    // should be reached. Each bin should hold about 20000 and may be off by 2000.
    EXPECT_LT(lowest, 0.0001f);
    EXPECT_GT(highest, 0.9999f);
    EXPECT_NEAR(sum / kSamples, 0.5, 0.005);
    for (int count : bins) EXPECT_NEAR(count, kSamples / 10, kSamples / 100);

    // One seed, one sequence.
    ParticleRandom::Seed(99);
    const float a = ParticleRandom::Unit(), b = ParticleRandom::Unit();
    ParticleRandom::Seed(99);
    EXPECT_EQ(ParticleRandom::Unit(), a);
    EXPECT_EQ(ParticleRandom::Unit(), b);
    // The second argument is a width, not an upper end: 3 plus any share of 0 is 3.
    EXPECT_FLOAT_EQ(ParticleRandom::Range(3.0f, 0.0f), 3.0f);
}

TEST(ParticleRandomTest, EmissionDirectionsStayInsideTheCone)
{
    ParticleRandom::Seed(3);
    const Vector3 axis{0.0f, 0.0f, 1.0f};
    EXPECT_EQ(ParticleRenderer::EmissionDirection(axis, 0.0f), axis);
    // Two turns of at most spread / 2 each: the angle to the axis is at most their sum.
    const float spread = 0.6f;
    float widest = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        const Vector3 d = ParticleRenderer::EmissionDirection(axis, spread);
        EXPECT_NEAR(d.Length(), 1.0f, 1e-5f);
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
        // hence the clamp.
        widest = std::max(widest, std::acos(std::clamp(Dot(d, axis), -1.0f, 1.0f)));
    }
    EXPECT_LE(widest, spread + 1e-4f);
    // One turn alone reaches at most 0.3, so a wider angle shows that both turns take part.
    EXPECT_GT(widest, spread / 2.0f);
}

TEST(ParticleAdvanceTest, SmokeFadesWithItsLife)
{
    struct Case {
        float life;
        std::uint32_t alpha;
    } cases[] = {{1000.0f, 255}, {500.0f, 127}, {1.0f, 0}, {999.0f, 254}};
    for (const Case& c : cases) {
        PointSpriteParticle p = Aged(c.life, 1000.0f);
        p.size = 1.0f;
        p.velocity = {0.01f, 0.0f, 0.0f};
        SmokeRenderer::AdvanceSmoke(p, 100.0f);
        // Alpha is 255 * life / initialLife with the fraction cut off: 500 of 1000 gives 127.5 and
        // so 127, 999 gives 254.7 and so 254. The colour bits stay white.
        EXPECT_EQ(p.color, (c.alpha << 24) | 0x00FFFFFFu) << c.life;
        EXPECT_FLOAT_EQ(p.size, 1.1f);  // 0.001 per ms whatever the emitter asked for
        EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    }
}

TEST(ParticleAdvanceTest, FlaresDimToBlack)
{
    PointSpriteParticle p = Aged(500.0f, 1000.0f);
    p.sizeRate = 0.002f;
    FlareRenderer::AdvanceFlare(p, 50.0f);
    // Half of the life is left, so all four channels, alpha included, are 127.5 cut to 127 (0x7F).
    // The size grows by the particle's own rate times the time: 0.002 * 50 = 0.1.
    EXPECT_EQ(p.color, 0x7F7F7F7Fu);
    EXPECT_FLOAT_EQ(p.size, 0.1f);
    p = Aged(1000.0f, 1000.0f);
    FlareRenderer::AdvanceFlare(p, 0.0f);
    EXPECT_EQ(p.color, 0xFFFFFFFFu);
}

TEST(ParticleAdvanceTest, SparksRunThroughTheirColourRamp)
{
    struct Case {
        float life;
        float red, green, blue;
        std::uint32_t color;
    } cases[] = {
        {800.0f, 0.0f, 0.2f, 1.0f, 0xFF0033FFu},   // age 0.2
        {500.0f, 0.5f, 0.75f, 0.5f, 0xFF80BF80u},  // age 0.5
        {700.0f, 0.3f, 0.85f, 0.7f, 0xFF4DD9B3u},  // age 0.3: the warm side begins
        {1000.0f, 0.0f, 0.0f, 1.0f, 0xFF0000FFu},  // newborn
    };
    // Age is 1 - life / initialLife. Below 0.3 red is 0, green equals the age and blue is 1. From
    // 0.3 on red equals the age, green is 1 - age / 2 and blue is 1 - age, so age 0.5 gives 0.5,
    // 0.75 and 0.5.
    for (const Case& c : cases) {
        SparkParticle s;
        s.sprite = Aged(c.life, 1000.0f);
        s.sprite.size = 3.0f;
        s.sprite.sizeRate = 0.5f;
        SparkRenderer::AdvanceSpark(s, 40.0f);
        EXPECT_NEAR(s.red, c.red, 1e-5f) << c.life;
        EXPECT_NEAR(s.green, c.green, 1e-5f) << c.life;
        EXPECT_NEAR(s.blue, c.blue, 1e-5f) << c.life;
        // The packed channels are rounded here, not cut: 0.5 * 255 = 127.5 becomes 0x80, and 0.85
        // * 255 = 216.75 becomes 0xD9.
        EXPECT_EQ(s.sprite.color, c.color) << std::hex << s.sprite.color;
        EXPECT_FLOAT_EQ(s.sprite.size, 3.5f);  // once per update, not per ms
    }
}

TEST_F(ParticleSystemTest, ParticlesLiveOutTheirLifeAndGiveWayToTheLast)
{
    SmokeRenderer smoke;
    // A null record and a count of zero both leave the list as it was.
    smoke.Emit(nullptr, 3);
    EXPECT_EQ(smoke.ParticleCount(), 0u);
    const EmissionParams params = Straight(1000.0f, 0.01f);
    smoke.Emit(&params, 0);
    EXPECT_EQ(smoke.ParticleCount(), 0u);
    smoke.Emit(&params, 1);
    ASSERT_EQ(smoke.ParticleCount(), 1u);
    const PointSpriteParticle& p = smoke.Particles()[0];
    // Born at the emitter with its own speed only (the emitter's velocity is not added).
    EXPECT_EQ(p.position, params.position);
    EXPECT_EQ(p.velocity, Vector3(0.0f, 0.0f, 0.01f));
    EXPECT_EQ(p.color, 0xFFFFFFFFu);
    EXPECT_EQ(p.life, 1000.0f);
    EXPECT_EQ(p.initialLife, 1000.0f);
    EXPECT_EQ(p.size, 2.0f);
    EXPECT_EQ(p.sizeRate, 0.01f);

    smoke.Update(500.0f);  // advanced at life 1000, then 500 left
    EXPECT_EQ(smoke.Particles()[0].color >> 24, 255u);
    smoke.Update(500.0f);  // advanced at life 500, then 0 left
    EXPECT_EQ(smoke.Particles()[0].color >> 24, 127u);
    EXPECT_FLOAT_EQ(smoke.Particles()[0].position.z, 3.0f + 10.0f);
    // Life was exactly 0 after the last update, which still kept the particle; this one finds it
    // spent and removes it.
    smoke.Update(1.0f);
    EXPECT_EQ(smoke.ParticleCount(), 0u);

    // Lives 5, spent, 7 and endless: the spent one's slot goes to the last.
    auto& list = smoke.Particles();
    // list refers to the renderer's own storage, so this assignment replaces its particles. The
    // endless one moves into slot 1 and keeps its life, while 5 and 7 each lose 1.
    list = {Aged(5.0f, 5.0f), Aged(-1.0f, 5.0f), Aged(7.0f, 7.0f), Aged(kEndlessLife, kEndlessLife)};
    smoke.Update(1.0f);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].life, 4.0f);
    EXPECT_EQ(list[1].life, kEndlessLife);
    EXPECT_EQ(list[2].life, 6.0f);
    for (int i = 0; i < 100; ++i) smoke.Update(1000.0f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].life, kEndlessLife);
    smoke.Clear();
    EXPECT_EQ(smoke.ParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, EachRendererTakesOnlyItsOwnRecord)
{
    const EmissionParams params = Straight(100.0f);
    BillboardEmission billboard;
    billboard.lifeMin = 100.0f;

    SmokeRenderer smoke;
    SparkRenderer spark;
    BillboardRenderer boards;
    ScrapRenderer scrap;
    // The record's dynamic type decides: a mismatch drops the whole call, whatever the count.
    smoke.Emit(&billboard, 4);
    spark.Emit(&billboard, 4);
    boards.Emit(&params, 4);
    scrap.Emit(&params, 4);
    EXPECT_EQ(smoke.ParticleCount(), 0u);
    EXPECT_EQ(spark.ParticleCount(), 0u);
    EXPECT_EQ(boards.ParticleCount(), 0u);
    EXPECT_EQ(scrap.ParticleCount(), 0u);  // scraps are never made
    smoke.Emit(&params, 4);
    spark.Emit(&params, 4);
    boards.Emit(&billboard, 4);
    EXPECT_EQ(smoke.ParticleCount(), 4u);
    EXPECT_EQ(spark.ParticleCount(), 4u);
    EXPECT_EQ(boards.ParticleCount(), 4u);
}

TEST_F(ParticleSystemTest, SparksStartInTheirStartColour)
{
    EmissionParams params = Straight(200.0f, 0.02f);
    params.startColor = {1.0f, 0.5f, 0.25f, 1.0f};
    params.endColor = {0.0f, 0.0f, 0.0f, 0.0f};
    SparkRenderer spark;
    spark.Emit(&params, 1);
    const SparkParticle& s = spark.Particles()[0];
    // At birth the channels are cut, unlike in AdvanceSpark: 0.5 * 255 = 127.5 gives 0x7F and 0.25
    // * 255 = 63.75 gives 0x3F.
    EXPECT_EQ(s.sprite.color, 0xFFFF7F3Fu);
    EXPECT_EQ(s.red, 1.0f);
    EXPECT_EQ(s.blue, 0.25f);
    EXPECT_EQ(s.sprite.velocity, Vector3(0.0f, 0.0f, 0.02f));
    EXPECT_EQ(s.sprite.size, 2.0f);
    // Two updates use up the life of 200; the third removes the spark.
    spark.Update(100.0f);
    spark.Update(100.0f);
    spark.Update(1.0f);
    EXPECT_EQ(spark.ParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, BillboardsMoveWithTheirEmitterAndHoldTheirTexture)
{
    BillboardEmission record;
    record.position = {0.0f, 1.0f, 0.0f};
    record.direction = {1.0f, 0.0f, 0.0f};
    record.baseVelocity = {0.0f, 0.0f, 0.5f};
    record.speedMin = 0.25f;
    record.widthMin = 2.0f;
    record.heightMin = 4.0f;
    record.widthRateMin = 0.1f;
    record.heightRateMin = 0.2f;
    record.lifeMin = 10.0f;
    record.texture = std::make_shared<TextureHandle>();
    BillboardRenderer boards;
    boards.Emit(&record, 2);
    ASSERT_EQ(boards.ParticleCount(), 2u);
    const BillboardParticle& b = boards.Particles()[0];
    EXPECT_EQ(b.velocity, Vector3(0.25f, 0.0f, 0.5f));  // the emitter's velocity is carried
    // One reference is held by the record and one by each of the two billboards.
    EXPECT_EQ(record.texture.use_count(), 3);
    boards.Update(10.0f);
    // Over 10 ms the width grows to 2 + 0.1 * 10 = 3, the height to 4 + 0.2 * 10 = 6, and x moves
    // by 0.25 * 10 = 2.5.
    EXPECT_FLOAT_EQ(boards.Particles()[0].width, 3.0f);
    EXPECT_FLOAT_EQ(boards.Particles()[0].height, 6.0f);
    EXPECT_FLOAT_EQ(boards.Particles()[0].position.x, 2.5f);
    boards.Update(1.0f);
    EXPECT_EQ(boards.ParticleCount(), 0u);
    // Removed billboards must let go of their texture; one left behind in the storage would keep
    // it loaded.
    EXPECT_EQ(record.texture.use_count(), 1);
}

TEST(BillboardQuadTest, CornersFaceTheCamera)
{
    // With a plain scaling projection the quad is the particle's rectangle around its centre.
    Matrix4 projection;
    projection._11 = 2.0f;
    projection._22 = 3.0f;
    BillboardParticle p;
    p.position = {1.0f, 1.0f, 5.0f};
    p.width = 2.0f;
    p.height = 4.0f;
    BillboardVertex v[6];
    BillboardRenderer::BuildQuad(p, projection, projection, v);
    // The corners lie at x = 1 ± 1 and y = 1 ± 2. Scaled by 2 and 3, they become 0 or 4 and -3 or
    // 9. The six vertices form two triangles that share the edge from bottom left to top right,
    // and the last is the bottom right corner, where u and v are both 1.
    const float xs[] = {0.0f, 4.0f, 0.0f, 0.0f, 4.0f, 4.0f};
    const float ys[] = {9.0f, 9.0f, -3.0f, -3.0f, 9.0f, -3.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 5.0f) << i;
        EXPECT_FLOAT_EQ(v[i].w, 1.0f) << i;
    }
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[5].v, 1.0f);
}
