#pragma once

#include "common/JsonObject.h"
#include "include/OrvoStats.h"
#include "platform/os/ProcessCpuMeter.h"
#include "room/RtcStatsAccumulator.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvo {

class IChannelCore;
class JoinFlow;
class RemoteUsers;
class StreamMap;

// The media engine's statistics of a channel's streams: each record goes on to the application
// with the channel's own fields written in, is folded into the join's running statistics
// (RtcStatsAccumulator) that every trigger reports as onRtcStats, and the video records feed
// the digests the room server gets ("setStreamStats" at most every 10 s per channel,
// "setStreamSubStats" at most every 30 s per subscribed stream). The leave hands on the record
// of the last trigger. A report that reaches a channel out of the room (one queued behind a
// leave's pause) belongs to a join that is over and is dropped.
// Thread: the entry points on any thread (they copy and post); everything else on the engine
// thread.
class ChannelStatistics {
public:
    // cpuMeter: the channel's CPU meter, which its device report reads too.
    ChannelStatistics(IChannelCore& core, const JoinFlow& join, StreamMap& streams,
                      RemoteUsers& users, os::ProcessCpuMeter& cpuMeter)
        : core_(core), join_(join), streams_(streams), users_(users), cpuMeter_(cpuMeter) {}

    // ---- Entry points: copy, then run on the engine thread. ----
    // sourceText names the local source; interval is the seconds the record covers.
    void onLocalVideoStats(const char* sourceText, const char* mediaTypeName,
                           const char* connectionId, const LocalVideoStats& stats, int interval,
                           int value);
    void onRemoteVideoStats(const char* uid, const char* mediaTypeName, const char* connectionId,
                            const RemoteVideoStats& stats, int interval);
    void onLocalAudioStats(const LocalAudioStats& stats, int value);
    void onRemoteAudioStats(const RemoteAudioStats& stats);
    // Only a channel with an engine handler hears its network quality, through the channel's
    // notifyNetworkQuality hook.
    void onNetworkQuality(const std::string& id, const std::string& connectionId, int quality1,
                          int quality2, bool deliver);
    // The trigger: the join's record to the application.
    void onRtcStats();

    // The channel's own delivery of a network quality (the hook's body). Engine thread.
    void notifyNetworkQuality(const std::string& id, int quality1, int quality2);
    // A join starts: the counters and the reported record start over.
    // Engine thread.
    void joinStarted();
    // The room's tables are emptied (a leave, a join): the next local statistics go up at
    // once. Engine thread.
    void forgetLastUpload();
    // The record of the last onRtcStats of this join (zero before the first). Engine thread.
    const RtcStats& lastReport() const { return lastReport_; }

private:
    void onLocalVideoStats_i(const std::string& sourceText, const std::string& mediaTypeName,
                             const std::string& connectionId, const LocalVideoStats& received,
                             int interval, int value);
    void onRemoteVideoStats_i(const std::string& uid, const std::string& mediaTypeName,
                              const std::string& connectionId, const RemoteVideoStats& received,
                              int interval);
    void onLocalAudioStats_i(const LocalAudioStats& stats, int value);
    void onRemoteAudioStats_i(const RemoteAudioStats& stats);
    void onNetworkQuality_i(const std::string& id, const std::string& connectionId,
                            int quality1, int quality2, bool deliver);
    void onRtcStats_i();
    void sendStreamStats(const std::string& streamId, const LocalVideoStats& stats);
    void sendStreamSubStats(const std::string& streamId, const RemoteVideoStats& stats);
    void sendDigest(const char* event, const std::string& streamId, JsonObject digest);
    // False once the channel is out of the room.
    bool inRoom() const;
    // True when the log line of its kind may be written now (one per 30001 ms), and notes it.
    bool logDue(std::optional<int64_t>& lastMs);
    double cpuUsagePerProcessor();

    IChannelCore& core_;
    const JoinFlow& join_;
    StreamMap& streams_;
    RemoteUsers& users_;
    RtcStatsAccumulator running_;
    RtcStats lastReport_;
    // On the channel's monotonic clock, so a change of the wall clock cannot stall uploads.
    std::optional<int64_t> streamStatsSentMs_;
    std::optional<int64_t> localAudioLogMs_;
    std::optional<int64_t> remoteAudioLogMs_;
    os::ProcessCpuMeter& cpuMeter_;
};

} // namespace orvo
