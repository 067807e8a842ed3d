/*
 * Reads steady_clock and cuts its time since epoch to whole milliseconds.
 */
#include "platform/thread/TimeUtils.h"

#include <chrono>

namespace orvo {

int64_t TimeMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace orvo
