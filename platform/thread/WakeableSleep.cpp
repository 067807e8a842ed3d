#include "platform/thread/WakeableSleep.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace orvo {
namespace {

// The kernel reads the 32-bit word of the atomic.
uint32_t* wordOf(std::atomic<uint32_t>& atomic) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a plain 32-bit word");
    return reinterpret_cast<uint32_t*>(&atomic);
}

} // namespace

void WakeableSleep::sleep(uint32_t ticket, uint64_t timeoutMs) {
    // A relative time-out runs on the monotonic clock from the call, as a timed wait does.
    timespec timeout{static_cast<time_t>(timeoutMs / 1000),
                     static_cast<long>(timeoutMs % 1000) * 1000000};
    ::syscall(SYS_futex, wordOf(wakes_), FUTEX_WAIT_PRIVATE, ticket,
              timeoutMs == kForever ? nullptr : &timeout, nullptr, 0);
}

void WakeableSleep::sleepUntil(uint32_t ticket, uint64_t deadlineMs) {
    // A bitset wait takes an absolute time on the monotonic clock.
    const timespec deadline{static_cast<time_t>(deadlineMs / 1000),
                            static_cast<long>(deadlineMs % 1000) * 1000000};
    ::syscall(SYS_futex, wordOf(wakes_), FUTEX_WAIT_BITSET_PRIVATE, ticket, &deadline, nullptr,
              FUTEX_BITSET_MATCH_ANY);
}

void WakeableSleep::wake() {
    wakes_.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, wordOf(wakes_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace orvo
