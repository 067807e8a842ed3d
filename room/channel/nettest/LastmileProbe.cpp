/*
 * Samples an uplink and a downlink connection on a timer and condenses the readings into one
 * result. configure fixes the limits, start launches the ticks, each tick reads both connections,
 * and the last one calls lastTick_; finish then averages and clears. Samples are shared between
 * the tick and finish, so a mutex guards them, while the tick budget is atomic.
 */
#include "room/channel/nettest/LastmileProbe.h"

#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/ProbeSample.h"

#include <algorithm>

namespace orvo {

// Thresholds are inclusive and tested from the top: 700000 gives 1280x720, 699999 gives 640x480,
// and anything under 300000 gives 320x240.
LastmileProbe::Resolution LastmileProbe::bitrateToResolution(int bitrate) {
    if (bitrate >= 2000000)
        return {1920, 1080};
    if (bitrate >= 700000)
        return {1280, 720};
    if (bitrate >= 300000)
        return {640, 480};
    return {320, 240};
}

void LastmileProbe::configure(const LastmileProbeConfig& config) {
    settings_ = config;
    // Clamped here once, so the later resolution choice and the caps in finish work with values in
    // range.
    settings_.expectedUplinkBitrate =
        std::clamp(config.expectedUplinkBitrate, kMinBitrate, kMaxUplinkBitrate);
    settings_.expectedDownlinkBitrate =
        std::clamp(config.expectedDownlinkBitrate, kMinBitrate, kMaxDownlinkBitrate);
    result_ = LastmileProbeResult{};
    result_.state = kNoUplinkProbe;
}

LastmileProbe::Resolution LastmileProbe::uplinkResolution() const {
    return bitrateToResolution(static_cast<int>(settings_.expectedUplinkBitrate));
}

void LastmileProbe::start(IMediaEngine& media, const std::string& uplinkConnection,
                          const std::string& downlinkConnection) {
    stop();
    media_ = &media;
    uplinkConnection_ = uplinkConnection;
    downlinkConnection_ = downlinkConnection;
    // Everything a tick reads is set before the timer starts, since the first tick may come on
    // another thread.
    ticksLeft_.store(kProbeTicks);
    std::unique_ptr<IChannelTime::Timer> timer = time_->makeTimer(
        IChannelTime::TimerTag::kProbe, kProbeIntervalMs, [this] { onTick(); });
    // Kept only once running, so a non-null timer_ means there is something to stop.
    if (timer->start())
        timer_ = std::move(timer);
}

void LastmileProbe::stop() {
    if (!timer_)
        return;
    timer_->stop();
    timer_.reset();
}

void LastmileProbe::onTick() {
    int left = ticksLeft_.load();
    do {
        if (left <= 0)
            return;
    } while (!ticksLeft_.compare_exchange_weak(left, left - 1));
    sample(uplinkConnection_, uplinkSamples_);
    sample(downlinkConnection_, downlinkSamples_);
    if (left == 1)
        lastTick_();
}

void LastmileProbe::sample(const std::string& connectionId, NetworkSampleSet& samples) {
    ProbeSample reading;
    // A connection that is not open (yet) has nothing to read.
    if (media_->getProbeSample(connectionId.c_str(), &reading) != 0)
        return;
    std::lock_guard<std::mutex> lock(samplesMutex_);
    samples.push(static_cast<uint32_t>(reading.bandwidth), reading.quality,
                 static_cast<uint32_t>(reading.delay));
}

LastmileProbeResult LastmileProbe::finish() {
    stop();
    NetworkSampleSet::Means uplink;
    NetworkSampleSet::Means downlink;
    {
        std::lock_guard<std::mutex> lock(samplesMutex_);
        uplink = uplinkSamples_.average();
        downlink = downlinkSamples_.average();
    }
    result_.uplinkQuality = uplink.quality;
    // A mean above the expected rate is capped: 1400000 measured against 1000000 expected reports
    // 1000000.
    result_.uplinkBandwidth = std::min(uplink.bandwidth, settings_.expectedUplinkBitrate);
    result_.downlinkQuality = downlink.quality;
    result_.downlinkBandwidth = std::min(downlink.bandwidth, settings_.expectedDownlinkBitrate);
    // The worse direction counts: 40 and 65 report 65.
    result_.delay = std::max(uplink.delay, downlink.delay);
    const LastmileProbeResult result = result_;
    reset();
    return result;
}

void LastmileProbe::reset() {
    // Harmless after finish has already stopped the timer, as stop returns at once without one.
    stop();
    ticksLeft_.store(0);
    std::lock_guard<std::mutex> lock(samplesMutex_);
    uplinkSamples_.clear();
    downlinkSamples_.clear();
}

} // namespace orvo
