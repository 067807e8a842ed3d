#include "room/channel/StreamRetry.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelStates.h"
#include "room/ConnectionId.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"

#include <cassert>

namespace orvo {

void StreamRetry::clear() {
    assert(core_.onEngineThread());
    streamConnections_.clear();
    table_.clear();
    publishToIds_.clear();
}

bool StreamRetry::innerStreamState_i(const std::string& connectionId, int state, int reason) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::innerStreamState. connectionID=" << connectionId
                               << " state: " << streamStateName(state) << " reason: " << reason
                               << " cid=" << core_.roomId() << " uid=" << core_.localUserId();
    if (state == kStreamRemoved)
        publishToIds_.erase(connectionId);
    return table_.updateState(connectionId, state, reason);
}

void StreamRetry::timeToRetry(const std::string& connectionId, int reason) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::timeToRetry connectionID: " << connectionId
                                  << " reason: " << reason << core_.logIds();
    std::string uid;
    std::string type;
    std::string sourceId;
    parseConnectionId(connectionId, uid, type, sourceId);
    if (uid != core_.localUserId() || type == "media") {
        if (reason == ConnectionRetryState::kReasonTimeout)
            sendUnSubscribeCMD(connectionId, reason);
        if (IMediaEngine* media = core_.mediaEngine())
            media->closeConnection(connectionId.c_str());
        sendSubscribeCMD(connectionId);
        return;
    }
    if (reason == ConnectionRetryState::kReasonTimeout)
        core_.sendUnPublishCMD(false, connectionId, reason, true);
    if (IMediaEngine* media = core_.mediaEngine())
        media->closePublishConnection(connectionId.c_str());
    core_.sendPublishCMD(false, connectionId, type, sourceId, "");
}

std::string StreamRetry::getStreamIdByConnectionId(const std::string& connectionId) const {
    for (const auto& [streamId, connection] : streamConnections_)
        if (connection == connectionId)
            return streamId;
    return std::string();
}

int StreamRetry::sendSubscribeCMD(const std::string& connectionId) {
    assert(core_.onEngineThread());
    const std::string streamId = getStreamIdByConnectionId(connectionId);
    if (streamId.empty()) {
        ORVO_LOG_LINE(kSdkLogInfo)
            << "OrvoChannelImpl::sendSubscribeCMD(), sid: stream not exists connID: " << connectionId
            << core_.logIds();
        return -1;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::sendSubscribeCMD(), sid: " << streamId
                               << " connID: " << connectionId << core_.logIds();
    core_.innerStreamState(connectionId, kStreamTrying, 0);
    JsonObject body;
    body["streamId"] = streamId;
    if (core_.cdnLivePusher()) {
        body["delay"] = int32_t{0};
        body["subFromInner"] = true;
    }
    body["superversion"] = int32_t{1};
    core_.signalling().sendSignalMessage2(core_.roomId(), "subscribe", JsonValue(std::move(body)),
                                          JsonValue(""), true, streamId);
    return 0;
}

int StreamRetry::sendUnSubscribeCMD(const std::string& connectionId, int reason) {
    assert(core_.onEngineThread());
    const std::string streamId = getStreamIdByConnectionId(connectionId);
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::sendUnSubscribeCMD(), sid: " << streamId
                               << " connID: " << connectionId << core_.logIds();
    if (streamId.empty())
        return 0;
    JsonObject second;
    second["reason"] = int32_t{reason};
    core_.signalling().sendSignalMessage2(core_.roomId(), "unsubscribe", JsonValue(streamId),
                                          JsonValue(std::move(second)), true, "");
    return 0;
}

}  // namespace orvo
