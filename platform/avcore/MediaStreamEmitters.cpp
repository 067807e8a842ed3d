/*
 * Turns stream specifications and statistics reports into periodic observer calls, each stream on
 * a PeriodicEmitter of its own. The start methods choose a thread name and an interval, build a
 * tick closure and hand them to add, which starts the emitter and files it under a fresh handle. A
 * tick keeps its state in a shared record, looks its observer up in the script on each run, and
 * returns whether another tick is to follow. The mutex guards the emitter map and the handle
 * counter; stop and stopAll take emitters out under it and wait for them only after releasing it.
 */
#include "platform/avcore/MediaStreamEmitters.h"

#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/avcore/TestPatternFrame.h"
#include "platform/avcore/TestToneFrame.h"

#include <algorithm>
#include <vector>

namespace orvo {

namespace {

// Audio ticks come every 10 ms whatever sample rate the spec names; the rate reaches only the tone
// frame.
constexpr int kAudioFrameMs = 10;

const char* threadNameOf(FrameStreamKind kind) {
    switch (kind) {
    case FrameStreamKind::kLocalVideo:
        return "avcore_lvideo";
    case FrameStreamKind::kRemoteVideo:
        return "avcore_rvideo";
    case FrameStreamKind::kLocalAudio:
        return "avcore_laudio";
    case FrameStreamKind::kPlayoutAudio:
        return "avcore_paudio";
    case FrameStreamKind::kRemoteAudio:
        return "avcore_raudio";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn about a new kind that lacks a name.
    return "avcore_frames";
}

bool isVideo(FrameStreamKind kind) {
    return kind == FrameStreamKind::kLocalVideo || kind == FrameStreamKind::kRemoteVideo;
}

// Counts deliveries and says whether the stream goes on after this one.
struct Countdown {
    int limit;
    int delivered = 0;
    // A limit of 0 or less never ends the stream, and the increment is then skipped. With a limit
    // of 3 the calls return true, true, false: the tick asks after delivering, so three deliveries
    // take place.
    bool goesOn() { return limit <= 0 || ++delivered < limit; }
};

} // namespace

MediaStreamEmitters::~MediaStreamEmitters() {
    stopAll();
}

int MediaStreamEmitters::add(const std::string& threadName, int intervalMs,
                             std::function<bool()> tick) {
    auto emitter = std::make_unique<PeriodicEmitter>(threadName, intervalMs, std::move(tick));
    // Started under the lock, so a stopAll meanwhile cannot free it first; starting waits for
    // no tick.
    std::lock_guard<std::mutex> lock(mutex_);
    // Handles count up and are not reused after a stop, so a stale handle finds no entry instead
    // of hitting a newer stream.
    const int handle = nextHandle_++;
    emitter->start();
    emitters_[handle] = std::move(emitter);
    return handle;
}

int MediaStreamEmitters::startFrames(const FrameStreamSpec& spec) {
    const bool video = isVideo(spec.kind);
    // Integer division: 30 frames per second give 33 ms, 15 give 66 ms. The clamp keeps a rate of
    // 0 from dividing by zero and a rate above 1000 from giving an interval of 0.
    const int intervalMs = video ? 1000 / std::clamp(spec.framesPerSecond, 1, 1000) : kAudioFrameMs;
    return add(threadNameOf(spec.kind), intervalMs, video ? videoTick(spec) : audioTick(spec));
}

int MediaStreamEmitters::startStatistics(const StatisticsReport& report) {
    return add("avcore_stats", report.intervalMs, statisticsTick(report));
}

bool MediaStreamEmitters::stop(int handle) {
    std::unique_ptr<PeriodicEmitter> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = emitters_.find(handle);
        if (found == emitters_.end())
            return false;
        // Whoever moves the emitter out is the one that ends it. A second stop with the same
        // handle returns false, even while the first is still waiting.
        stopped = std::move(found->second);
        emitters_.erase(found);
    }
    stopped->stop();  // outside the lock: a delivery in flight may start another stream
    return true;
}

void MediaStreamEmitters::stopAll() {
    std::map<int, std::unique_ptr<PeriodicEmitter>> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Empties the map in one step. A stream added while the loop below waits lands in the
        // emptied map and is not ended by this call.
        stopped.swap(emitters_);
    }
    for (auto& entry : stopped)
        entry.second->stop();
}

int MediaStreamEmitters::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(emitters_.size());
}

