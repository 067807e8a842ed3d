#include "room/channel/join/JoinFlow.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/AppIdMask.h"
#include "room/ChannelErrors.h"
#include "room/ChannelSessionInfo.h"
#include "room/ChannelStates.h"
#include "room/IChannelOwner.h"
#include "room/IChannelTime.h"
#include "room/SdkClientInfo.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/ChannelTimers.h"
#include "room/channel/ClientRoleControl.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/RemoteUsers.h"
#include "room/channel/RoomDepartures.h"
#include "room/channel/SignalLines.h"
#include "room/channel/StreamRetry.h"
#include "room/channel/TokenRenewal.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/channel/join/JoinFailure.h"
#include "room/channel/join/JoinRoomBody.h"
#include "room/channel/join/RoomCheckAnswer.h"
#include "room/channel/messages/OtherRooms.h"
#include "room/channel/messages/PushUrlMask.h"
#include "room/reports/ChannelReports.h"

#include <cassert>
#include <utility>

namespace orvo {

void JoinFlow::step1CheckRoom(const std::string& /*channelId*/, const std::string& /*appId*/) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::step1CheckRoom()" << core_.logIds();
    const GetConfigQuery query{core_.roomId(),  core_.localUserId(),    core_.appId(),
                               tokens_.token(), core_.getChannelType(), core_.bundleId()};
    HttpApiRequest request;
    const bool made = makeGetConfigRequest(query, core_.apiHost(), request);
    if (made) {
        GetConfigQuery shown = query;
        if (!shown.appId.empty())
            shown.appId = maskAppId(shown.appId);
        ORVO_LOG(kLogDebug, "getconfig query: %s", getConfigQueryText(shown, false).c_str());
    }
    // A request that cannot go out gets no answer either: the join ends here instead of
    // waiting at its first step for good.
    roomCheckPending_ = made && core_.sendApiRequest(request, true);
    if (!roomCheckPending_) {
        core_.setJoinChannelStep(JoinStep::kIdle);
        core_.onError(kOrvoErrInvalidArgument, kGetConfigRefusedMessage);
        endRefusedRejoin();
    }
}

void JoinFlow::endRefusedRejoin() {
    assert(core_.onEngineThread());
    // A room the application is in that the server will not take back is reported lost, as
    // when the reconnection window closes; a first join only fails.
    if (lines_.rejoining())
        lines_.giveUpReconnecting();
}

int JoinFlow::handleCheckRoomResult(const JsonValue& answer) {
    assert(core_.onEngineThread());
    roomCheckPending_ = false;
    const int result = handleCheckRoomResult_i(answer);
    if (result == 0) {
        lines_.ConnectNextSignalServer(false);
        return 0;
    }
    core_.setJoinChannelStep(JoinStep::kIdle);
    handleJoinFailure(result);
    ORVO_LOG_LINE(kSdkLogError) << "[callback] OrvoChannelImpl::handleCheckRoomResult. ret = " << result
                                << " error=" << answerTextForLog(answer) << core_.logIds();
    endRefusedRejoin();
    return 0;
}

int JoinFlow::handleCheckRoomResult_i(const JsonValue& answer) {
    assert(core_.onEngineThread());
    const RoomCheckResult outcome = readCheckRoomAnswer(
        answer, core_.session(),
        [this](const JsonObject& object) { return core_.parseSerialInfo(object); });
    IChannelOwner* owner = core_.owner();
    if (outcome.hasDevConfigs && owner)
        owner->applyDevConfigs(outcome.devConfigs);
    for (const DeviceRelatedConfig& config : outcome.devRelatedConfigs)
        if (owner)
            owner->applyDeviceRelatedConfig(core_.roomId(), config.type, config.value);
    for (int i = 0; i < outcome.malformedDevRelatedConfigs; ++i)
        ORVO_LOG_LINE(kSdkLogWarning) << "[invoke] handleDeviceRelatedConfigurations: wrong value";
    if (outcome.linesReplaced)
        lines_.restartFromFirstLine();
    if (outcome.result != 0)
        return outcome.result;
    for (const SignalLineInfo& line : core_.session().signalLines)
        ORVO_LOG_LINE(kSdkLogInfo)
            << "OrvoChannelImpl::handleCheckRoomResult " << signalLineText(line) << core_.logIds();
    if (outcome.restartTokenCountdown)
        tokens_.restartTokenCountdown(core_.session().tokenSecondsLeft);
    return 0;
}

