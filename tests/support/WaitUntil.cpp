/*
 * Tests the condition before the clock, so one that already holds succeeds even with a zero
 * deadline; otherwise it sleeps a millisecond between tries.
 */
#include "tests/support/WaitUntil.h"

#include <thread>

namespace orvo {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace orvo
