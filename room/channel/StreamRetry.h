#pragma once

#include "room/ConnectionRetryMgr.h"
#include "room/ConnectionRetryObserver.h"

#include <atomic>
#include <map>
#include <string>

namespace orvo {

class IChannelCore;
class StreamMap;

// The hand-off between a channel's media connections and the retry table: each connection's
// StreamState goes into the table, and when the table says so the connection is closed and
// "subscribe" (or "publish") sent anew. Owns the table and the "toID" targets of the
// publications; empties the stream ids with them.
// Thread: engine thread.
class StreamRetry : public ConnectionRetryObserver {
public:
    StreamRetry(IChannelCore& core, StreamMap& streams)
        : core_(core), streams_(streams), table_(this) {}

    // The room is gone (a leave, a join, a switch to another room): nothing is retried.
    void clear();
    // False when the table kept its entry unchanged.
    bool innerStreamState_i(const std::string& connectionId, int state, int reason);
    // The retry timer's tick.
    void onTick();
    // Whether a tick would count down an entry of the table. Any thread: the retry timer asks
    // on its own thread, so that a tick that would find nothing to count does not wake the
    // engine thread.
    bool needsTicks() const { return needsTicks_.load(std::memory_order_relaxed); }
    const ConnectionRetryMgr& table() const { return table_; }

    // The users a publication of the connection goes to, as JSON text; empty: everyone.
    void setPublishToId(const std::string& connectionId, const std::string& toId) {
        publishToIds_[connectionId] = toId;
    }
    std::string publishToId(const std::string& connectionId) const;

    // ConnectionRetryObserver (engine thread, from inside the table).
    void timeToRetry(const std::string& connectionId, int reason) override;

private:
    // After every change of the table.
    void noteTableChange() {
        needsTicks_.store(table_.countsDown(), std::memory_order_relaxed);
    }

    IChannelCore& core_;
    StreamMap& streams_;
    ConnectionRetryMgr table_;
    std::map<std::string, std::string> publishToIds_;  // connection id -> "toID" text
    std::atomic<bool> needsTicks_{false};
};

} // namespace orvo
