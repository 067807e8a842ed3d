/*
 * Runs a tick on its own thread, each run posting the next one until the tick returns false or the
 * thread stops.
 */
#include "platform/avcore/PeriodicEmitter.h"

#include <algorithm>

namespace orvo {

PeriodicEmitter::PeriodicEmitter(const std::string& threadName, int intervalMs,
                                 std::function<bool()> tick)
    : intervalMs_(std::max(1, intervalMs)), tick_(std::move(tick)) {
    thread_.SetName(threadName, nullptr);
}

PeriodicEmitter::~PeriodicEmitter() {
    stop();
}

void PeriodicEmitter::start() {
    if (!thread_.Start())
        return;
    thread_.PostTask([this] { runTick(); });
}

void PeriodicEmitter::stop() {
    thread_.Stop();
}

void PeriodicEmitter::runTick() {
    // Posted after the tick returns, so a slow tick pushes later ones back.
    if (tick_())
        thread_.PostDelayedTask([this] { runTick(); }, intervalMs_);
}

} // namespace orvo
