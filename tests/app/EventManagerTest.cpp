/*
 * Drives EventManager together with Timer on a fake millisecond clock, so due times can be checked
 * exactly and without sleeping. Probe events note in a shared Record when they are handled and
 * when they are deleted, which makes both firing order and ownership visible. Frame plays one pass
 * of a main loop: it moves the clock, updates the timer, then dispatches. The tests cover the
 * queue, timers on the game and real clocks, cancelling and clearing from inside handlers, posting
 * from several threads, and long running times with clock wrap and resets.
 */
#include "app/EventManager.h"
#include "app/Timer.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the probes saw: the names in handling order and the names of the deleted ones.
struct Record {
    std::vector<std::string> handled;
    // A multiset, so an event deleted twice would show as a count of 2, and checks do not depend
    // on the order of deletion.
    std::multiset<std::string> deleted;
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const auto& h : handled) n += h == name;
        return n;
    }
};

// Holds a reference to the Record, which must outlive the probe because even the destructor writes
// to it.
class Probe : public Event {
public:
    Probe(Record& record, std::string name, int tag = -1, std::function<void()> action = {})
        : Event(tag), m_record(record), m_name(std::move(name)), m_action(std::move(action))
    {
    }
    ~Probe() override { m_record.deleted.insert(m_name); }
    void HandleEvent() override
    {
        // The name goes in before the action runs, so whatever the action causes to be handled is
        // listed after it.
        m_record.handled.push_back(m_name);
        if (m_action) m_action();
    }

private:
    Record& m_record;
    std::string m_name;
    std::function<void()> m_action;
};

class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the Timer is built, so any reading the Timer takes comes from m_now.
        platform::SetClockSource([this] { return m_now.load(); });
        timer = std::make_unique<Timer>();
        events = std::make_unique<EventManager>();
        timer->SetRunning(true);
    }
    void TearDown() override
    {
        events.reset();
        timer.reset();
        // The source captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        platform::ResetClockSource();
    }

    std::unique_ptr<Probe> Make(const std::string& name, int tag = -1, std::function<void()> action = {})
    {
        return std::make_unique<Probe>(record, name, tag, std::move(action));
    }
    void Post(const std::string& name, std::function<void()> action = {})
    {
        events->Post(Make(name, -1, std::move(action)));
    }
    // The due time is absolute on the chosen clock, not a delay from now. The defaults give a
    // single firing; a repeat of -1 fires without end.
    void Schedule(const std::string& name, EventClock clock, double due, double interval = 0.0,
                  int repeat = 1, int tag = -1, std::function<void()> action = {})
    {
        events->Schedule(Make(name, tag, std::move(action)), TimerSpec{due, interval, repeat}, clock);
    }
    // One pass of the main loop after ms milliseconds.
    void Frame(std::uint32_t ms)
    {
        // The order matters: the timer has to see the new clock reading before Dispatch decides
        // which game timers are due.
        m_now += ms;
        timer->Update();
        events->Dispatch();
    }

    // The start value is arbitrary, since the due times in these tests count from the Timer's own
    // start or reset.
    std::atomic<std::uint32_t> m_now{5000};
    Record record;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<EventManager> events;
};

using Names = std::vector<std::string>;

TEST_F(EventManagerTest, PostedEventsRunInOrderOnceAndAreDeleted)
{
    Event* none = nullptr;
    // Posting null is ignored: it adds no handled entry and the dispatch below copes with it.
    events->Post(none);
    Post("a");
    Post("b");
    Post("c");
    events->Dispatch();
    EXPECT_EQ(record.handled, (Names{"a", "b", "c"}));
    EXPECT_EQ(record.deleted.size(), 3u);
    events->Dispatch();
    EXPECT_EQ(record.handled.size(), 3u);
}

TEST_F(EventManagerTest, PostFromHandlerWaitsForNextDispatch)
{
    Post("first", [this] { Post("second"); });
    events->Dispatch();
    EXPECT_EQ(record.handled, (Names{"first"}));
    // The event posted by the handler stays queued. If the same pass took it, a handler that posts
    // itself again would keep Dispatch from ever returning.
    EXPECT_EQ(events->QueuedCount(), 1u);
    events->Dispatch();
    EXPECT_EQ(record.handled, (Names{"first", "second"}));
}

TEST_F(EventManagerTest, EventsThenGameTimersThenRealTimers)
{
    // Added in the reverse of the expected order, so the result shows a fixed order by kind and
    // not the order of adding.
    Schedule("real", EventClock::Real, 0.0);
    Schedule("game", EventClock::Game, 0.0);
    Post("posted");
    events->Dispatch();
    EXPECT_EQ(record.handled, (Names{"posted", "game", "real"}));
}

