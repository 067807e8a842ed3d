/*
 * Tracks removals still pending: awaitRemoval adds an address, settle takes it out, and
 * awaitedUrls copies the set so callers can walk it without holding the lock.
 */
#include "room/channel/messages/PushRemovals.h"

namespace orvo {

void PushRemovals::awaitRemoval(const std::string& url) {
    CritScope lock(&lock_);
    awaited_.insert(url);
}

bool PushRemovals::settle(const std::string& url) {
    CritScope lock(&lock_);
    // Of two racing calls for one url, a single one gets true.
    return awaited_.erase(url) != 0;
}

bool PushRemovals::awaited(const std::string& url) const {
    CritScope lock(&lock_);
    return awaited_.count(url) != 0;
}

std::vector<std::string> PushRemovals::awaitedUrls() const {
    CritScope lock(&lock_);
    return std::vector<std::string>(awaited_.begin(), awaited_.end());
}

void PushRemovals::forget() {
    CritScope lock(&lock_);
    awaited_.clear();
}

} // namespace orvo
