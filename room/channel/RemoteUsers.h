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

// The remote users of a channel's room: the table, its lock and the users' playback gains,
// filled from the join answer's list and "participantJoined", emptied by "participantLeft" and
// the leave.
// Thread: engine thread; count also on any thread (the media threads' audio path reads the
// table, hence the lock, held only for a store or a lookup).
class RemoteUsers {
public:
    explicit RemoteUsers(IChannelCore& core) : core_(core) {}
    ~RemoteUsers();

    // Puts a fresh record for the user into the table (at full volume), dropping an earlier one.
    void recordRemoteUser(const std::string& uid);
    // Empties the table with the users' gains; gives the ids of the users that were in it.
    std::vector<std::string> clear();
    size_t count();
    // Runs use on the user's record under the table's lock and returns true; false for a user
    // not in the table. use only stores or reads: the media threads wait on this lock. Any
    // thread.
    template <class Use>
    bool withUser(const std::string& uid, Use&& use) {
        CritScope lock(&lock_);
        const auto found = users_.find(uid);
        if (found == users_.end())
            return false;
        use(*found->second);
        return true;
    }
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