TEST_F(EventManagerTest, GameClockTimersStopWhilePausedRealClockTimersDoNot)
{
    struct Pause {
        double scale;
        bool running;
    };
    // There are two ways to pause, a scale of 0 and a stopped timer, and both must hold back game
    // timers alone.
    for (const Pause pause : {Pause{0.0, true}, Pause{1.0, false}}) {
        SCOPED_TRACE(pause.running ? "scale 0" : "not running");
        record = Record{};
        // Puts the clocks back to zero, so the due time of 50 means the same in both rounds.
        timer->Reset();
        timer->SetScale(pause.scale);
        timer->SetRunning(pause.running);
        Schedule("game", EventClock::Game, 50.0);
        Schedule("real", EventClock::Real, 50.0);
        // 160 ms of real time pass here while game time stands still, so only the real timer gets
        // beyond 50.
        for (int i = 0; i < 10; ++i) Frame(16);
        EXPECT_EQ(record.handled, (Names{"real"}));

        timer->SetScale(1.0);
        timer->SetRunning(true);
        // Game time is at 49 after this frame and at 50 after the next; a timer fires on reaching
        // its due time, not only after passing it.
        Frame(49);
        EXPECT_EQ(record.Count("game"), 0);
        Frame(1);
        EXPECT_EQ(record.Count("game"), 1);
    }
}

TEST_F(EventManagerTest, LateTimerCatchesUpOncePerInterval)
{
    Schedule("tick", EventClock::Real, 0.0, 25.0, -1);
    m_now += 90;
    // There is no timer update in this test, so real-clock timers must follow the clock directly
    // and not the last frame's time.
    events->Dispatch();
    EXPECT_EQ(record.Count("tick"), 4);  // due 0, 25, 50, 75
    m_now += 9;
    events->Dispatch();
    EXPECT_EQ(record.Count("tick"), 4);
    m_now += 1;  // 100
    events->Dispatch();
    EXPECT_EQ(record.Count("tick"), 5);
    EXPECT_EQ(events->TimerCount(EventClock::Real), 1u);
    EXPECT_TRUE(record.deleted.empty());
}

TEST_F(EventManagerTest, CountedTimerFiresIntervalApartThenIsDeleted)
{
    for (const int repeat : {1, 3}) {
        SCOPED_TRACE(repeat);
        record = Record{};
        timer->Reset();
        std::vector<double> firedAt;
        Schedule("counted", EventClock::Real, 10.0, 20.0, repeat, -1,
                 [&] { firedAt.push_back(timer->RealTime()); });
        // Twenty frames of 5 ms reach 100 ms. A repeat of 3 fires at 10, 30 and 50, and the time
        // left over would expose a firing too many.
        for (int i = 0; i < 20; ++i) Frame(5);
        std::vector<double> expected;
        for (int i = 0; i < repeat; ++i) expected.push_back(10.0 + 20.0 * i);
        EXPECT_EQ(firedAt, expected);
        EXPECT_EQ(record.deleted.count("counted"), 1u);
        EXPECT_EQ(events->TimerCount(EventClock::Real), 0u);
    }
}

TEST_F(EventManagerTest, EqualDueTimesFireInSchedulingOrder)
{
    Schedule("a", EventClock::Game, 10.0);
    Schedule("b", EventClock::Game, 10.0);
    // Scheduled third but due first, so sorting by due time comes before scheduling order, which
    // only settles ties.
    Schedule("early", EventClock::Game, 5.0);
    Schedule("c", EventClock::Game, 10.0);
    Frame(10);
    EXPECT_EQ(record.handled, (Names{"early", "a", "b", "c"}));
}

TEST_F(EventManagerTest, CancelByTagTakesOnlyThatTagOnThatClock)
{
    Schedule("real4", EventClock::Real, 10.0, 0.0, 1, 4);
    Schedule("real2", EventClock::Real, 10.0, 0.0, 1, 2);
    Schedule("game4", EventClock::Game, 10.0, 0.0, 1, 4);
    events->CancelByTag(EventClock::Real, 4);
    // Checked before any dispatch: cancelling deletes the event at once.
    EXPECT_EQ(record.deleted, (std::multiset<std::string>{"real4"}));
    Frame(10);
    EXPECT_EQ(record.handled, (Names{"game4", "real2"}));
}

