#pragma once

#include "room/ConnectionRetryObserver.h"
#include "room/ConnectionRetryState.h"

#include <map>
#include <memory>
#include <string>

namespace orvo {

// The channel's retry table: one ConnectionRetryState per connection id, ticked once a second
// by the channel's retry timer. When a connection has waited too long while "Trying", or its
// back-off after an "Error" has run out, the observer is told to try it again.
// Thread contract: engine thread only (the timer posts its tick there). The observer may change
// the table from inside its call.
class ConnectionRetryMgr {
public:
    explicit ConnectionRetryMgr(ConnectionRetryObserver* observer);
    ConnectionRetryMgr(const ConnectionRetryMgr&) = delete;
    ConnectionRetryMgr& operator=(const ConnectionRetryMgr&) = delete;

    // State 4 ("Removed") deletes the entry and gives true; any other state creates the entry
    // when needed and gives the result of ConnectionRetryState::setState.
    bool updateState(const std::string& connectionId, int state, int reason);
    void remove(const std::string& connectionId);
    // Ticks every entry in ascending connection id order. The walk goes over the ids present
    // when it began and looks each up again, so a retry that removes, clears or adds entries
    // cannot invalidate it; an entry added during the walk waits for the next tick.
    void onTick();
    // Whether a tick would count down any entry; with none, onTick does nothing.
    bool countsDown() const;
    void clear();

    // The entry of a connection, or null; valid until the table next changes.
    const ConnectionRetryState* find(const std::string& connectionId) const;
    size_t size() const { return states_.size(); }

private:
    ConnectionRetryObserver* const observer_;
    std::map<std::string, std::unique_ptr<ConnectionRetryState>> states_;
};

} // namespace orvo
