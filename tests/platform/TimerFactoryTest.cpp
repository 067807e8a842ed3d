/*
 * Checks timer scheduling in two settings: with a clock moved by hand, where the test runs each
 * pass itself and knows the due times exactly, and with real timer threads, where it waits for
 * callbacks. A recording observer stores the id of each tick, and the tests compare that list, and
 * often the count returned by a pass, with the expected order. The manual tests cover periodic,
 * one-shot and deadline timers, including changes made inside callbacks, and one replays random
 * operations against a simple model. The threaded tests look at cancelling, waking and the
 * observer's lifetime.
 */
#include "common/RefCountedBase.h"
#include "platform/thread/ManualTickSource.h"
#include "platform/netkit/Reactor.h"
#include "platform/thread/TimerFactory.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

// Records every tick it gets and runs an optional action inside the callback.
class RecordingTimerObserver : public ITimerObserver, public RefCountedBase {
public:
    // Forwards the reference counting of the observer interface to RefCountedBase, so both bases
    // share one count.
    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    void onTimer(uint64_t timerId) override {
        {
            // The lock covers only the recording and is gone before the action runs, so an action
            // may call fired() on this observer without deadlocking.
            std::lock_guard<std::mutex> lock(mutex_);
            fired_.push_back(timerId);
        }
        if (action)
            action(timerId);
    }
    std::vector<uint64_t> fired() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }
    // Read without the lock, so with a timer thread it has to be set before the timer is created.
    // The manual tests may change it between passes, as callbacks then run on the test's own
    // thread.
    std::function<void(uint64_t)> action;

private:
    std::mutex mutex_;
    std::vector<uint64_t> fired_;
};

struct ManualTimers : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(factory.start()); }
    // Gives back the reference the fixture has held since creating the observer; the object is
    // counted and is not deleted directly.
    void TearDown() override { observer->Release(); }
    // Declared before the factory, which receives its address, so the clock is built first and
    // destroyed last.
    ManualTickSource clock;
    TimerFactory factory{&clock, true};
    RecordingTimerObserver* observer = new RecordingTimerObserver();
};

} // namespace

TEST_F(ManualTimers, PeriodicTimerFiresOncePerPeriodAndSkipsMissedTicks) {
    // With a period of 5 the first tick is due 5 ms after setup: the pass at 4 finds nothing and
    // the pass at 5 fires once.
    const uint64_t id = factory.setupPeriodicTimer(observer, 5);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    clock.advance(4);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    clock.advance(1);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    clock.advance(50);  // a late tick fires once, not ten times
    EXPECT_EQ(factory.runDueTimers(), 1u);
    clock.advance(5);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    EXPECT_EQ(observer->fired(), std::vector<uint64_t>(3, id));
}

// A paused periodic timer is out of the schedule; resumed, it fires on the ticks it would have
// had running all along: the period's phase never moves, however long it slept.
TEST_F(ManualTimers, APausedPeriodicTimerResumesOnItsOwnTicks) {
    const uint64_t start = clock.nowMs();
    const uint64_t id = factory.setupPeriodicTimer(observer, 100);
    EXPECT_TRUE(factory.pausePeriodic(id));
    EXPECT_TRUE(factory.pausePeriodic(id));  // twice: still paused
    // The ticks at 100, 200, 300 and 400 pass while the timer is paused. Resumed at 450, it is
    // next due at 500 and not at 550, so the pass at 499 must still be silent.
    clock.set(start + 450);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    EXPECT_TRUE(factory.resumePeriodic(id));
    EXPECT_TRUE(factory.resumePeriodic(id));  // running: nothing changes
    clock.set(start + 499);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    clock.set(start + 500);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    // Paused from inside its callback, as a pass with nothing left does; resumed on a tick.
    observer->action = [&](uint64_t timerId) { factory.pausePeriodic(timerId); };
    clock.set(start + 600);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    observer->action = nullptr;
    // The callback at 600 paused the timer, so 700 and 800 go by unseen. 900 is itself a tick:
    // nothing fires while paused, but resuming at that moment makes the timer due at once.
    clock.set(start + 900);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    EXPECT_TRUE(factory.resumePeriodic(id));
    EXPECT_EQ(factory.runDueTimers(), 1u);  // its tick is now
    clock.set(start + 1000);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    // A paused timer is cancelled like any other; only periodic timers pause.
    EXPECT_TRUE(factory.pausePeriodic(id));
    factory.cancelTimer(id);
    EXPECT_FALSE(factory.resumePeriodic(id));
    // The deadline is already past, so the timer is due on the next pass. That it still fires
    // there shows the two refused calls left its schedule alone.
    const uint64_t deadline = factory.setupDeadlineTimer(observer, start);
    EXPECT_FALSE(factory.pausePeriodic(deadline));
    EXPECT_FALSE(factory.resumePeriodic(deadline));
    EXPECT_EQ(factory.runDueTimers(), 1u);
    EXPECT_EQ(observer->fired(), (std::vector<uint64_t>{id, id, id, id, deadline}));
}

