#pragma once

#include "room/SystemChannelTime.h"

#include <atomic>

namespace orvo {

// The real clock and timers, whose delayed tasks may be told to be posted at once: for
// end-to-end tests on real time, whose release after the test need not sit out the leave's
// pause (the pause itself is tested on its own, in real time and on manual time).
// Thread contract: any thread.
class RealChannelTime : public SystemChannelTime {
public:
    void postDelayed(Thread* thread, int ms, std::function<void()> task) override;
    // From now on a delayed task is posted at once, not after its delay.
    void runDelayedAtOnce(bool atOnce) { atOnce_.store(atOnce); }

private:
    std::atomic<bool> atOnce_{false};
};

} // namespace orvo