void JoinFlow::handleJoinFailure(int result) {
    assert(core_.onEngineThread());
    const JoinFailure failure = joinFailureFor(result);
    core_.onError(failure.errorCode, failure.message);
    core_.reports().reportJoinFailure("room_enter", failure.reportText, "", "", result,
                                      failure.reportText);
}

void JoinFlow::step3JoinChannel() {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::step3JoinChannel " << core_.logIds();
    JoinRoomInputs inputs;
    inputs.userId = core_.localUserId();
    inputs.channelId = core_.roomId();
    inputs.joinInfo = joinInfo_;
    inputs.cdnLivePusher = cdnLivePusher_;
    inputs.localRecorder = localRecorder_;
    inputs.cloudMediaSource = cloudMediaSource_;
    inputs.channelProfile = core_.channelProfile();
    inputs.clientRole = roles_.clientRole();
    inputs.serialId = core_.session().serialId;
    inputs.joinSignalSign = core_.session().joinSignalSign;
    inputs.location = core_.session().location;
    inputs.sdkName = core_.clientInfo().sdkType;
    inputs.sdkVersion = core_.clientInfo().sdkVersion;
    inputs.osVersion = core_.clientInfo().osVersion;
    inputs.deviceModel = core_.clientInfo().deviceModel;
    inputs.cpuArchitecture = core_.clientInfo().cpuArchitecture;
    core_.signalling().sendSignalMessage(core_.roomId(), kJoinRoomEvent,
                                         JsonValue(joinRoomBody(inputs)), true, "");
    core_.reports().reportMediaEvent("signal_connect", "start enter", "", "", true);
}

int JoinFlow::checkAckResult(const std::string& event, const JsonArray& args) {
    assert(core_.onEngineThread());
    const AckResult result = readAckResult(event, args);
    if (result.code == 0)
        return 0;
    if (result.report == AckResult::kChannelModeMismatchReport)
        core_.reports().reportChannelModeMismatch("room_enter", "channel type is not match", "", "",
                                                  "channel type is not match");
    else if (result.report == AckResult::kAckFailureReport)
        core_.reports().reportAckFailure("room_enter", "enter failed", "", "", result.serverCode,
                                         result.serverMessage);
    core_.onError(result.errorCode, result.errorMessage);
    return result.code;
}

void JoinFlow::handleJoinChannelResult(const std::string& event, JsonValue json,
                                       const std::string& tag) {
    // The answer moves into the task: it may carry the whole room.
    core_.post([this, event, json = std::move(json), tag] {
        handleJoinChannelResult_i(event, json, tag);
    });
}

void JoinFlow::handleUnreadableOtherRoomAnswer(const std::string& tag) {
    JsonValue code;
    code = int32_t{-1};
    handleJoinChannelResult(kJoinOtherRoomEvent, JsonValue(JsonArray{std::move(code)}), tag);
}

