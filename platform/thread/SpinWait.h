#pragma once

#include <mutex>

namespace orvo {

// Waits of a few microseconds for another thread, spent on the core instead of asleep: putting a
// thread to sleep and waking it again costs more than that, and far more on a loaded machine.

// Any thread. Tells the core that the caller is in a wait loop, so a sibling hardware thread gets
// the pipeline meanwhile.
inline void pauseInWaitLoop() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Any thread; may block. Takes mutex, trying for a few microseconds before it sleeps on it: for
// a lock held only for a store or a lookup, whose holder lets go sooner than a sleeper wakes.
void lockAfterShortSpin(std::mutex& mutex);

} // namespace orvo
