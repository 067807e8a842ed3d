#pragma once

#include "common/JsonValue.h"
#include "platform/thread/CriticalSection.h"
#include "room/channel/RemoteUserInfo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvo {

class IChannelCore;

// The remote users of a channel's room: the table, its lock and the users' faders, filled from
// the join answer's list and "participantJoined", emptied by "participantLeft" and the leave.
// Thread: engine thread; count also on any thread (the media threads' audio path reads the
// table, hence the lock, held only for a store or a lookup).
class RemoteUsers {
public:
    explicit RemoteUsers(IChannelCore& core) : core_(core) {}
    ~RemoteUsers();

    // Puts a fresh record for the user into the table, freeing an earlier one with its fader.
    void recordRemoteUser(const std::string& uid);
    // Empties the table, freeing the faders; gives the ids of the users that were in it.
    std::vector<std::string> clear();
    size_t count();
    // An empty fromChannel reaches the application as a null text, from either source.
    void reportUserOnline(const std::string& uid, const std::string& properties,
                          int fromJoinList, const std::string& fromChannel);
    // "participantJoined" and "participantLeft".
    void handleUserIn(const JsonValue& body);
    void handleUserOut(const JsonValue& body);

private:
    IChannelCore& core_;
    CriticalSection lock_;
    std::map<std::string, std::unique_ptr<RemoteUserInfo>> users_;  // guarded by lock_
};

} // namespace orvo
