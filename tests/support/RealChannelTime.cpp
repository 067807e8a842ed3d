/*
 * Forwards delayed tasks to the base class, with delay 0 while atOnce_ is set.
 */
#include "tests/support/RealChannelTime.h"

namespace orvo {

void RealChannelTime::postDelayed(Thread* thread, int ms, std::function<void()> task) {
    SystemChannelTime::postDelayed(thread, atOnce_.load() ? 0 : ms, std::move(task));
}

} // namespace orvo
