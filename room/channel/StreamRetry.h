#pragma once

#include "room/ConnectionRetryMgr.h"
#include "room/ConnectionRetryObserver.h"

#include <map>
#include <string>

namespace orvo {

class IChannelCore;

// The hand-off between a channel's media connections and the retry table: each connection's
// StreamState goes into the table, and when the table says so the connection is closed and
// "subscribe" (or "publish") sent anew. Owns the table and the stream-to-connection maps.
// Thread: engine thread.
class StreamRetry : public ConnectionRetryObserver {
public:
    explicit StreamRetry(IChannelCore& core) : core_(core), table_(this) {}

    // The room is gone (a leave, a join, a switch to another room): nothing is retried.
    void clear();
    // False when the table kept its entry unchanged.
    bool innerStreamState_i(const std::string& connectionId, int state, int reason);
    // The retry timer's tick.
    void onTick() { table_.onTick(); }
    const ConnectionRetryMgr& table() const { return table_; }

    // ConnectionRetryObserver (engine thread, from inside the table).
    void timeToRetry(const std::string& connectionId, int reason) override;

private:
    int sendSubscribeCMD(const std::string& connectionId);
    int sendUnSubscribeCMD(const std::string& connectionId, int reason);
    std::string getStreamIdByConnectionId(const std::string& connectionId) const;

    IChannelCore& core_;
    ConnectionRetryMgr table_;
    std::map<std::string, std::string> streamConnections_;  // stream id -> connection id
    std::map<std::string, std::string> publishToIds_;       // connection id -> "toID" text
};

} // namespace orvo