TEST_F(EventManagerTest, ClearAllDeletesUnhandledButNeverAKeptEvent)
{
    Probe kept(record, "kept");
    // The probe lives on the stack, so this flag has to stop the manager from deleting it.
    kept.keep = true;
    events->Post(&kept);
    Post("posted");
    Schedule("game", EventClock::Game, 0.0, 10.0, -1);
    Schedule("real", EventClock::Real, 0.0, 10.0, -1);
    events->ClearAll();
    EXPECT_EQ(record.deleted, (std::multiset<std::string>{"posted", "game", "real"}));
    // All the dropped timers would be due by now, and the kept event would run as well had it
    // stayed in the queue.
    Frame(20);
    EXPECT_TRUE(record.handled.empty());

    events->Post(&kept);  // handled, still not the manager's to delete
    events->Dispatch();
    EXPECT_EQ(record.handled, (Names{"kept"}));
    EXPECT_EQ(record.deleted.count("kept"), 0u);
}

TEST_F(EventManagerTest, CancellingFromInsideItsHandlerStopsTheFiringTimer)
{
    const std::vector<std::pair<const char*, std::function<void(EventManager&)>>> cancels = {
        {"CancelByTag", [](EventManager& e) { e.CancelByTag(EventClock::Real, 4); }},
        {"ClearTimers", [](EventManager& e) { e.ClearTimers(EventClock::Real); }},
        {"ClearAll", [](EventManager& e) { e.ClearAll(); }},
    };
    for (const auto& [name, cancelling] : cancels) {
        SCOPED_TRACE(name);
        record = Record{};
        // Before C++20 a lambda cannot capture a structured binding, hence the plain reference.
        const auto& cancel = cancelling;
        // Due at the current time, so it fires in Frame(0) in each round, although the clock has
        // moved on since the first.
        Schedule("self", EventClock::Real, timer->RealTime(), 10.0, -1, 4, [&] { cancel(*events); });
        Frame(0);
        // Without the cancel, these 50 ms would bring five more firings at the interval of 10.
        Frame(50);
        EXPECT_EQ(record.Count("self"), 1);
        // The event is cancelled while its own handler is running, and it must still be deleted
        // exactly once.
        EXPECT_EQ(record.deleted.count("self"), 1u);
        EXPECT_EQ(events->TimerCount(EventClock::Real), 0u);
    }
}

TEST_F(EventManagerTest, ClearingFromInsideAHandlerDropsTheRestOfTheDispatch)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "ClearAll" : "ClearQueue");
        record = Record{};
        Post("clearer", [&] {
            Post("posted during");
            all ? events->ClearAll() : events->ClearQueue();
        });
        Post("after1");
        Post("after2");
        events->Dispatch();
        // The second pass shows that nothing was merely put off.
        events->Dispatch();
        EXPECT_EQ(record.handled, (Names{"clearer"}));
        // The four are the clearer itself, the event it posted, and the two behind it.
        EXPECT_EQ(record.deleted.size(), 4u);
    }
}

TEST_F(EventManagerTest, RepeatingTimerWithoutPositiveIntervalIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double interval;
        int repeat;
    };
    // Catching up with an interval of 0 or less would never get past the current time. NaN is its
    // own case because any ordered comparison with it is false, so it passes a plain "interval <=
    // 0" check. A counted repeat needs an interval as well.
    for (const Case c : {Case{0.0, -1}, Case{-5.0, -1}, Case{nan, -1}, Case{inf, -1}, Case{0.0, 3}}) {
        SCOPED_TRACE(testing::Message() << c.interval << " x" << c.repeat);
        record = Record{};
        testing::internal::CaptureStdout();
        Schedule("bad", EventClock::Real, 0.0, c.interval, c.repeat);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "ERROR: EventManager::Schedule refused a repeating timer with interval <= 0"),
                  std::string::npos);
        EXPECT_EQ(events->TimerCount(EventClock::Real), 0u);
        // The manager owns the event as soon as Schedule is called, so a refusal still deletes it.
        EXPECT_EQ(record.deleted.count("bad"), 1u);
        events->Dispatch();
        EXPECT_TRUE(record.handled.empty());
    }

    // A single firing needs no interval; a repeat of 0 schedules nothing.
    Schedule("once", EventClock::Real, 0.0, 0.0, 1);
    Schedule("never", EventClock::Real, 0.0, 10.0, 0);
    events->Dispatch();
    EXPECT_EQ(record.handled, (Names{"once"}));
}