TEST_F(ManualTimers, OneShotFiresOnceAndIdsAreDistinct) {
    // A delay of 0 makes the timer due on the next pass without any movement of the clock.
    const uint64_t once = factory.setupOneShotTimer(observer, 0);
    const uint64_t later = factory.setupOneShotTimer(observer, 10);
    EXPECT_NE(once, later);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    clock.advance(10);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    clock.advance(100);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    EXPECT_EQ(observer->fired(), (std::vector<uint64_t>{once, later}));
}

TEST_F(ManualTimers, ADeadlineTimerFiresOncePerArmingAndKeepsItsId) {
    const uint64_t start = clock.nowMs();
    const uint64_t id = factory.setupDeadlineTimer(observer, start + 10);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(factory.armDeadline(id, start + 20));  // moved while armed
    clock.set(start + 19);
    EXPECT_EQ(factory.runDueTimers(), 0u);
    clock.set(start + 20);
    EXPECT_EQ(factory.runDueTimers(), 1u);
    clock.set(start + 100);
    EXPECT_EQ(factory.runDueTimers(), 0u);  // fired: unarmed, still registered
    EXPECT_TRUE(factory.armDeadline(id, start + 50));  // already past: the next pass
    EXPECT_EQ(factory.runDueTimers(), 1u);
    // Re-armed from inside its own callback, as the message sessions do.
    observer->action = [&](uint64_t timerId) { factory.armDeadline(timerId, clock.nowMs() + 5); };
    EXPECT_TRUE(factory.armDeadline(id, start + 105));
    // The callback arms the next deadline 5 ms after the current time, so the firings come at 105,
    // 110 and 115. Each pass fires once, because the new deadline lies ahead of the clock.
    for (int i = 0; i < 3; ++i) {
        clock.advance(5);
        EXPECT_EQ(factory.runDueTimers(), 1u);
    }
    factory.cancelTimer(id);
    EXPECT_FALSE(factory.armDeadline(id, start));
    const uint64_t oneShot = factory.setupOneShotTimer(observer, 5);
    EXPECT_FALSE(factory.armDeadline(oneShot, start));  // only deadline timers re-arm
    // The five firings are those at 20, 100, 105, 110 and 115.
    EXPECT_EQ(observer->fired(), std::vector<uint64_t>(5, id));
}

TEST_F(ManualTimers, DeadlineTimersReArmedInAnyOrderFireInDueOrderOnePassForEqualDues) {
    const uint64_t start = clock.nowMs();
    std::vector<uint64_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(factory.setupDeadlineTimer(observer, start + 10));
    EXPECT_EQ(factory.runDueTimers(), 0u);
    clock.set(start + 10);
    EXPECT_EQ(factory.runDueTimers(), 3u);  // due together: one pass, in id order
    // Each round arms the fired (unarmed) timers again in another order and at other dues.
    const uint64_t dues[][3] = {{30, 20, 20}, {40, 50, 40}, {70, 60, 60}};
    std::vector<uint64_t> expected = ids;
    for (const auto& round : dues) {
        factory.armDeadline(ids[2], start + round[2]);
        factory.armDeadline(ids[0], start + round[0]);
        factory.armDeadline(ids[1], start + round[1]);
        // Pairs of due time and id, so that plain sorting gives the expected order: by due time
        // first, by id where two are equal.
        std::vector<std::pair<uint64_t, uint64_t>> order;
        for (int i = 0; i < 3; ++i)
            order.emplace_back(round[i], ids[i]);
        std::sort(order.begin(), order.end());
        for (const auto& entry : order)
            expected.push_back(entry.second);
        // The clock jumps to the latest due of the round, so all three timers fall into a single
        // pass although their dues differ.
        clock.set(start + order.back().first);
        EXPECT_EQ(factory.runDueTimers(), 3u);
    }
    EXPECT_EQ(observer->fired(), expected);
}

