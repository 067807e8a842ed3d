#pragma once

#include <string>

namespace orvo {

// Told by the retry table when a media connection should be tried again (the channel sends
// "subscribe" or "publish" anew). Called on the engine thread from inside
// ConnectionRetryMgr::updateState or ConnectionRetryMgr::onTick; it may change the table (even
// remove or clear entries), since the table touches no entry after the call.
class ConnectionRetryObserver {
public:
    // reason: 7 after a timeout, else the reason of the failure that armed the back-off.
    virtual void timeToRetry(const std::string& connectionId, int reason) = 0;
    virtual ~ConnectionRetryObserver() = default;
};

} // namespace orvo
