#pragma once

#include "include/OrvoRecords.h"
#include "room/IChannelTime.h"
#include "room/channel/nettest/NetworkSampleSet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvo {

class IMediaEngine;

// The last-mile probe of a network-test channel: the application's settings with the bitrates
// clamped, a 1000 ms probe tick of its own that reads one sample per direction from the media
// engine, and the result: the means of the samples, the bandwidths capped by the settings.
// Thread: engine thread, except the tick, which runs on the timer's thread. stop (and so
// finish) returns only when no tick runs any more.
class LastmileProbe {
public:
    static constexpr int kProbeTicks = 30;
    static constexpr int kProbeIntervalMs = 1000;
    static constexpr uint32_t kMinBitrate = 100000;
    static constexpr uint32_t kMaxUplinkBitrate = 2000000;
    static constexpr uint32_t kMaxDownlinkBitrate = 5000000;
    static constexpr int kProbeFrameRate = 10;
    // The synthetic video source the uplink probe publishes.
    static constexpr char kTestSourceId[] = "neworktest";

    struct Resolution {
        int width;
        int height;
    };
    // The size of the synthetic video for an uplink bitrate (bits per second).
    static Resolution bitrateToResolution(int bitrate);

    // lastTick runs on the timer's thread once the last sample was taken; it must only post.
    LastmileProbe(IChannelTime& time, std::function<void()> lastTick)
        : time_(&time), lastTick_(std::move(lastTick)) {}
    ~LastmileProbe() { stop(); }
    LastmileProbe(const LastmileProbe&) = delete;
    LastmileProbe& operator=(const LastmileProbe&) = delete;

    // A new probe: the settings copied with the bitrates clamped, the result's state 3.
    void configure(const LastmileProbeConfig& config);
    const LastmileProbeConfig& settings() const { return settings_; }
    Resolution uplinkResolution() const;
    // The time source of timers started from now on.
    void setTime(IChannelTime& time) { time_ = &time; }

    // Starts (or restarts) the tick with kProbeTicks samples to take from the two connections.
    void start(IMediaEngine& media, const std::string& uplinkConnection,
               const std::string& downlinkConnection);
    // Stops the tick; the samples so far stay.
    void stop();
    bool running() const { return timer_ != nullptr; }

    // The uplink's synthetic video is published (state 1); a failed publish or subscribe ends
    // the probe early (state 2).
    void markUplinkStarted() { result_.state = kUplinkProbed; }
    void markEndedEarly() { result_.state = kEndedEarly; }

    // Stops the tick and gives the result of the samples so far; the samples are dropped.
    LastmileProbeResult finish();
    // Stops the tick and drops the samples, without a result.
    void reset();

private:
    static constexpr int32_t kNoUplinkProbe = 3;
    static constexpr int32_t kUplinkProbed = 1;
    static constexpr int32_t kEndedEarly = 2;

    // The timer's thread.
    void onTick();
    void sample(const std::string& connectionId, NetworkSampleSet& samples);

    IChannelTime* time_;
    std::function<void()> lastTick_;
    LastmileProbeConfig settings_;
    LastmileProbeResult result_;
    std::unique_ptr<IChannelTime::Timer> timer_;
    std::atomic<int> ticksLeft_{0};
    // Set before the timer starts and kept while it runs.
    IMediaEngine* media_ = nullptr;
    std::string uplinkConnection_;
    std::string downlinkConnection_;
    // Guards the samples: the tick writes them, finish reads them after the tick stopped.
    std::mutex samplesMutex_;
    NetworkSampleSet uplinkSamples_;
    NetworkSampleSet downlinkSamples_;
};

} // namespace orvo
