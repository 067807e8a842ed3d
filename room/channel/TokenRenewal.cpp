#include "room/channel/TokenRenewal.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/ChannelErrors.h"
#include "room/ChannelSessionInfo.h"
#include "room/ChannelStates.h"
#include "room/channel/join/RoomCheckAnswer.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelTimers.h"
#include "room/channel/IChannelCore.h"

#include <cassert>

namespace orvo {

using TimerTag = IChannelTime::TimerTag;

void TokenRenewal::renewToken_i(const std::string& token) {
    assert(core_.onEngineThread());
    const RenewTokenQuery query{core_.roomId(), core_.appId(), core_.localUserId(), token};
    HttpApiRequest request;
    if (!makeRenewTokenRequest(query, core_.apiHost(), request)) {
        // Named as the join names it: the user id and token first, else the app id.
        const bool userPartsSafe = isSafeQueryValue(query.userId) && isSafeQueryValue(token);
        core_.onError(kOrvoErrInvalidArgument,
                      userPartsSafe ? kUnsafeAppOrBundleIdMessage : kUnsafeQueryValueMessage);
        return;
    }
    // Set with the send on the engine thread: a leave that cancels the request (and clears
    // the flag) runs wholly before or after.
    renewPending_.store(core_.sendApiRequest(request, false));
    // A request the transport refuses gets no answer: without this the renewal would end
    // without a word.
    if (!renewPending_.load())
        core_.onError(kOrvoErrInvalidArgument, kRenewTokenRefusedMessage);
}

int TokenRenewal::handleRenewTokenResult(const JsonValue& answer,
                                         const std::string& renewedToken) {
    assert(core_.onEngineThread());
    renewPending_.store(false);
    // Read as empty it would pass for an accepted token.
    if (answer.isNot(kJsonObject)) {
        ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::handleRenewTokenResult dropped an "
                                      << "unreadable renewToken answer" << core_.logIds();
        return 0;
    }
    const RenewTokenResult outcome = readRenewTokenAnswer(answer, core_.session());
    if (outcome.result != 0) {
        core_.handleJoinFailure(outcome.result);
        return outcome.result;
    }
    // Accepted: later getconfig calls and token callbacks use the new token.
    token_ = renewedToken;
    // Out of every room there is no token to count down: the countdown would ask for a token
    // and end a room the channel is not in.
    if (outcome.restartTokenCountdown && core_.roomUnderWay())
        restartTokenCountdown(core_.session().tokenSecondsLeft);
    return 0;
}

void TokenRenewal::restartTokenCountdown(int32_t seconds) {
    assert(core_.onEngineThread());
    // The old timer is stopped first, so no tick of it lowers the new count.
    core_.timers().stopTimer(TimerTag::kToken);
    tokenCountdown_.restart(seconds);
    core_.timers().startTimer(TimerTag::kToken);
}

void TokenRenewal::onCountdownTick() {
    const uint32_t round = tokenCountdown_.round();
    const TokenCountdown::Event event = tokenCountdown_.tick();
    if (event == TokenCountdown::kNoEvent)
        return;
    core_.post([this, event, round] {
        // A renewal accepted meanwhile restarted the countdown: this event is of the old token.
        if (round == tokenCountdown_.round())
            handleTokenEvent_i(event);
    });
}

void TokenRenewal::handleTokenEvent_i(int kind) {
    assert(core_.onEngineThread());
    // An event posted before the countdown stopped belongs to a finished join.
    if (!core_.timers().running(TimerTag::kToken))
        return;
    IOrvoChannel* channel = core_.notifier().channel();
    switch (kind) {
    case TokenCountdown::kWillExpire:
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onTokenPrivilegeWillExpire"
                                   << core_.logIds();
        core_.notifier().notify(
            [&](IOrvoEngineEventHandler* h) { h->onTokenPrivilegeWillExpire(token_.c_str()); },
            [&](IOrvoChannelEventHandler* h) {
                h->onTokenPrivilegeWillExpire(channel, token_.c_str());
            });
        return;
    case TokenCountdown::kExpired:
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onRequestToken"
                                   << core_.logIds();
        core_.notifier().notify([](IOrvoEngineEventHandler* h) { h->onRequestToken(); },
                                [&](IOrvoChannelEventHandler* h) { h->onRequestToken(channel); });
        if (!renewPending_.load())
            core_.setConnectionState(core_.getConnectionState(), kReasonTokenExpired);
        return;
    case TokenCountdown::kGraceOver:
        core_.leaveChannel_i(true, false);
        return;
    default:
        return;
    }
}

} // namespace orvo