void JoinFlow::handleJoinChannelResult_i(const std::string& event, const JsonValue& json,
                                         const std::string& tag) {
    assert(core_.onEngineThread());
    const JsonArray args = json.asArray();
    const int result = checkAckResult(event, args);
    // The join callbacks are raised only while the channel holds the engine's handler.
    const bool engineHandler = core_.notifier().engineHandler() != nullptr;
    if (event == kJoinOtherRoomEvent) {
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[callback] handleJoinChannelResult, join other room id=" << tag << " ret=" << result
            << core_.logIds();
        // The application never heard it left the room a rejoin moves back into: only a
        // failure of that move is news to it.
        const bool movedBack = otherRooms_.isMoveBack(tag);
        JoinAckRoom home;
        std::vector<OtherRooms::RoomNotice> homeNotices;
        if (movedBack) {
            std::swap(home, homeRoom_);
            homeNotices = otherRooms_.takeHeldNotices();
        }
        // The answer to leaving the other room carries the own id as its tag.
        if (!(movedBack && result == 0))
            core_.notifier().notifyEngineHandler([&](IOrvoEngineEventHandler* h) {
                h->onJoinOtherChannelResult(tag.c_str(), result);
            });
        otherRooms_.moveEnded(tag, result == 0 && core_.stillJoined());
        if (result != 0) {
            // Back home after all: the own room's lists, then whoever stays behind in the
            // other room reported gone, as after any rejoin, then what changed at home since.
            if (!movedBack || !core_.stillJoined())
                return;
            core_.forgetPushRemovals();
            replayRoomState(home);
            // Lost with the line, the next rejoin publishes them.
            if (core_.stillJoined() && !lines_.rejoining())
                core_.publishAgainAfterRejoin();
            for (const OtherRooms::RoomNotice& notice : homeNotices) {
                if (!core_.stillJoined())
                    return;
                core_.onSocketNotify_i(notice.first, notice.second);
            }
            return;
        }
        // The old room's members stay behind: the application hears them gone, from tables
        // already empty, before the new room's lists.
        const RoomDepartures::Roster leftBehind = departures_.currentRoster();
        // A move back settles the removals asked in the room it returns to.
        if (!movedBack)
            core_.forgetPushRemovals();
        if (IMediaEngine* media = core_.mediaEngine())
            media->resetSession();
        retry_.clear();
        users_.clear();
        departures_.reportGone(leftBehind);
        if (core_.stillJoined())
            replayRoomState(readJoinAckRoom(args));
        if (movedBack && core_.stillJoined())
            core_.publishAgainAfterRejoin();
        return;
    }
    if (result != 0) {
        core_.reports().reportMediaEvent("room_enter", "failed", "", "", false);
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[callback] handleJoinChannelResult, join channel failed " << core_.logIds();
        // A first join that fails was never the application's room: it leaves quietly and
        // may join again.
        if (lines_.rejoining())
            endRefusedRejoin();
        else
            core_.leaveChannel_i(false, false);
        return;
    }
    core_.reports().reportMediaEvent("room_enter", "success", "", "", true);
    core_.reports().reportConnectInfo(roles_.clientRole(),
                                      static_cast<int32_t>(core_.time().nowMs() - joinStartMs_));
    const JoinAckRoom room = readJoinAckRoom(args);
    if (room.hasServerTimestamp)
        serverTimestamp_ = room.serverTimestamp;
    core_.setJoinChannelStep(JoinStep::kJoined);
    // Also without a handler: "room_enter_duration" measures this join.
    joinDoneMs_ = core_.time().nowMs();
    const bool rejoined = lines_.rejoining();
    if (engineHandler) {
        const auto elapsed = static_cast<int32_t>(joinDoneMs_ - joinStartMs_);
        if (lines_.rejoining()) {
            ORVO_LOG_LINE(kSdkLogInfo) << "[callback] onRejoinChannelSuccess" << core_.logIds();
            core_.notifier().notify(
                [&](IOrvoEngineEventHandler* h) {
                    h->onRejoinChannelSuccess(core_.roomId().c_str(), core_.localUserId().c_str(),
                                              elapsed);
                },
                [&](IOrvoChannelEventHandler* h) {
                    h->onRejoinChannelSuccess(core_.notifier().channel(),
                                              core_.localUserId().c_str(), elapsed);
                });
            // The rejoin's "joinRoom" carried the role the channel holds; the role given at the
            // channel's creation would undo what the application (or a publish) chose since.
            lines_.setRejoining(false);
        } else {
            core_.handleJoinChannelResult_ii();
            if (core_.stillJoined())
                core_.notifier().notifyEngineHandler([&](IOrvoEngineEventHandler* h) {
                    h->onJoinSignalInfo(core_.session().docAddr.c_str(),
                                        core_.session().serialId.c_str());
                });
        }
    } else if (rejoined) {
        lines_.setRejoining(false);
    } else {
        // Without the engine's handler nobody hears of the join, yet it publishes as asked.
        core_.handleJoinChannelResult_ii();
    }
    // The server dropped the publications with the lost session. A move drops them too: for
    // an application in another room they go out once the move back is answered.
    if (rejoined && core_.stillJoined() && !otherRooms_.awayFromHome())
        core_.publishAgainAfterRejoin();
    // A completed join ends any outage that began before it, also without a handler.
    lines_.endOutage();
    // A handler may have left the room from its join callback: nothing of it is replayed.
    if (!core_.stillJoined())
        return;
    // The application was in another room: the own room's state is told only if the move
    // back there fails; the move's answer lists the room otherwise.
    if (rejoined && otherRooms_.moveBackAfterRejoin_i()) {
        homeRoom_ = room;
        return;
    }
    replayRoomState(room);
}