// Hundreds of timers of every kind set up, re-armed, paused, resumed and cancelled at random
// fire in the order of a plain model: the earliest due first, timers due together by id, each
// kind re-armed or dropped as it fires.
TEST_F(ManualTimers, ManyTimersChangedAtRandomFireAsAPlainModelSays) {
    enum class Kind { kPeriodic, kOneShot, kDeadline };
    // What the model knows of one timer. A paused periodic timer and a fired deadline timer stay
    // in the model with scheduled false, since both can come back. A paused timer keeps its due,
    // from which the later ticks are counted; period is 0 for the other kinds.
    struct Modelled {
        Kind kind;
        uint64_t due;
        uint64_t period;
        bool scheduled;
    };
    // Keyed by id in ascending order, which the search for the next timer relies on to settle
    // equal dues.
    std::map<uint64_t, Modelled> model;
    std::vector<uint64_t> expected;
    // The fixed seed repeats the same operations on every run, so the step number in a failure
    // message leads back to the same state.
    std::mt19937 random(22);
    // Returns a random timer of the given kind, or 0 if there is none. 0 can stand for none
    // because it is also the value the factory returns when it refuses a timer.
    auto pick = [&](Kind kind) -> uint64_t {
        std::vector<uint64_t> ids;
        for (const auto& entry : model)
            if (entry.second.kind == kind)
                ids.push_back(entry.first);
        return ids.empty() ? 0 : ids[random() % ids.size()];
    };
    for (int step = 0; step < 3000; ++step) {
        const uint64_t now = clock.nowMs();
        switch (random() % 8) {
            case 0: {
                const uint64_t period = 1 + random() % 20;
                model[factory.setupPeriodicTimer(observer, period)] = {Kind::kPeriodic,
                                                                       now + period, period, true};
                break;
            }
            case 1: {
                const uint64_t delay = random() % 20;
                model[factory.setupOneShotTimer(observer, delay)] = {Kind::kOneShot, now + delay,
                                                                     0, true};
                break;
            }
            case 2: {
                const uint64_t due = now + random() % 30;
                model[factory.setupDeadlineTimer(observer, due)] = {Kind::kDeadline, due, 0, true};
                break;
            }
            case 3:
                if (const uint64_t id = pick(Kind::kDeadline)) {
                    // The offset from now runs from -5 to +29 ms, so overdue deadlines are part of
                    // the mix.
                    const uint64_t due = now + random() % 35 - 5;
                    ASSERT_TRUE(factory.armDeadline(id, due));
                    model[id].due = due;
                    model[id].scheduled = true;
                }
                break;
            case 4:
                // Cancels on only half of these draws. Three of the eight draws add a timer, so
                // the set can grow large enough to produce many equal dues.
                if (!model.empty() && random() % 2 == 0) {
                    auto victim = model.begin();
                    std::advance(victim, random() % model.size());
                    factory.cancelTimer(victim->first);
                    model.erase(victim);
                }
                break;
            case 5:
                if (const uint64_t id = pick(Kind::kPeriodic)) {
                    ASSERT_TRUE(factory.pausePeriodic(id));
                    // The due time stays untouched, because resuming counts whole periods onward
                    // from it.
                    model[id].scheduled = false;
                }
                break;
            case 6:
                if (const uint64_t id = pick(Kind::kPeriodic)) {
                    ASSERT_TRUE(factory.resumePeriodic(id));
                    Modelled& timer = model[id];
                    // Moves a paused timer's due up to its first tick at or after now. With period
                    // 10 and due 100, now 125 gives (25 + 9) / 10 * 10 = 30 and so 130, while now
                    // 120 gives 20 and so 120, due at once. A timer that was not paused is left
                    // alone, since an overdue tick of it must still fire.
                    if (!timer.scheduled && now > timer.due)
                        timer.due += (now - timer.due + timer.period - 1) / timer.period *
                                     timer.period;
                    timer.scheduled = true;
                }
                break;
            default: {
                clock.advance(random() % 8);
                const uint64_t at = clock.nowMs();
                // Replays one pass on the model: takes the earliest scheduled timer due by now,
                // applies its firing and searches again until none is left. The strict comparison
                // keeps the first of several equal dues, which is the lowest id.
                while (true) {
                    auto next = model.end();
                    for (auto it = model.begin(); it != model.end(); ++it)
                        if (it->second.scheduled && it->second.due <= at &&
                            (next == model.end() || it->second.due < next->second.due))
                            next = it;
                    if (next == model.end())
                        break;
                    expected.push_back(next->first);
                    // A periodic timer moves on by one period, but at least to the next
                    // millisecond. With due 10, period 5 and the clock at 55 this gives max(15,
                    // 56) = 56, so missed ticks shrink to one and the timer cannot come up twice
                    // in the same pass. A one-shot leaves the model, and a deadline timer stays
                    // but unscheduled.
                    if (next->second.kind == Kind::kPeriodic)
                        next->second.due = std::max(next->second.due + next->second.period, at + 1);
                    else if (next->second.kind == Kind::kOneShot)
                        model.erase(next);
                    else
                        next->second.scheduled = false;
                }
                factory.runDueTimers();
                // Compares the whole history after each pass, so the test stops at the first step
                // where the order differs.
                ASSERT_EQ(observer->fired(), expected) << "step " << step;
            }
        }
    }
    // Guards against a run that agrees with the model only because hardly anything fired.
    EXPECT_GT(expected.size(), 1000u);
}

