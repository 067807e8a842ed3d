#pragma once

#include "room/channel/streams/StreamMap.h"

#include <string>
#include <vector>

namespace orvo {

class IChannelCore;
class LocalPublisher;
class RemoteStreams;
class RemoteUsers;

// The users and streams the application stops seeing when the channel's room changes under
// it, each stream reported unpublished and each user offline
// (RemoteUsers::kOfflineReasonNotGiven). A move to another room ("joinOtherRoom", and back
// home) leaves the old room's members behind: they are reported before the new room's lists.
// A reconnection's leave empties the tables while the application still holds the room, and
// the rejoin's answer lists the room again: the roster is kept across the outage, and those
// the answer no longer lists are reported once its users and streams were replayed. An own
// stream the application was told of (a library file's) that the channel publishes again is not
// gone: it is reported gone only if the server refuses that publication.
// Thread: engine thread.
class RoomDepartures {
public:
    // What the application was told of a room: the streams it heard published (one per
    // connection) and the users it heard online.
    struct Roster {
        std::vector<StreamOwner> streams;
        std::vector<std::string> users;
    };

    RoomDepartures(IChannelCore& core, RemoteUsers& users, StreamMap& streams,
                   RemoteStreams& remoteStreams, const LocalPublisher& publisher)
        : core_(core),
          users_(users),
          streams_(streams),
          remoteStreams_(remoteStreams),
          publisher_(publisher) {}

    // The roster the tables hold now, with the own streams published again and not answered.
    Roster currentRoster();
    // onUserUnpublished for each stream, then onUserOffline for each user. A callback that
    // leaves the room ends the reports there: what is left belongs to no room.
    void reportGone(const Roster& gone);

    // The reconnection's leave, before the tables empty: their roster is kept, added to what an
    // earlier loss kept when no rejoin completed since.
    void keepForRejoin();
    // A leave by the application, a refused rejoin, a new join: nothing kept is reported.
    void forgetKept() {
        kept_ = Roster();
        republished_.clear();
    }
    // After a join answer's users and streams were replayed: what was kept and is no longer in
    // the tables is reported gone, unless the channel publishes it again; the kept roster is
    // forgotten.
    void reportGoneSinceKept();
    // The server answered a publication of the local user's connection: an own stream published
    // again after a rejoin is awaited no more, and reported gone when refused.
    void ownPublicationAnswered(const std::string& connectionId, bool accepted);
    // A local connection's publication was withdrawn: an own stream published again after a
    // rejoin is awaited no more and, as a stream withdrawn in the room is, reported gone.
    void ownPublicationWithdrawn(const std::string& connectionId) {
        ownPublicationAnswered(connectionId, false);
    }

private:
    void forgetRepublished(const std::string& connectionId);

    IChannelCore& core_;
    RemoteUsers& users_;
    StreamMap& streams_;
    RemoteStreams& remoteStreams_;
    const LocalPublisher& publisher_;
    Roster kept_;
    // Own streams the application heard of whose publication again awaits its answer.
    std::vector<StreamOwner> republished_;
};

} // namespace orvo
