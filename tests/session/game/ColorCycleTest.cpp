/*
 * Drives a colour cycle with made-up clock values and compares the 8-bit colour it gives at each.
 * The tests cover the built-in keys, keys added after Clear(), and key lists whose times add up to
 * zero or less. Updating can move the cycle's start time forward, so the order of the times given
 * to one cycle matters.
 */
#include "session/game/ColorCycle.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Widens the bytes to int, so a failed comparison prints numbers rather than characters.
std::array<int, 3> ColorAt(ColorCycle& cycle, float now)
{
    cycle.Update(now);
    std::uint8_t r = 0, g = 0, b = 0;
    cycle.GetColor(r, g, b);
    return {r, g, b};
}

using Rgb = std::array<int, 3>;

TEST(ColorCycleTest, BuiltInDayAndNightThroughOneCycleAndIntoTheNext)
{
    ColorCycle cycle;
    EXPECT_EQ(cycle.GetKeys().size(), 8u);
    EXPECT_FLOAT_EQ(cycle.GetTotal(), 470000.0f);
    cycle.Start(0.0f);
    struct Case {
        float now;
        Rgb colour;
    };
    // The night is 24, 24, 48 and dawn, 10000 ms later, 192, 164, 64; at 5000 ms each component is
    // halfway, 108, 94, 56.
    const Case cases[] = {
        {5000.0f, {108, 94, 56}},   // halfway from the night into dawn
        {10000.0f, {192, 164, 64}},  // dawn reached
        {35000.0f, {0, 240, 240}},   // the day
        {150000.0f, {0, 240, 240}},
        {260000.0f, {0, 240, 240}},
        {470000.0f, {24, 24, 48}},   // the end of the night
        {475000.0f, {108, 94, 56}},  // the next cycle
    };
    for (const Case& c : cases) EXPECT_EQ(ColorAt(cycle, c.now), c.colour) << c.now;
    // The start moved on by one total, so 475000 is again 5000 ms into a cycle.
    EXPECT_FLOAT_EQ(cycle.GetStartTime(), 470000.0f);
}

TEST(ColorCycleTest, CycleRunsFromItsStartAndIgnoresTheSpeed)
{
    ColorCycle cycle;
    cycle.Start(1000.0f);
    cycle.SetSpeed(7.5f);
    // 6000 is 5000 ms after the start at 1000; a speed of 7.5 changes nothing.
    EXPECT_EQ(ColorAt(cycle, 6000.0f), (Rgb{108, 94, 56}));
    EXPECT_EQ(ColorAt(cycle, 11000.0f), (Rgb{192, 164, 64}));
}

TEST(ColorCycleTest, OneFileKeyIsAConstantColour)
{
    ColorCycle cycle;
    cycle.Clear();
    EXPECT_FLOAT_EQ(cycle.GetSpeed(), 0.0f);
    cycle.AddKey({255, 0, 0, 1000.0f});
    cycle.Start(0.0f);
    for (float now : {0.0f, 250.0f, 1000.0f, 123456.0f}) EXPECT_EQ(ColorAt(cycle, now), (Rgb{255, 0, 0})) << now;
}

TEST(ColorCycleTest, OnlyTheLowEightBitsOfAComponentCount)
{
    // 266 keeps 10, while -1 and 511 both keep 255.
    const ColorKey key(256 + 10, -1, 511, 5.0f);
    EXPECT_FLOAT_EQ(key.r, 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(key.g, 1.0f);
    EXPECT_FLOAT_EQ(key.b, 1.0f);
}

TEST(ColorCycleTest, KeysWithoutTimeShowTheFirstColourInsteadOfLoopingForEver)
{
    ColorCycle zero;
    zero.Clear();
    zero.AddKey({10, 20, 30, 0.0f});
    zero.AddKey({40, 50, 60, 0.0f});
    EXPECT_EQ(ColorAt(zero, 5000.0f), (Rgb{10, 20, 30}));

    // The times add up to -200, so no cycle length can be taken from them.
    ColorCycle negative;
    negative.Clear();
    negative.AddKey({70, 80, 90, 100.0f});
    negative.AddKey({1, 2, 3, -300.0f});
    EXPECT_EQ(ColorAt(negative, 5000.0f), (Rgb{70, 80, 90}));
}

TEST(ColorCycleTest, WithoutKeysTheColourStaysBlack)
{
    ColorCycle cycle;
    cycle.Clear();
    EXPECT_EQ(ColorAt(cycle, 5000.0f), (Rgb{0, 0, 0}));
}

TEST(ColorCycleTest, ALongRunningClockCatchesUpInOneUpdate)
{
    // A millisecond cycle a billion milliseconds on: whole cycles are skipped at once.
    ColorCycle cycle;
    cycle.Clear();
    cycle.AddKey({255, 255, 255, 1.0f});
    cycle.Start(0.0f);
    EXPECT_EQ(ColorAt(cycle, 1.0e9f), (Rgb{255, 255, 255}));
    EXPECT_LE(cycle.GetStartTime(), 1.0e9f);
    // Floats near 1.0e9 lie 64 apart, so the start is held to a range and not to an exact value.
    EXPECT_GE(cycle.GetStartTime(), 1.0e9f - 1000.0f);
}

}  // namespace
