/*
 * Works out which users and streams the application must be told are gone, by comparing a
 * remembered roster with the tables. For a reconnection the order is keepForRejoin before the
 * tables empty, then reportGoneSinceKept once the rejoin's lists are in them. An own stream still
 * being published again is parked in republished_ until ownPublicationAnswered settles it. Reports
 * go out through reportGone, whose callbacks may change this state, so entries are taken out of
 * the members before they are reported.
 */
#include "room/channel/RoomDepartures.h"

#include "room/channel/IChannelCore.h"
#include "room/channel/RemoteUsers.h"
#include "room/channel/streams/LocalPublisher.h"
#include "room/channel/streams/RemoteStreams.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <utility>

namespace orvo {

RoomDepartures::Roster RoomDepartures::currentRoster() {
    assert(core_.onEngineThread());
    Roster roster;
    // insert().second is true only for a connection not seen before, so a stream both in the map
    // and in republished_ is listed once.
    std::set<std::string> connections;
    // Only what the application heard published: never the own camera, microphone or screen,
    // nor an own library file the server accepted and has not announced yet.
    for (const auto& [streamId, owner] : streams_.byStreamId())
        if (streams_.toldPublished(streamId) && connections.insert(owner.connectionId).second)
            roster.streams.push_back(owner);
    for (const StreamOwner& stream : republished_)
        if (connections.insert(stream.connectionId).second)
            roster.streams.push_back(stream);
    roster.users = users_.userIds();
    return roster;
}

void RoomDepartures::reportGone(const Roster& gone) {
    assert(core_.onEngineThread());
    for (const StreamOwner& stream : gone.streams) {
        // Forgotten before its callback, so a roster taken from inside that callback does not list
        // the stream again.
        forgetRepublished(stream.connectionId);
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

void RoomDepartures::keepForRejoin() {
    assert(core_.onEngineThread());
    // Taken before republished_ is cleared, because currentRoster copies those streams into the
    // roster; in the other order they would be lost.
    const Roster now = currentRoster();
    // A publication again that the lost session never answered is sent again by the rejoin.
    republished_.clear();
    // Merges without duplicates: with c1 and c2 kept and c2 and c3 in the room now, kept_ ends as
    // c1, c2, c3.
    std::set<std::string> connections;
    for (const StreamOwner& stream : kept_.streams)
        connections.insert(stream.connectionId);
    for (const StreamOwner& stream : now.streams)
        if (connections.insert(stream.connectionId).second)
            kept_.streams.push_back(stream);
    const std::set<std::string> users(kept_.users.begin(), kept_.users.end());
    for (const std::string& uid : now.users)
        if (users.count(uid) == 0)
            kept_.users.push_back(uid);
}

void RoomDepartures::reportGoneSinceKept() {
    assert(core_.onEngineThread());
    Roster kept;
    // Emptied before any callback runs, so a loss that begins during the reports starts from an
    // empty roster.
    std::swap(kept, kept_);
    Roster gone;
    // Each kept stream goes one of three ways: with a stream id again it is back and dropped here,
    // tracked by the publisher it waits in republished_, otherwise it is gone.
    for (StreamOwner& stream : kept.streams) {
        if (!streams_.streamIdOf(stream.connectionId).empty())
            continue;
        if (publisher_.isTracked(stream.connectionId))
            republished_.push_back(std::move(stream));
        else
            gone.streams.push_back(std::move(stream));
    }
    for (std::string& uid : kept.users)
        if (!users_.holds(uid))
            gone.users.push_back(std::move(uid));
    reportGone(gone);
}

void RoomDepartures::ownPublicationAnswered(const std::string& connectionId, bool accepted) {
    assert(core_.onEngineThread());
    auto awaited = std::find_if(
        republished_.begin(), republished_.end(),
        [&](const StreamOwner& stream) { return stream.connectionId == connectionId; });
    // Answers for connections not awaited here, such as a first publication, have no effect.
    if (awaited == republished_.end())
        return;
    Roster gone;
    // Copied first, since the erase below invalidates the iterator and reportGone still needs the
    // owner's data.
    gone.streams.push_back(*awaited);
    republished_.erase(awaited);
    // Accepted, the application still holds it (and hears it published again once the server
    // announces it), so a move before that announcement reports it gone.
    if (accepted)
        streams_.markToldPublished(streams_.streamIdOf(connectionId));
    else
        reportGone(gone);
}

void RoomDepartures::forgetRepublished(const std::string& connectionId) {
    republished_.erase(std::remove_if(republished_.begin(), republished_.end(),
                                      [&](const StreamOwner& stream) {
                                          return stream.connectionId == connectionId;
                                      }),
                       republished_.end());
}

} // namespace orvo
