#include "platform/thread/WakeableSleep.h"

#include "platform/thread/TimeUtils.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace orvo;

namespace {

// A sleep whose ticket is current lasts until a wake from another thread; `sleepOnce` is one
// sleep of the kind under test.
void expectAWakeEndsTheSleep(WakeableSleep& sleep, const std::function<void(uint32_t)>& sleepOnce) {
    std::atomic<bool> woken{false};
    std::atomic<bool> asleep{false};
    std::thread sleeper([&] {
        const uint32_t ticket = sleep.ticket();
        asleep = true;
        // A spurious return would look again at a condition; here the ticket is the condition.
        while (sleep.ticket() == ticket)
            sleepOnce(ticket);
        woken = true;
    });
    ASSERT_TRUE(waitUntil([&] { return asleep.load(); }));
    EXPECT_FALSE(woken.load());
    sleep.wake();
    EXPECT_TRUE(waitUntil([&] { return woken.load(); }));
    sleeper.join();
}

} // namespace

// A wake that comes after the sleeper read its ticket but before it sleeps is not lost: the
// sleep does not begin. A sleep whose ticket is current lasts until a wake from another thread.
TEST(WakeableSleep, AWakeAfterTheTicketEndsTheSleepBeforeAndWhileItLasts) {
    WakeableSleep sleep;
    const uint32_t stale = sleep.ticket();
    sleep.wake();
    sleep.sleep(stale, WakeableSleep::kForever);  // returns at once
    EXPECT_NE(sleep.ticket(), stale);
    expectAWakeEndsTheSleep(sleep,
                            [&](uint32_t ticket) { sleep.sleep(ticket, WakeableSleep::kForever); });
}

// A sleep until a millisecond of the monotonic clock lasts until the system tick reads it, and a
// wake still ends it early.
TEST(WakeableSleep, ASleepUntilADeadlineEndsWhenTheSystemTickReachesItOrOnAWake) {
    WakeableSleep sleep;
    const uint64_t deadline = static_cast<uint64_t>(TimeMillis()) + 30;
    std::atomic<uint64_t> returnedAt{0};
    std::thread sleeper([&] {
        sleep.sleepUntil(sleep.ticket(), deadline);
        returnedAt = static_cast<uint64_t>(TimeMillis());
    });
    ASSERT_TRUE(waitUntil([&] { return returnedAt.load() != 0; }));
    sleeper.join();
    EXPECT_GE(returnedAt.load(), deadline);
    expectAWakeEndsTheSleep(sleep, [&](uint32_t ticket) {
        sleep.sleepUntil(ticket, static_cast<uint64_t>(TimeMillis()) + 3600000);
    });
}
