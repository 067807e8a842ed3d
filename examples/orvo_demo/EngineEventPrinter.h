#pragma once

#include "EngineCallbackLines.h"
#include "EventLine.h"
#include "RoomProgress.h"

#include <OrvoSdk.h>

// The demo's engine handler: prints every callback as one line, and tells the room progress
// about joining, users and leaving. Thread: called on the engine thread (onDecompressResult on
// the decompress thread); never calls back into the engine. Lifetime: outlives the engine.
class EngineEventPrinter final : public EngineCallbackLines<const EventLine> {
public:
    EngineEventPrinter(const EventLine& line, RoomProgress& progress);

    void onChannelConnectionState(int state, int reason) override;
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onUserOnline(const char* uid, const char* properties, int fromJoinList,
                      const char* fromChannelName) override;
    void onLeaveChannel(const orvo::RtcStats* stats) override;
    void onRtcStats(const orvo::RtcStats* stats) override;
    void onError(int code, const char* message) override;

private:
    RoomProgress& progress_;
    // Whether any onRtcStats came (the demo joins once); engine thread only.
    bool rtcStatsSeen_ = false;
};
