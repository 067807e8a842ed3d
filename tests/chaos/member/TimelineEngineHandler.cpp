/*
 * Hands each callback to EngineCallbackLines first and then updates the atomics that the member's
 * schedule reads, so a thread that sees a new value can rely on the base having handled the
 * callback.
 */
#include "TimelineEngineHandler.h"

using namespace orvo;

void TimelineEngineHandler::onChannelConnectionState(int state, int reason) {
    EngineCallbackLines::onChannelConnectionState(state, reason);
    // A connected state does not set joined_; that is left to the two join callbacks.
    if (state != kConnectionStateConnected)
        joined_ = false;
}

void TimelineEngineHandler::onConnectionLost() {
    EngineCallbackLines::onConnectionLost();
    joined_ = false;
}

void TimelineEngineHandler::onJoinChannelSuccess(const char* channelId, const char* uid,
                                                 int elapsedMs) {
    EngineCallbackLines::onJoinChannelSuccess(channelId, uid, elapsedMs);
    joined_ = true;
}

void TimelineEngineHandler::onRejoinChannelSuccess(const char* channelId, const char* uid,
                                                   int elapsedMs) {
    EngineCallbackLines::onRejoinChannelSuccess(channelId, uid, elapsedMs);
    joined_ = true;
}

void TimelineEngineHandler::onLeaveChannel(const RtcStats* stats) {
    EngineCallbackLines::onLeaveChannel(stats);
    joined_ = false;
    // Stays set through a later join until forgetLeave() clears it.
    left_ = true;
}

void TimelineEngineHandler::onJoinOtherChannelResult(const char* otherChannelId, int result) {
    EngineCallbackLines::onJoinOtherChannelResult(otherChannelId, result);
    if (result == 0)
        ++movesMade_;
    else if (otherChannelId && homeRoom_ != otherChannelId)
        ++movesRefused_;
}

void TimelineEngineHandler::onLocalUserEvicted(int reason) {
    EngineCallbackLines::onLocalUserEvicted(reason);
    joined_ = false;
    ++evictions_;
}
