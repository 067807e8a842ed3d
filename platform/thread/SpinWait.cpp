/*
 * Tries the lock 64 times with a pause after each failure, then blocks on it.
 */
#include "platform/thread/SpinWait.h"

namespace orvo {

namespace {

constexpr int kLockTries = 64;

} // namespace

void lockAfterShortSpin(std::mutex& mutex) {
    for (int i = 0; i < kLockTries; ++i) {
        if (mutex.try_lock())
            return;
        pauseInWaitLoop();
    }
    mutex.lock();
}

} // namespace orvo
