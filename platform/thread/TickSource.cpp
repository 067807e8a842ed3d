/*
 * Reads the system tick from TimeMillis through one shared object, made on first use and never
 * deleted.
 */
#include "platform/thread/TickSource.h"

#include "platform/thread/TimeUtils.h"

namespace orvo {

SystemTickSource* SystemTickSource::instance() {
    static SystemTickSource* const source = new SystemTickSource();
    return source;
}

uint64_t SystemTickSource::nowMs() {
    return static_cast<uint64_t>(TimeMillis());
}

} // namespace orvo
