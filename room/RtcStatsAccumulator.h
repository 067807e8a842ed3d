#pragma once

#include "include/OrvoStats.h"

#include <cstdint>

namespace orvo {

// The running statistics of one join, fed with the media engine's reports: byte totals, the
// smoothed video rates and the last audio rates, as the RtcStats record the application sees.
// Totals are bytes, summed in 64 bits and saturated in their 32-bit fields, so a long join
// never wraps; rates saturate in their 16-bit fields. Negative values of a report count as 0.
// Thread: not synchronised; one owner (the channel's engine thread) feeds and reads it.
class RtcStatsAccumulator {
public:
    // A join starts: everything back to 0.
    void reset();

    // interval: the seconds the report covers (the int that comes with a video report).
    void addLocalVideo(const LocalVideoStats& stats, int interval, int value);
    void addRemoteVideo(const RemoteVideoStats& stats, int interval);
    void addLocalAudio(const LocalAudioStats& stats, int value);
    void addRemoteAudio(const RemoteAudioStats& stats);

    // The record for onRtcStats with the sums and the join-wide values filled in.
    RtcStats record(uint32_t durationSeconds, double cpuUsage, uint32_t userCount) const;

private:
    RtcStats stats_;
    uint64_t txAudioBytes_ = 0;
    uint64_t txVideoBytes_ = 0;
    uint64_t rxAudioBytes_ = 0;
    uint64_t rxVideoBytes_ = 0;
};

} // namespace orvo
