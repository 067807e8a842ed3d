#pragma once

#include "room/channel/streams/StreamMap.h"

#include <string>
#include <vector>

namespace orvo {

class IChannelCore;
class RemoteStreams;
class RemoteUsers;

// The users and streams the application stops seeing when the channel's room changes under
// it, each stream reported unpublished and each user offline
// (RemoteUsers::kOfflineReasonNotGiven). A move to another room ("joinOtherRoom", and back
// home) leaves the old room's members behind: they are reported before the new room's lists.
// A reconnection's leave empties the tables while the application still holds the room, and
// the rejoin's answer lists the room again: the roster is kept across the outage, and those
// the answer no longer lists are reported once its users and streams were replayed.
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

    // The reconnection's leave, before the tables empty: their roster is kept, added to what an
    // earlier loss kept when no rejoin completed since.
    void keepForRejoin();
    // A leave by the application, a refused rejoin, a new join: nothing kept is reported.
    void forgetKept() { kept_ = Roster(); }
    // After a join answer's users and streams were replayed: what was kept and is no longer in
    // the tables is reported gone; the kept roster is forgotten.
    void reportGoneSinceKept();

private:
    IChannelCore& core_;
    RemoteUsers& users_;
    const StreamMap& streams_;
    RemoteStreams& remoteStreams_;
    Roster kept_;
};

} // namespace orvo
