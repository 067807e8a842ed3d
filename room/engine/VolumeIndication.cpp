#include "room/engine/VolumeIndication.h"

#include "common/BoundedText.h"
#include "common/PeriodicTimer.h"
#include "include/IOrvoEngineEventHandler.h"
#include "include/OrvoBase.h"
#include "include/OrvoRecords.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/IChannelTime.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

#include <cassert>

namespace orvo {

VolumeIndication::VolumeIndication(IEngineCore& core) : core_(core) {}

VolumeIndication::~VolumeIndication() {
    stop();
}

int VolumeIndication::enableAudioVolumeIndication(int interval, int /*reserved*/, bool flag) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoFailed;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] enableAudioVolumeIndication: interval=" << interval;
    // Made and stopped on the engine thread, where the release body stops it too, so a timer
    // started by a late call cannot outlive the release.
    return core_.invokeOnEngine(
        [this, interval, flag] { return enableAudioVolumeIndication_i(interval, flag); });
}

int VolumeIndication::enableAudioVolumeIndication_i(int interval, bool flag) {
    assert(core_.onEngineThread());
    if (!core_.isInitialized())
        return kOrvoFailed;  // released meanwhile: no timer may start any more
    if (interval > 0) {
        std::lock_guard<std::mutex> lock(timerLock_);
        if (!volumeTimer_) {
            // The period stays that of the first call; later intervals only thin the reports.
            volumeTimer_ = std::make_unique<PeriodicTimer>(
                interval, true, [this](PeriodicTimer*) { onTimer(); });
            volumeTimer_->start();
        }
    } else {
        stop();
    }
    volumeInterval_ = interval;
    volumeIndicationFlag_ = flag;
    IMediaEngine* media = core_.mediaEngine();
    return media ? media->enableAudioVolumeIndication(flag) : kOrvoFailed;
}

void VolumeIndication::stop() {
    std::unique_ptr<PeriodicTimer> timer;
    {
        std::lock_guard<std::mutex> lock(timerLock_);
        timer.swap(volumeTimer_);
    }
    if (timer)
        timer->stop();  // waits for a tick in progress, which only posts
}

bool VolumeIndication::isRunning() const {
    std::lock_guard<std::mutex> lock(timerLock_);
    return static_cast<bool>(volumeTimer_);
}

void VolumeIndication::onTimer() {
    core_.postToEngine([this] { onTimer_i(); });
}

void VolumeIndication::onTimer_i() {
    assert(core_.onEngineThread());
    if (!isRunning())
        return;  // a tick posted before the stop
    const int64_t now = core_.time().nowMs();
    if (now - lastVolumeReport_ < volumeInterval_)
        return;
    reportLocalSpeaker();
    // References taken under the map's lock, reports made without it: a channel's handler may
    // call back into the engine, or wait for a thread that changes the map.
    for (const RefPtr<OrvoChannelImpl>& channel : core_.channels().snapshot())
        reportChannelSpeakers(*channel);
    lastVolumeReport_ = now;
}

void VolumeIndication::reportLocalSpeaker() {
    SpeakerVolumeInfo entry{};
    if (RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel())
        copyBoundedText(entry.uid, sizeof entry.uid, channel->userIdRef());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    entry.volume = media->getLocalAudioLevel();
    entry.indicationFlag = volumeIndicationFlag_ ? 1 : 0;
    core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
        handler->onSpeakerVolumes(&entry, 1, entry.volume);
    });
}

void VolumeIndication::reportChannelSpeakers(OrvoChannelImpl& channel) {
    channel.reportSpeakersVolume();
}

} // namespace orvo
