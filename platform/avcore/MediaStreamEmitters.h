#pragma once

#include "platform/avcore/FrameStreamSpec.h"
#include "platform/avcore/PeriodicEmitter.h"
#include "platform/avcore/StatisticsReport.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvo {

class MediaEngineScript;

// The frame and statistics streams of one stand-in media engine, each on a media thread of its
// own, calling the observers the engine was given (skipped while there is none). The streams
// end when stopped, when they reach their limit, or all at once when the engine stops.
// Thread: any but the streams' own threads; stop and stopAll wait for a delivery in flight
// and may not be called from inside an observer call of the stream they stop.
class MediaStreamEmitters {
public:
    explicit MediaStreamEmitters(MediaEngineScript& script) : script_(script) {}
    ~MediaStreamEmitters();

    // A handle above 0 for the started stream.
    int startFrames(const FrameStreamSpec& spec);
    int startStatistics(const StatisticsReport& report);
    // False for a handle that is not running.
    bool stop(int handle);
    void stopAll();
    // The streams started and not stopped yet (one that reached its limit counts until then).
    int running() const;

private:
    int add(const std::string& threadName, int intervalMs, std::function<bool()> tick);
    std::function<bool()> videoTick(const FrameStreamSpec& spec);
    std::function<bool()> audioTick(const FrameStreamSpec& spec);
    std::function<bool()> statisticsTick(const StatisticsReport& report);

    MediaEngineScript& script_;
    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<PeriodicEmitter>> emitters_;
    int nextHandle_ = 1;
};

} // namespace orvo
