#pragma once

#include "platform/thread/Thread.h"

#include <functional>
#include <memory>
#include <string>

namespace orvo {

// One media thread of the stand-in media engine that runs a tick at a fixed interval until it
// is stopped, the way a capture or decode thread hands out one frame per period.
// Thread: start and stop from any thread but the emitter's own; the tick runs on the emitter's
// thread. Once stop returns, no tick runs or starts.
class PeriodicEmitter {
public:
    // tick returns false to end the emission (the thread stays until stop).
    PeriodicEmitter(const std::string& threadName, int intervalMs, std::function<bool()> tick);
    ~PeriodicEmitter();
    PeriodicEmitter(const PeriodicEmitter&) = delete;
    PeriodicEmitter& operator=(const PeriodicEmitter&) = delete;

    // The first tick runs at once, the next ones an interval apart.
    void start();
    // Waits for a running tick; never call it from inside the tick.
    void stop();

private:
    void runTick();

    const int intervalMs_;
    std::function<bool()> tick_;
    Thread thread_;
};

} // namespace orvo