TEST_F(ManualTimers, CancelStopsTimerAlsoFromInsideItsCallback) {
    const uint64_t cancelled = factory.setupPeriodicTimer(observer, 5);
    factory.cancelTimer(cancelled);
    factory.cancelTimer(12345);  // unknown ids are ignored
    // The callback cancels the timer that is being fired, so three periods yield one tick; the
    // timer cancelled before its first tick adds none.
    observer->action = [this](uint64_t id) { factory.cancelTimer(id); };
    const uint64_t selfCancelling = factory.setupPeriodicTimer(observer, 5);
    for (int i = 0; i < 3; ++i) {
        clock.advance(5);
        factory.runDueTimers();
    }
    EXPECT_EQ(observer->fired(), std::vector<uint64_t>{selfCancelling});
}

TEST_F(ManualTimers, RefusesWhenStoppedOrWithoutObserver) {
    // 0 is never a valid id here: it is the answer to a refused setup, for a null observer and
    // after the stop alike.
    EXPECT_EQ(factory.setupOneShotTimer(nullptr, 0), 0u);
    factory.setupPeriodicTimer(observer, 5);
    factory.stop();
    EXPECT_EQ(factory.setupOneShotTimer(observer, 0), 0u);
    // The periodic timer set up before the stop would have been due at 5, yet the pass at 10 fires
    // nothing.
    clock.advance(10);
    EXPECT_EQ(factory.runDueTimers(), 0u);
}

TEST(TimerThread, FiresOnItsThreadAndNoCallbackStartsAfterCancel) {
    TimerFactory factory;
    ASSERT_TRUE(factory.start());
    // A second start of a running factory is refused.
    EXPECT_FALSE(factory.start());
    auto* observer = new RecordingTimerObserver();
    std::atomic<bool> onTimerThread{true};
    const auto caller = std::this_thread::get_id();
    // Runs on the timer thread and clears the flag only if a callback ever arrives on the test's
    // own thread.
    observer->action = [&](uint64_t) {
        if (std::this_thread::get_id() == caller)
            onTimerThread = false;
    };
    const uint64_t id = factory.setupPeriodicTimer(observer, 1);
    ASSERT_TRUE(waitUntil([&] { return observer->fired().size() >= 5; }));
    factory.cancelTimer(id);
    const size_t atCancel = observer->fired().size();
    // The thread fires in due order: once a marker 5 ms out has fired, a live 1 ms timer would
    // have fired again too. One callback taken before cancel returned may still record.
    auto* marker = new RecordingTimerObserver();
    factory.setupOneShotTimer(marker, 5);
    ASSERT_TRUE(waitUntil([&] { return !marker->fired().empty(); }));
    EXPECT_LE(observer->fired().size(), atCancel + 1);
    marker->Release();
    EXPECT_TRUE(onTimerThread);
    // Stopped while the locals that the action captured by reference are still alive.
    factory.stop();
    observer->Release();
}

TEST(TimerThread, ADeadlineBroughtForwardWakesTheSleepingThread) {
    TimerFactory factory;
    ASSERT_TRUE(factory.start());
    auto* observer = new RecordingTimerObserver();
    // A deadline is a point on the clock and not a delay, so the test needs the current time to
    // place one an hour ahead (3600000 ms) and later one just 1 ms after this reading.
    const uint64_t now = SystemTickSource::instance()->nowMs();
    const uint64_t id = factory.setupDeadlineTimer(observer, now + 3600000);
    // Once the marker has fired, the thread sleeps towards the hour; the earlier deadline must
    // cut that short.
    auto* marker = new RecordingTimerObserver();
    factory.setupOneShotTimer(marker, 0);
    ASSERT_TRUE(waitUntil([&] { return !marker->fired().empty(); }));
    ASSERT_TRUE(factory.armDeadline(id, now + 1));
    EXPECT_TRUE(waitUntil([&] { return observer->fired().size() == 1; }));
    factory.stop();
    marker->Release();
    observer->Release();
}

TEST(TimerThread, ObserverReleasedByItsOwnerSurvivesTheRunningCallback) {
    Reactor reactor({1, nullptr, false});
    ASSERT_TRUE(reactor.start());
    auto* observer = new RecordingTimerObserver();
    std::atomic<bool> done{false};
    // The action is a member of the observer, so if the owner's Release freed the object, the
    // closure would be destroyed while running and the write to done would go through a dead
    // capture. The reference held for the callback is what keeps both alive until it returns.
    observer->action = [&](uint64_t id) {
        reactor.cancelTimer(id);
        observer->Release();  // the owner's reference; the timer thread still holds one
        done = true;
    };
    ASSERT_NE(reactor.setupOneShotTimer(observer, 0), 0u);
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    reactor.stop();
}
