#pragma once

#include "EngineCallbackLines.h"
#include "Timeline.h"

#include <OrvoSdk.h>

#include <atomic>

// Writes every engine callback to the timeline with its arguments and the thread it came on,
// and keeps whether the default channel is joined for the member's schedule. Thread: called
// on the engine thread (onDecompressResult and onFirstRemoteVideoFrame on others); never calls
// back into the engine. Lifetime: outlives the engine.
class TimelineEngineHandler final : public EngineCallbackLines<Timeline> {
public:
    explicit TimelineEngineHandler(Timeline& timeline) : EngineCallbackLines(timeline) {}

    // Joined or joined again, and not connecting since; any thread.
    bool joined() const { return joined_.load(); }
    // onLeaveChannel came; any thread.
    bool left() const { return left_.load(); }

    void onChannelConnectionState(int state, int reason) override;
    void onConnectionLost() override;
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onLeaveChannel(const orvo::RtcStats* stats) override;

private:
    std::atomic<bool> joined_{false};
    std::atomic<bool> left_{false};
};
