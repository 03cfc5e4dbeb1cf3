/*
 * Runs Timer on a fake millisecond clock that the tests move by hand, so each expected time is
 * exact. Frame advances that clock and then calls Update, which sets the deltas. Real time follows
 * the clock from the last reset, while game time advances only when running and is multiplied by
 * the scale.
 */
#include "app/Timer.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the timer is built, because the timer takes its starting point from
        // this clock.
        platform::SetClockSource([this] { return now; });
        timer = std::make_unique<Timer>();
    }
    void TearDown() override
    {
        // The timer goes first, while its clock source is still in place. The source captures this
        // fixture, so it must not outlive the test.
        timer.reset();
        platform::ResetClockSource();
    }
    void Frame(std::uint32_t ms)
    {
        now += ms;
        timer->Update();
    }

    // Starting away from zero shows that times count from construction, not from the raw counter.
    std::uint32_t now = 123456;
    std::unique_ptr<Timer> timer;
};

TEST_F(TimerTest, StartsResetAndNotRunning)
{
    EXPECT_EQ(Timer::Instance(), timer.get());
    EXPECT_EQ(timer->Period(), 1u);
    Frame(40);
    EXPECT_EQ(timer->RealTime(), 40.0);
    EXPECT_EQ(timer->RealDelta(), 40.0);
    EXPECT_EQ(timer->GameTime(), 0.0);
    EXPECT_EQ(timer->Scale(), 1.0);
    EXPECT_FALSE(timer->Running());
}

TEST_F(TimerTest, GameClockFollowsScaleAndRunning)
{
    timer->SetRunning(true);
    timer->SetScale(0.5);
    Frame(40);
    EXPECT_EQ(timer->GameDelta(), 20.0);
    EXPECT_EQ(timer->GameTime(), 20.0);

    timer->SetScale(0.0);
    Frame(40);
    EXPECT_EQ(timer->GameDelta(), 0.0);
    EXPECT_EQ(timer->GameTime(), 20.0);

    // Stopped: the game clock and its delta keep their values while real time goes on.
    timer->SetScale(2.0);
    // Adds 10 * 2 = 20 to the game clock, making 40. Real time ends at 40 + 40 + 10 + 30 = 120.
    Frame(10);
    timer->SetRunning(false);
    Frame(30);
    EXPECT_EQ(timer->GameTime(), 40.0);
    EXPECT_EQ(timer->GameDelta(), 20.0);
    EXPECT_EQ(timer->RealTime(), 120.0);
    EXPECT_EQ(timer->RealDelta(), 30.0);
}

TEST_F(TimerTest, TickBetweenFramesCountsIntoTheNextDelta)
{
    Frame(10);
    now += 7;
    // Tick moves real time but leaves the last frame's delta alone. The next Update then reports 7
    // + 3 = 10.
    timer->Tick();
    EXPECT_EQ(timer->RealTime(), 17.0);
    EXPECT_EQ(timer->RealDelta(), 10.0);
    Frame(3);
    EXPECT_EQ(timer->RealDelta(), 10.0);
    EXPECT_EQ(timer->RealTime(), 20.0);
}

TEST_F(TimerTest, ResetClearsClocksAndScale)
{
    timer->SetRunning(true);
    timer->SetScale(3.0);
    Frame(50);
    timer->Reset();
    EXPECT_EQ(timer->RealTime(), 0.0);
    EXPECT_EQ(timer->RealDelta(), 0.0);
    EXPECT_EQ(timer->GameTime(), 0.0);
    EXPECT_EQ(timer->GameDelta(), 0.0);
    EXPECT_EQ(timer->Scale(), 1.0);
    EXPECT_FALSE(timer->Running());
    Frame(5);
    EXPECT_EQ(timer->RealTime(), 5.0);  // counts from the reset, not from the last frame
}

TEST_F(TimerTest, RealTimeCountsAcrossTheCounterWrap)
{
    now = 0xFFFFFFF0u;
    // Takes the new counter value as the start, otherwise the jump to it would count as elapsed
    // time.
    timer->Reset();
    // Unsigned subtraction gives 0x10 across the wrap, and the next frame brings the total to
    // 0x35.
    Frame(0x10);  // the counter reads 0
    Frame(0x25);
    EXPECT_EQ(now, 0x25u);
    EXPECT_EQ(timer->RealTime(), 0x35);
    EXPECT_EQ(timer->RealDelta(), 0x25);
}

TEST_F(TimerTest, SingleMillisecondsStillCountDaysIn)
{
    timer->SetRunning(true);
    const double threeDays = 3.0 * 24 * 60 * 60 * 1000;
    // This is 259,200,000 ms, which fits the 32-bit counter. A float has steps of 16 at that size
    // and would lose the single milliseconds added next.
    Frame(static_cast<std::uint32_t>(threeDays));
    for (int i = 0; i < 10; ++i) Frame(1);
    EXPECT_EQ(timer->RealTime(), threeDays + 10.0);
    EXPECT_EQ(timer->GameTime(), threeDays + 10.0);
    EXPECT_EQ(timer->GameDelta(), 1.0);
}

TEST_F(TimerTest, NegativeOrNonFiniteScaleIsRefused)
{
    timer->SetScale(0.25);
    // A refused value leaves the previous scale in force. NaN needs its own case because it
    // compares false with everything, so a plain test for negative values lets it through.
    for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        timer->SetScale(bad);
        EXPECT_EQ(timer->Scale(), 0.25) << bad;
    }
}

}  // namespace
