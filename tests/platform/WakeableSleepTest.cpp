#include "platform/thread/WakeableSleep.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvo;

// A wake that comes after the sleeper read its ticket but before it sleeps is not lost: the
// sleep does not begin. A sleep whose ticket is current lasts until a wake from another thread.
TEST(WakeableSleep, AWakeAfterTheTicketEndsTheSleepBeforeAndWhileItLasts) {
    WakeableSleep sleep;
    const uint32_t stale = sleep.ticket();
    sleep.wake();
    sleep.sleep(stale, WakeableSleep::kForever);  // returns at once
    EXPECT_NE(sleep.ticket(), stale);

    std::atomic<bool> woken{false};
    std::atomic<bool> asleep{false};
    std::thread sleeper([&] {
        const uint32_t ticket = sleep.ticket();
        asleep = true;
        // A spurious return would look again at a condition; here the ticket is the condition.
        while (sleep.ticket() == ticket)
            sleep.sleep(ticket, WakeableSleep::kForever);
        woken = true;
    });
    ASSERT_TRUE(waitUntil([&] { return asleep.load(); }));
    EXPECT_FALSE(woken.load());
    sleep.wake();
    EXPECT_TRUE(waitUntil([&] { return woken.load(); }));
    sleeper.join();
}
