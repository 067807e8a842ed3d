#pragma once

#include "platform/thread/TickSource.h"

#include <atomic>

namespace orvo {

// A tick that moves only when told to, for tests that drive time-outs and timers by hand.
// Thread contract: every method may be called from any thread.
class ManualTickSource : public ITickSource {
public:
    // Starts at `startMs` (not 0: the system treats a stamp of 0 as "no stamp").
    explicit ManualTickSource(uint64_t startMs = 1000000) : now_(startMs) {}
    uint64_t nowMs() override { return now_.load(); }
    // Moves the tick forward by `ms`.
    void advance(uint64_t ms) { now_.fetch_add(ms); }
    // Sets the tick.
    void set(uint64_t ms) { now_.store(ms); }

private:
    std::atomic<uint64_t> now_;
};

} // namespace orvo
