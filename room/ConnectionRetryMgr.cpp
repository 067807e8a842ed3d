/*
 * Keeps the retry states by connection id and passes reports and ticks on to them. A state may
 * call the observer from inside updateState or onTick, and the observer may change the table at
 * that moment.
 */
#include "room/ConnectionRetryMgr.h"

#include "room/ChannelStates.h"

#include <vector>

namespace orvo {

ConnectionRetryMgr::ConnectionRetryMgr(ConnectionRetryObserver* observer) : observer_(observer) {}

bool ConnectionRetryMgr::updateState(const std::string& connectionId, int state, int reason) {
    if (state == kStreamRemoved) {
        remove(connectionId);
        return true;
    }
    // A new entry starts as "Closed", so a first report of "Closed" gives false but still leaves
    // an entry behind.
    auto& entry = states_[connectionId];
    if (!entry)
        entry = std::make_unique<ConnectionRetryState>(connectionId, observer_);
    // The observer may erase the entry during the call; the raw pointer is not used after it.
    ConnectionRetryState* retryState = entry.get();
    return retryState->setState(state, reason);
}

void ConnectionRetryMgr::remove(const std::string& connectionId) {
    states_.erase(connectionId);
}

void ConnectionRetryMgr::onTick() {
    std::vector<std::string> ids;
    ids.reserve(states_.size());
    for (const auto& entry : states_)
        ids.push_back(entry.first);
    for (const std::string& id : ids) {
        // If the retry of "a" removes "b", the lookup misses "b" and the walk goes on.
        auto it = states_.find(id);
        if (it != states_.end())
            it->second->onTick();
    }
}

bool ConnectionRetryMgr::countsDown() const {
    for (const auto& entry : states_)
        if (entry.second->countsDown())
            return true;
    return false;
}

// Pending retries are dropped without telling the observer.
void ConnectionRetryMgr::clear() {
    states_.clear();
}

const ConnectionRetryState* ConnectionRetryMgr::find(const std::string& connectionId) const {
    auto it = states_.find(connectionId);
    return it == states_.end() ? nullptr : it->second.get();
}

} // namespace orvo