TEST_F(EventManagerTest, PostsFromManyThreadsAreEachHandledOnce)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // One slot per event, sized up front so the references held by the events stay valid. A lost
    // event leaves 0 and a repeated one gives 2.
    std::vector<int> handled(kThreads * kPerThread, 0);
    class Counted : public Event {
    public:
        explicit Counted(int& slot) : m_slot(slot) {}
        void HandleEvent() override { ++m_slot; }

    private:
        int& m_slot;
    };

    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                events->Post(std::make_unique<Counted>(handled[t * kPerThread + i]));
            // Counted after the thread's last post, so the loop below keeps dispatching alongside
            // the posting threads until all of them are done.
            ++finished;
        });
    }
    while (finished.load() < kThreads) events->Dispatch();
    for (auto& thread : threads) thread.join();
    // Picks up posts that arrived after the loop's last dispatch; the second call shows that
    // nothing is handled twice.
    events->Dispatch();
    events->Dispatch();

    for (std::size_t i = 0; i < handled.size(); ++i) ASSERT_EQ(handled[i], 1) << "event " << i;
}

TEST_F(EventManagerTest, TimersKeepTimeDaysIntoAGameAndAcrossTheCounterWrap)
{
    const std::uint32_t threeDays = 3u * 24u * 60u * 60u * 1000u;
    // Three days of play in one step, and the system counter passes its wrap on the way.
    m_now = 0xFFFFFFFFu - threeDays / 2;
    // The timer is rebuilt after the clock was moved, so it starts from the reading just before
    // the wrap. Half of the 259,200,000 ms lie before the wrap and half after it.
    timer.reset();
    timer = std::make_unique<Timer>();
    timer->SetRunning(true);
    Frame(threeDays);
    ASSERT_EQ(timer->RealTime(), threeDays);
    ASSERT_EQ(timer->GameTime(), threeDays);

    std::vector<double> realAt;
    std::vector<double> gameAt;
    Schedule("real", EventClock::Real, timer->RealTime() + 1.0, 1.0, 3, -1,
             [&] { realAt.push_back(timer->RealTime() - threeDays); });
    Schedule("game", EventClock::Game, timer->GameTime() + 25.0, 25.0, -1, -1,
             [&] { gameAt.push_back(timer->GameTime() - threeDays); });
    // At this size neighbouring float values are 16 ms apart, so steps of 1 ms come out right only
    // if times are kept more finely. Eighty frames stop short of the game timer's next firing at
    // 100.
    for (int i = 0; i < 80; ++i) Frame(1);
    EXPECT_EQ(realAt, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(gameAt, (std::vector<double>{25.0, 50.0, 75.0}));
}

TEST_F(EventManagerTest, TimerResetKeepsTheRemainingTimeOfPendingTimers)
{
    Frame(5u * 60u * 60u * 1000u);  // five hours in
    Schedule("game", EventClock::Game, timer->GameTime() + 100.0);
    Schedule("real", EventClock::Real, timer->RealTime() + 200.0);
    // Leaves 70 ms for the game timer and 170 ms for the real one, which is what must still apply
    // after the reset.
    Frame(30);
    timer->Reset();
    timer->SetRunning(true);

    Frame(69);
    EXPECT_TRUE(record.handled.empty());
    Frame(1);
    EXPECT_EQ(record.handled, (Names{"game"}));
    // 70 and 99 make 169 ms since the reset, one short of the real timer's remaining 170.
    Frame(99);
    EXPECT_EQ(record.handled, (Names{"game"}));
    Frame(1);
    EXPECT_EQ(record.handled, (Names{"game", "real"}));
}

TEST_F(EventManagerTest, TimerResetFromInsideAHandlerRebasesThatTimerToo)
{
    Frame(5u * 60u * 60u * 1000u);
    bool resetDone = false;
    std::vector<double> firedAt;
    Schedule("periodic", EventClock::Real, timer->RealTime() + 10.0, 100.0, -1, -1, [&] {
        firedAt.push_back(timer->RealTime());
        // Only the first firing resets the timer, so the later ones show the schedule running on
        // undisturbed.
        if (!resetDone) {
            resetDone = true;
            timer->Reset();
        }
    });
    Schedule("other", EventClock::Real, timer->RealTime() + 50.0);
    for (int i = 0; i < 25; ++i) Frame(10);
    // The first firing is at five hours plus 10 ms. The reset inside it sets the clock to zero, so
    // the next one is due at 100, not at five hours plus 110. The 24 frames left reach 240 ms,
    // which allows 100 and 200. The other timer has 40 ms left at the reset and fires once.
    EXPECT_EQ(firedAt, (std::vector<double>{5.0 * 60 * 60 * 1000 + 10.0, 100.0, 200.0}));
    EXPECT_EQ(record.Count("other"), 1);
}

}  // namespace
