/*
 * Sends "subscribe" and "unsubscribe" for a connection and acts on what the server answers. Each
 * request first looks up the stream id in the shared StreamMap, and each outcome is written to the
 * channel core as a stream state under the connection's retry key. sendSubscribeCMD counts an
 * answer owed for the stream, unsubscribe_i marks the owed ones as withdrawn, and
 * handleSubscribeResult settles one per call. An accepted answer leads to an offer from the media
 * engine, which opens the receiving side. All of it runs on the engine thread, so the counters
 * need no lock.
 */
#include "room/channel/streams/Subscriptions.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelErrors.h"
#include "room/ChannelStates.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/streams/StreamFailureNotice.h"
#include "room/channel/streams/StreamMap.h"
#include "room/reports/ChannelReports.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace orvo {
namespace {

// The fatal refusal: the stream is gone for good.
constexpr int kAckStreamRemoved = 8;
constexpr int kAckNoChannel = 1;
constexpr int kAckNoStream = 2;
constexpr int kSubscribeDirection = 1;

const JsonValue& element(const JsonArray& array, size_t index) {
    // Static because a reference is returned: an answer with too few elements yields this null
    // value instead of a read past the end of the array.
    static const JsonValue kNull;
    return index < array.size() ? array[index] : kNull;
}

} // namespace

