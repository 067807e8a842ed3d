#pragma once

#include <atomic>
#include <cstdint>

namespace orvo {

// One thread sleeps on it for a time or until another thread wakes it. Unlike a condition
// variable it holds no mutex across the sleep: glibc marks a mutex taken back after a condition
// wait as contended, so every wake-up of a sleeper paid a futex call when it unlocked again.
// The sleeper reads a ticket under its own lock before it lets go, and sleeps only while no
// wake has come since: a wake between the unlock and the sleep is not lost.
// Thread contract: ticket and sleep on the sleeping thread; wake from any thread, with or
// without the sleeper's lock held, never blocks.
class WakeableSleep {
public:
    static constexpr uint64_t kForever = UINT64_MAX;

    // The number of wakes so far; read it where the sleeper last looks at what it waits for.
    uint32_t ticket() const { return wakes_.load(std::memory_order_acquire); }
    // Sleeps up to `timeoutMs` (kForever: no limit) unless a wake came after `ticket` was read.
    // May return early; the caller looks again.
    void sleep(uint32_t ticket, uint64_t timeoutMs);
    // Sleeps until the monotonic clock (the system tick's) reaches the millisecond
    // `deadlineMs`, unless a wake came after `ticket` was read. May return early.
    void sleepUntil(uint32_t ticket, uint64_t deadlineMs);
    // Ends the current sleep, or the next one whose ticket was read before this call.
    void wake();

private:
    std::atomic<uint32_t> wakes_{0};
};

} // namespace orvo
