#pragma once

#include "EngineCallbackLines.h"
#include "Timeline.h"

#include <OrvoSdk.h>

#include <atomic>
#include <string>
#include <utility>

// Writes every engine callback to the timeline with its arguments and the thread it came on,
// and keeps whether the default channel is joined for the member's schedule. Thread: called
// on the engine thread (onDecompressResult and onFirstRemoteVideoFrame on others); never calls
// back into the engine. Lifetime: outlives the engine.
class TimelineEngineHandler final : public EngineCallbackLines<Timeline> {
public:
    // homeRoom: the channel the member joins; the answers naming it are those of a way back.
    TimelineEngineHandler(Timeline& timeline, std::string homeRoom)
        : EngineCallbackLines(timeline), homeRoom_(std::move(homeRoom)) {}

    // Joined or joined again, and not connecting since; any thread.
    bool joined() const { return joined_.load(); }
    // onLeaveChannel came since the last forgetLeave; any thread.
    bool left() const { return left_.load(); }
    // Before a join again after an eviction's leave; any thread.
    void forgetLeave() { left_ = false; }
    // The evictions of the local user so far; any thread.
    int evictions() const { return evictions_.load(); }
    // The moves into another room or back answered 0 so far; any thread.
    int movesMade() const { return movesMade_.load(); }
    // The moves into another room answered otherwise so far; any thread.
    int movesRefused() const { return movesRefused_.load(); }

    void onChannelConnectionState(int state, int reason) override;
    void onConnectionLost() override;
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onLeaveChannel(const orvo::RtcStats* stats) override;
    void onJoinOtherChannelResult(const char* otherChannelId, int result) override;
    void onLocalUserEvicted(int reason) override;

private:
    const std::string homeRoom_;
    std::atomic<bool> joined_{false};
    std::atomic<bool> left_{false};
    std::atomic<int> movesMade_{0};
    std::atomic<int> movesRefused_{0};
    std::atomic<int> evictions_{0};
};
