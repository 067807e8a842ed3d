#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace orvo {

class IEngineCore;
class PeriodicTimer;
class OrvoChannelImpl;

// Volume indication: a repeating timer whose ticks report the local speaker's level to the
// engine handler and ask every channel for its speakers' volumes. The timer is made, kept and
// stopped on the engine thread; the release body and the destructor stop it. The interval is
// measured on the engine's clock (IEngineCore::time), so a test on manual time decides which
// tick reports.
// Thread: enableAudioVolumeIndication waits for the engine thread; the timer's tick only posts;
// every report runs on the engine thread.
class VolumeIndication {
public:
    explicit VolumeIndication(IEngineCore& core);
    ~VolumeIndication();

    // Waits for the engine thread. The media engine's answer; -1 without one or when the
    // engine is not initialised (reported as error 7).
    int enableAudioVolumeIndication(int interval, int reserved, bool flag);
    // Stops the timer and waits for a tick in progress. Engine thread, or any thread once the
    // engine thread has stopped.
    void stop();
    // Any thread. Whether the timer runs.
    bool isRunning() const;

private:
    int enableAudioVolumeIndication_i(int interval, bool flag);
    void onTimer();
    void onTimer_i();
    void reportLocalSpeaker();
    void reportChannelSpeakers(OrvoChannelImpl& channel);

    IEngineCore& core_;
    // Engine thread, and the destructor once no engine thread runs. The mutex guards only the
    // pointer, so stop() from the destructor cannot race a late tick's post.
    mutable std::mutex timerLock_;
    std::unique_ptr<PeriodicTimer> volumeTimer_;
    int volumeInterval_ = 200;
    bool volumeIndicationFlag_ = false;
    int64_t lastVolumeReport_ = 0;
};

} // namespace orvo
