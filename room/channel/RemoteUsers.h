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
    // The reason reported for a user when the server gave none: a "participantLeft" without
    // one, and a user the channel no longer sees in its room (left behind by a move to another
    // room, or gone while the line was down).
    static constexpr int kOfflineReasonNotGiven = 0;

    explicit RemoteUsers(IChannelCore& core) : core_(core) {}
    ~RemoteUsers();

    // Whether a user id the server names is another member: not empty and not the local user,
    // who is no remote user of its own room whatever a list or a notice says.
    bool namesRemoteUser(const std::string& uid) const;
    // Puts a fresh record for the user into the table (at full volume), dropping an earlier one.
    void recordRemoteUser(const std::string& uid);
    // Empties the table with the users' gains; gives the ids of the users that were in it.
    std::vector<std::string> clear();
    size_t count();
    // The ids of the users in the table, in id order. Any thread.
    std::vector<std::string> userIds();
    // Whether the user is in the table. Any thread.
    bool holds(const std::string& uid);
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
    // The log line and onUserOffline by the routing rule; the table is not touched.
    void reportUserOffline(const std::string& uid, int reason);
    // "participantJoined" and "participantLeft".
    void handleUserIn(const JsonValue& body);
    void handleUserOut(const JsonValue& body);

private:
    IChannelCore& core_;
    CriticalSection lock_;
    std::map<std::string, std::unique_ptr<RemoteUserInfo>> users_;  // guarded by lock_
};

} // namespace orvo
