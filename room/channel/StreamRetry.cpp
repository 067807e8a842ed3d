/*
 * Drives the retry of a channel's publications and subscriptions: state changes and timer ticks go
 * into table_, and timeToRetry tears a connection down and requests it again. Each change to
 * table_ is followed by noteTableChange, and a new method that alters the table must do the same.
 * clear() drops the stream map, the table and the publish targets together, so no retry entry
 * outlives its stream.
 */
#include "room/channel/StreamRetry.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelStates.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>

namespace orvo {

void StreamRetry::clear() {
    assert(core_.onEngineThread());
    streams_.clearStreams();
    table_.clear();
    noteTableChange();
    publishToIds_.clear();
}

bool StreamRetry::innerStreamState_i(const std::string& connectionId, int state, int reason) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::innerStreamState. connectionID=" << connectionId
                               << " state: " << streamStateName(state) << " reason: " << reason
                               << " cid=" << core_.roomId() << " uid=" << core_.localUserId();
    // A removed stream loses its publish target too, so publishToId answers with an empty string
    // for it afterwards.
    if (state == kStreamRemoved)
        publishToIds_.erase(connectionId);
    const bool changed = table_.updateState(connectionId, state, reason);
    noteTableChange();
    return changed;
}

void StreamRetry::onTick() {
    assert(core_.onEngineThread());
    table_.onTick();  // counts down, and a retry may change entries
    noteTableChange();
}

// Retries one connection as a subscription or as a publication. Either way the order is the same:
// on a timeout the old request is withdrawn at the server, then the media engine's connection is
// closed, and last the new request is sent. Without a media engine only the closing is skipped.
void StreamRetry::timeToRetry(const std::string& connectionId, int reason) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::timeToRetry connectionID: " << connectionId
                                  << " reason: " << reason << core_.logIds();
    // A subscription kept apart from the publication of the same stream (the echo test's)
    // has an entry of its own, under the media engine's name of its receiving connection.
    const std::string streamConnection = core_.mapConnectionToStreamId(connectionId);
    const StreamOwner owner = streams_.ownerOfConnection(streamConnection);
    // Treated as a subscription when the mapped name differs from the given one, the owner is not
    // the local user, or the type is "media"; what remains is an own publication.
    if (streamConnection != connectionId || owner.userId != core_.localUserId() ||
        owner.type == "media") {
        if (reason == ConnectionRetryState::kReasonTimeout)
            core_.sendUnSubscribeCMD(streamConnection, reason);
        // The engine knows the connection by connectionId, while the server commands around this
        // use the mapped streamConnection; swapping them would miss a subscription that has its
        // own entry.
        if (IMediaEngine* media = core_.mediaEngine())
            media->closeConnection(connectionId.c_str());
        core_.sendSubscribeCMD(streamConnection);
        return;
    }
    if (reason == ConnectionRetryState::kReasonTimeout)
        core_.sendUnPublishCMD(false, connectionId, reason, true);
    if (IMediaEngine* media = core_.mediaEngine())
        media->closePublishConnection(connectionId.c_str());
    core_.sendPublishCMD(false, connectionId, owner.type, owner.sourceId, "");
}

std::string StreamRetry::publishToId(const std::string& connectionId) const {
    auto it = publishToIds_.find(connectionId);
    return it == publishToIds_.end() ? std::string() : it->second;
}

}  // namespace orvo