std::function<bool()> MediaStreamEmitters::videoTick(const FrameStreamSpec& spec) {
    struct State {
        FrameStreamSpec spec;
        TestPatternFrame pattern;
        Countdown countdown;
        bool announced;
    };
    // std::function needs a copyable closure, so the state is shared and copies drive one pattern
    // and one countdown. A stream that wants no announcement starts out as already announced.
    auto state = std::make_shared<State>(State{
        spec, TestPatternFrame(spec.width, spec.height, spec.y, spec.u, spec.v),
        Countdown{spec.frameLimit}, !spec.announceFirstFrame});
    // Captured by reference, so the script must outlive the emitter threads, which the destructor
    // of this object ends at the latest.
    MediaEngineScript& script = script_;
    return [state, &script] {
        const FrameStreamSpec& s = state->spec;
        const bool local = s.kind == FrameStreamKind::kLocalVideo;
        // Taken before the announcement, which needs its size. The pattern and the countdown
        // advance without an observer too, so the limit counts ticks and not calls heard.
        VideoFrame* frame = state->pattern.next();
        if (!state->announced) {
            // Set before the observer is looked up: if the first tick finds none, the first frame
            // is not announced later.
            state->announced = true;
            if (IMediaEngineObserver* observer = script.observer()) {
                if (local)
                    observer->onFirstLocalVideoFrame(frame->width, frame->height,
                                                     s.sourceId.c_str(), s.secondPath);
                else
                    observer->onFirstRemoteVideoFrame(s.channelId.c_str(), s.uid.c_str(),
                                                      s.extra.c_str(), s.streamTypeName.c_str(),
                                                      s.streamId.c_str(), frame->width,
                                                      frame->height);
            }
        }
        if (IMediaFrameObserver* observer = script.frameObserver()) {
            if (local)
                observer->onLocalVideoFrame(frame, s.sourceId.c_str(), s.secondPath);
            else
                observer->onRemoteVideoFrame(s.channelId.c_str(), s.uid.c_str(),
                                             s.extra.c_str(), s.streamTypeName.c_str(), s.value,
                                             frame);
        }
        return state->countdown.goesOn();
    };
}

std::function<bool()> MediaStreamEmitters::audioTick(const FrameStreamSpec& spec) {
    struct State {
        FrameStreamSpec spec;
        TestToneFrame tone;
        Countdown countdown;
        bool announced;
    };
    // Playout audio counts as announced whatever the spec asks; otherwise the tick would report it
    // as the first frame of a remote user.
    auto state = std::make_shared<State>(
        State{spec, TestToneFrame(spec.sampleRate, spec.channels, spec.amplitude),
              Countdown{spec.frameLimit},
              !spec.announceFirstFrame || spec.kind == FrameStreamKind::kPlayoutAudio});
    MediaEngineScript& script = script_;
    return [state, &script] {
        const FrameStreamSpec& s = state->spec;
        AudioFrame* frame = state->tone.next();
        if (!state->announced) {
            state->announced = true;
            if (IMediaEngineObserver* observer = script.observer()) {
                if (s.kind == FrameStreamKind::kLocalAudio)
                    observer->onFirstLocalAudioFrame();
                else
                    observer->onFirstRemoteAudioFrame(s.channelId.c_str(), s.uid.c_str());
            }
        }
        if (s.kind == FrameStreamKind::kPlayoutAudio) {
            // Playout frames go to the engine observer, local and remote ones to the frame
            // observer.
            if (IMediaEngineObserver* observer = script.observer())
                observer->onPlayoutAudioFrame(frame);
        } else if (IMediaFrameObserver* observer = script.frameObserver()) {
            if (s.kind == FrameStreamKind::kLocalAudio)
                observer->onLocalAudioFrame(frame);
            else
                observer->onProcessAudioFrame(s.channelId.c_str(), s.uid.c_str(), s.value,
                                              frame);
        }
        return state->countdown.goesOn();
    };
}

std::function<bool()> MediaStreamEmitters::statisticsTick(const StatisticsReport& report) {
    struct State {
        StatisticsReport report;
        Countdown countdown;
    };
    // The report is copied, so later changes to the caller's record do not reach the running
    // stream.
    auto state = std::make_shared<State>(State{report, Countdown{report.reportLimit}});
    MediaEngineScript& script = script_;
    return [state, &script] {
        IMediaEngineObserver* observer = script.observer();
        // A tick without an observer still uses up one report of the limit.
        if (!observer)
            return state->countdown.goesOn();
        const StatisticsReport& r = state->report;
        const char* channel = r.channelId.c_str();
        // Each record goes out as a copy: the observer may keep or change what it is lent.
        for (const StatisticsReport::LocalVideo& entry : r.localVideo) {
            LocalVideoStats stats = entry.stats;
            observer->onLocalVideoStats(channel, entry.kind.c_str(), entry.connectionId.c_str(),
                                        &stats, entry.factor, entry.extra,
                                        entry.sourceText.c_str());
        }
        for (const StatisticsReport::RemoteVideo& entry : r.remoteVideo) {
            RemoteVideoStats stats = entry.stats;
            observer->onRemoteVideoStats(channel, entry.uid.c_str(), entry.kind.c_str(),
                                         entry.connectionId.c_str(), &stats, entry.factor);
        }
        for (const StatisticsReport::LocalAudio& entry : r.localAudio) {
            LocalAudioStats stats = entry.stats;
            observer->onLocalAudioStats(channel, &stats, entry.extra);
        }
        for (const StatisticsReport::RemoteAudio& entry : r.remoteAudio) {
            RemoteAudioStats stats = entry.stats;
            observer->onRemoteAudioStats(channel, &stats);
        }
        for (const StatisticsReport::NetworkQuality& entry : r.networkQuality)
            observer->onNetworkQuality(channel, entry.id.c_str(), entry.connectionId.c_str(),
                                       entry.quality1, entry.quality2, entry.deliver ? 1 : 0);
        if (r.rtcStats)
            observer->onRtcStats(channel);
        return state->countdown.goesOn();
    };
}

} // namespace orvo
