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
    // Any thread: posts task to thread after ms (at once after runDelayedAtOnce(true)).
    void postDelayed(Thread* thread, int ms, std::function<void()> task) override;
    // Any thread: whether delayed tasks from now on are posted at once instead of after ms.
    void runDelayedAtOnce(bool atOnce) { atOnce_.store(atOnce); }

private:
    std::atomic<bool> atOnce_{false};
};

} // namespace orvo
