#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// The media connections a stand-in media engine holds open: opened by an offer, closed by
// the close calls, a session reset or a leave. Each opening gets a new serial, so an event
// queued for a connection that was closed (and perhaps opened again since) can tell it is stale.
// Thread: any; every method locks.
class MediaConnectionTable {
public:
    struct Connection {
        std::string channelId;
        bool receiving = false;
        uint64_t serial = 0;
    };

    // Opens the connection or, when it is open, renews it; returns its serial.
    uint64_t open(const std::string& channelId, const std::string& connectionId, bool receiving);
    // False when the connection is not open.
    bool find(const std::string& connectionId, Connection* connection) const;
    bool isCurrent(const std::string& connectionId, uint64_t serial) const;
    bool isOpen(const std::string& connectionId) const;
    bool close(const std::string& connectionId);
    // These return the ids they closed.
    std::vector<std::string> closeChannel(const std::string& channelId);
    // Closes every connection whose id starts with the user id and a ':'.
    std::vector<std::string> closeUser(const std::string& uid);
    std::vector<std::string> closeAll();

private:
    std::vector<std::string> closeWhere(
        const std::function<bool(const std::string&, const Connection&)>& matches);

    mutable std::mutex mutex_;
    std::map<std::string, Connection> connections_;
    uint64_t nextSerial_ = 1;
};

} // namespace orvo