int Subscriptions::sendSubscribeCMD(const std::string& connectionId) {
    assert(core_.onEngineThread());
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (streamId.empty()) {
        ORVO_LOG_LINE(kSdkLogInfo)
            << "OrvoChannelImpl::sendSubscribeCMD(), sid: stream not exists connID: " << connectionId
            << core_.logIds();
        return -1;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::sendSubscribeCMD(), sid: " << streamId
                               << " connID: " << connectionId << core_.logIds();
    core_.innerStreamState(core_.subscriptionRetryKey(connectionId), kStreamTrying, 0);
    JsonObject body;
    body["streamId"] = streamId;
    // A CDN live pusher takes precedence over the configured delay: its body carries a delay of 0
    // even when subscribeDelaySec_ is set.
    if (core_.cdnLivePusher()) {
        body["delay"] = int32_t{0};
        body["subFromInner"] = true;
    } else if (subscribeDelaySec_ > 0) {
        // Seconds past what 32-bit milliseconds hold would wrap to a negative delay.
        const int64_t delayMs = std::min<int64_t>(int64_t{subscribeDelaySec_} * kMsPerSecond,
                                                  std::numeric_limits<int32_t>::max());
        // 5 seconds are sent as 5000. 3,000,000 seconds would be 3,000,000,000 ms, so
        // 2,147,483,647 is sent; the product is formed in 64 bits so that it can be compared at
        // all.
        body["delay"] = static_cast<int32_t>(delayMs);
    }
    body["superversion"] = int32_t{1};
    core_.signalling().sendSignalMessage2(core_.roomId(), "subscribe", JsonValue(std::move(body)),
                                          JsonValue(""), true, streamId);
    // The first send for a stream creates the entry at zero. Two sends make owed 2, and the entry
    // lasts until two answers have come.
    ++answersOwed_[streamId].owed;
    return 0;
}

int Subscriptions::sendUnSubscribeCMD(const std::string& connectionId, int reason) {
    assert(core_.onEngineThread());
    const std::string streamId = streams_.streamIdOf(connectionId);
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::sendUnSubscribeCMD(), sid: " << streamId
                               << " connID: " << connectionId << core_.logIds();
    // Checked after the log line, so a request for a connection without a stream still leaves a
    // trace, with an empty sid.
    if (streamId.empty())
        return 0;
    JsonObject second;
    second["reason"] = int32_t{reason};
    core_.signalling().sendSignalMessage2(core_.roomId(), "unsubscribe", JsonValue(streamId),
                                          JsonValue(std::move(second)), true, "");
    return 0;
}

int Subscriptions::unsubscribe_i(const std::string& connectionId) {
    assert(core_.onEngineThread());
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (!streamId.empty()) {
        core_.innerStreamState(core_.subscriptionRetryKey(connectionId), kStreamRemoved, 0);
        const auto owed = answersOwed_.find(streamId);
        // Marks all answers outstanding now, not later ones. After two subscribes, an unsubscribe
        // and a third subscribe, owed is 3 and withdrawn is 2: the first two answers are dropped
        // and the third is acted on.
        if (owed != answersOwed_.end())
            owed->second.withdrawn = owed->second.owed;
    }
    return sendUnSubscribeCMD(connectionId, 0);
}

void Subscriptions::handleSubscribeResult(const std::string& event, const JsonValue& json,
                                          const std::string& streamId) {
    assert(core_.onEngineThread());
    // The application unsubscribed after the "subscribe" this answers: nothing is to be
    // received for it.
    bool withdrawn = false;
    // The answer is settled before anything can return early, so the counts stay right whatever
    // becomes of it. An answer without an entry counts as not withdrawn.
    const auto owed = answersOwed_.find(streamId);
    if (owed != answersOwed_.end()) {
        withdrawn = owed->second.withdrawn > 0;
        if (withdrawn)
            --owed->second.withdrawn;
        // withdrawn never exceeds owed, so by the time the last owed answer removes the entry, no
        // withdrawn one is left in it.
        if (--owed->second.owed <= 0)
            answersOwed_.erase(owed);
    }
    // Dropped before its code is read, so a refusal of a withdrawn subscription raises no error
    // and does not put the connection back into an error state.
    if (withdrawn) {
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::handleSubscribeResult dropped "
                                   << "the answer to a withdrawn subscription, streamID: "
                                   << streamId << core_.logIds();
        return;
    }
    // The stream may have left the map between the request and its answer; without a connection
    // there is no retry key to update, so the answer is only logged.
    const std::string connectionId = streams_.connectionOf(streamId);
    if (connectionId.empty()) {
        ORVO_LOG_LINE(kSdkLogError) << "[callback] can not found connection id by streamID: "
                                    << streamId << "cid:" << core_.roomId()
                                    << " uid:" << core_.localUserId();
        return;
    }
    const JsonArray args = json.asArray();
    const int code = core_.checkAckResult(event, args);
    switch (code) {
    case 0:
        // Code 0 alone is not success: the second element must be true as well. Both outcomes
        // return from here and so skip onSubscribeFailed below.
        if (element(args, 1).asBool()) {
            core_.reports().reportMediaEvent("media_sub", "subscribe succeed", streamId, streamId,
                                             true);
            if (IMediaEngine* media = core_.mediaEngine()) {
                const std::string receiving =
                    core_.mapStreamToConnectionId(connectionId, kSubscribeDirection);
                media->generateOffer(core_.roomId().c_str(), receiving.c_str(),
                                     kSubscribeDirection, 0);
            }
            return;
        }
        ORVO_LOG_LINE(kSdkLogError)
            << "[callback] OrvoChannelImpl::handleSubscribeResult unable subscribe this stream "
               "connectionID: "
            << connectionId << "cid:" << core_.roomId() << " uid:" << core_.localUserId();
        core_.reports().reportMediaEvent("media_sub", "unable subscribe", streamId, streamId,
                                         false);
        return;
    // Codes 1 and 2 raise an error to the application and leave the retry state as it is. Code 8
    // also marks the stream removed, and any other code sets the error state without calling
    // onError here.
    case kAckNoChannel:
        core_.onError(kOrvoErrGeneric, kNoChannelForSubscribeMessage);
        break;
    case kAckNoStream:
        core_.onError(kOrvoErrGeneric, kNoStreamForSubscribeMessage);
        break;
    case kAckStreamRemoved:
        core_.onError(kChannelErrSubscribeFatal, "");
        core_.innerStreamState(core_.subscriptionRetryKey(connectionId), kStreamRemoved,
                               kAckStreamRemoved);
        break;
    default:
        core_.innerStreamState(core_.subscriptionRetryKey(connectionId), kStreamError,
                               kReasonAckFailed);
        break;
    }
    core_.onSubscribeFailed();
}

void Subscriptions::handleSubscribeFailMsg(const JsonValue& body) {
    assert(core_.onEngineThread());
    const StreamFailureNotice notice =
        readStreamFailureNotice("subscribe_failed", body, streams_, core_.logIds());
    // readStreamFailureNotice has already logged the unknown stream.
    if (notice.connectionId.empty())
        return;
    // A stream this channel never receives has no subscription to end or to ask for again.
    if (core_.isLocalUserStream(notice.userId, notice.type)) {
        ORVO_LOG_LINE(kSdkLogWarning) << "[callback] subscribe_failed. stream-id: "
                                      << notice.streamId << " is not received here"
                                      << core_.logIds();
        return;
    }
    const std::string& streamId = notice.streamId;
    const bool forceDisconnect = notice.forceDisconnect;
    const std::string& connectionId = notice.connectionId;
    ORVO_LOG_LINE(kSdkLogWarning) << "[callback] subscribe_failed. stream-id: " << streamId
                                  << ". connection-id: " << connectionId
                                  << " forceDisconnect: " << (forceDisconnect ? 1 : 0)
                                  << core_.logIds();
    // Only the failure report depends on the flag; the unsubscribe and the error state below
    // follow in both cases.
    if (!forceDisconnect)
        core_.reports().reportMediaEvent("media_sub", "subscribe failed", streamId, streamId,
                                         false);
    // Sent directly and not through unsubscribe_i, which would mark the connection removed and
    // withdraw the owed answers. Here the application still wants the stream, so its state becomes
    // an error instead.
    sendUnSubscribeCMD(connectionId, kReasonServerDropped);
    core_.innerStreamState(core_.subscriptionRetryKey(connectionId), kStreamError,
                           kReasonServerDropped);
}

} // namespace orvo
