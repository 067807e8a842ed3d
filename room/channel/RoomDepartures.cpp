#include "room/channel/RoomDepartures.h"

#include "room/channel/IChannelCore.h"
#include "room/channel/RemoteUsers.h"
#include "room/channel/streams/RemoteStreams.h"

#include <cassert>
#include <set>

namespace orvo {

RoomDepartures::Roster RoomDepartures::currentRoster() {
    assert(core_.onEngineThread());
    Roster roster;
    std::set<std::string> connections;
    // The own camera, microphone and screen were never reported published.
    for (const auto& entry : streams_.byStreamId()) {
        const StreamOwner& owner = entry.second;
        if (!core_.isLocalUserStream(owner.userId, owner.type) &&
            connections.insert(owner.connectionId).second)
            roster.streams.push_back(owner);
    }
    roster.users = users_.userIds();
    return roster;
}

void RoomDepartures::reportGone(const Roster& gone) {
    assert(core_.onEngineThread());
    for (const StreamOwner& stream : gone.streams) {
        if (!core_.stillJoined())
            return;
        remoteStreams_.notifyStream(false, stream.userId, stream.type, stream.connectionId);
    }
    for (const std::string& uid : gone.users) {
        if (!core_.stillJoined())
            return;
        users_.reportUserOffline(uid, RemoteUsers::kOfflineReasonNotGiven);
    }
}

} // namespace orvo
