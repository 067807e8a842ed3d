/*
 * Keeps one entry per connection id in a map and stamps each opening with a number from a rising
 * counter. Code that queues work for a connection can hold the serial open returned and later pass
 * it to isCurrent, which fails after a close or a reopening. The bulk closes differ only in the
 * test they hand to closeWhere, which erases and collects the ids under one lock.
 */
#include "platform/avcore/MediaConnectionTable.h"

namespace orvo {

uint64_t MediaConnectionTable::open(const std::string& channelId,
                                    const std::string& connectionId, bool receiving) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An id that is already open keeps its single entry, but its serial moves on, say from 1 to 2,
    // so work still holding 1 fails isCurrent.
    Connection& connection = connections_[connectionId];
    connection.channelId = channelId;
    connection.receiving = receiving;
    connection.serial = nextSerial_++;
    return connection.serial;
}

bool MediaConnectionTable::find(const std::string& connectionId, Connection* connection) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(connectionId);
    if (found == connections_.end())
        return false;
    if (connection)
        *connection = found->second;
    return true;
}

bool MediaConnectionTable::isCurrent(const std::string& connectionId, uint64_t serial) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(connectionId);
    return found != connections_.end() && found->second.serial == serial;
}

bool MediaConnectionTable::isOpen(const std::string& connectionId) const {
    return find(connectionId, nullptr);
}

bool MediaConnectionTable::close(const std::string& connectionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.erase(connectionId) > 0;
}

std::vector<std::string> MediaConnectionTable::closeWhere(
    const std::function<bool(const std::string&, const Connection&)>& matches) {
    std::vector<std::string> closed;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        // The test runs with mutex_ held, so it must not call back into the table.
        if (!matches(it->first, it->second)) {
            ++it;
            continue;
        }
        // The id is copied before the erase, which destroys the key.
        closed.push_back(it->first);
        it = connections_.erase(it);
    }
    return closed;
}

std::vector<std::string> MediaConnectionTable::closeChannel(const std::string& channelId) {
    return closeWhere([&](const std::string&, const Connection& connection) {
        return connection.channelId == channelId;
    });
}

std::vector<std::string> MediaConnectionTable::closeUser(const std::string& uid) {
    // The colon keeps user "12" from closing "123:a", while "12:a" still matches.
    const std::string prefix = uid + ":";
    return closeWhere([&](const std::string& id, const Connection&) {
        return id.compare(0, prefix.size(), prefix) == 0;
    });
}

std::vector<std::string> MediaConnectionTable::closeAll() {
    return closeWhere([](const std::string&, const Connection&) { return true; });
}

} // namespace orvo
