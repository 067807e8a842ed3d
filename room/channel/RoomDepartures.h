#pragma once

#include "room/channel/streams/StreamMap.h"

#include <string>
#include <vector>

namespace orvo {

class IChannelCore;
class RemoteStreams;
class RemoteUsers;

// The users and streams the application stops seeing when the channel's room changes under
// it. A move to another room ("joinOtherRoom", and back home) leaves the old room's members
// behind: the application hears each of their streams unpublished and each user offline
// (RemoteUsers::kOfflineReasonNotGiven) before the new room's lists.
// Thread: engine thread.
class RoomDepartures {
public:
    // What the application was told of a room: the streams it heard published (one per
    // connection) and the users it heard online.
    struct Roster {
        std::vector<StreamOwner> streams;
        std::vector<std::string> users;
    };

    RoomDepartures(IChannelCore& core, RemoteUsers& users, const StreamMap& streams,
                   RemoteStreams& remoteStreams)
        : core_(core), users_(users), streams_(streams), remoteStreams_(remoteStreams) {}

    // The roster the tables hold now.
    Roster currentRoster();
    // onUserUnpublished for each stream, then onUserOffline for each user. A callback that
    // leaves the room ends the reports there: what is left belongs to no room.
    void reportGone(const Roster& gone);

private:
    IChannelCore& core_;
    RemoteUsers& users_;
    const StreamMap& streams_;
    RemoteStreams& remoteStreams_;
};

} // namespace orvo