void JoinFlow::replayRoomState(const JoinAckRoom& room) {
    assert(core_.onEngineThread());
    // Each callback may leave the room; what is left of the answer then belongs to no room.
    for (const JoinAckUser& user : room.users) {
        if (!core_.stillJoined())
            return;
        if (!users_.namesRemoteUser(user.userId))
            continue;
        users_.recordRemoteUser(user.userId);
        users_.reportUserOnline(user.userId, user.propertiesText, 1, user.fromChannelName);
    }
    if (room.hasActionId)
        core_.reports().setActionId(room.actionId);
    // A stream recorded or subscribed after the leave would outlive the room.
    for (const JsonValue& stream : room.streams) {
        if (!core_.stillJoined())
            return;
        core_.onSocketNotify_i("onAddStream", stream);
    }
    // After a rejoin, whoever left while the line was down.
    departures_.reportGoneSinceKept();
    for (const JsonObject& message : room.storedMessages) {
        if (!core_.stillJoined())
            return;
        core_.handlePubMsg(message, true);
    }
    if (!core_.stillJoined())
        return;
    core_.notifier().notify(
        [](IOrvoEngineEventHandler* h) { h->onMsgListEnd(); },
        [&](IOrvoChannelEventHandler* h) { h->onMsgListEnd(core_.notifier().channel()); });
    if (!core_.stillJoined())
        return;
    if (room.hasControlMessage)
        core_.handleSDK_C2SMsg(room.controlMessage);
    // Started after a leave, the retry timer would tick for a channel out of the room.
    if (!core_.stillJoined())
        return;
    core_.reports().reportMediaEvent(
        "room_enter_duration", joinDurationDescription(joinDoneMs_ - joinStartMs_), "", "", true);
    core_.timers().startTimer(IChannelTime::TimerTag::kRetry);
    processCDNLiveMsg(room);
    if (core_.stillJoined())
        core_.reports().reportDeviceInfo(core_.released());
}

void JoinFlow::processCDNLiveMsg(const JoinAckRoom& room) {
    assert(core_.onEngineThread());
    if (!cdnLivePusher_)
        return;
    if (room.hasLiveTranscoding)
        core_.handleSetLiveTranscoding(JsonValue(room.liveTranscoding));
    for (const std::string& url : room.pushUrls) {
        if (!core_.stillJoined())
            return;
        // Removed by the application while the line was lost: not told anew, and asked for
        // again below.
        if (core_.pushRemovalAwaited(url))
            continue;
        ORVO_LOG_LINE(kSdkLogInfo)
            << "[callback] OrvoChannelImpl::processCDNLiveMsg onAddPublishStreamUrl url= "
            << maskPushUrl(url) << core_.logIds();
        core_.notifier().notify(
            [&](IOrvoEngineEventHandler* h) { h->onAddPublishStreamUrl(url.c_str()); },
            [&](IOrvoChannelEventHandler* h) {
                h->onAddPublishStreamUrl(core_.notifier().channel(), url.c_str());
            });
    }
    if (core_.stillJoined())
        core_.settlePushRemovals(room.hasLiveTranscoding, room.pushUrls);
}

}  // namespace orvo
