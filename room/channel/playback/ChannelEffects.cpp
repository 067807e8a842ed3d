/*
 * Turns the application's effect calls into media engine calls keyed by sound id, and keeps two
 * tables in step with them: the started ids with their paths, and the preloaded bytes with the
 * holds of playing effects. Stop, pause and resume go through withStartedEffects, which checks the
 * join, takes the media engine and locks the started table. playEffect does these steps itself, so
 * that the lock covers just the start and its bookkeeping. A finished effect may give up its hold
 * but stays in the started table, which only stopAllEffects shrinks.
 */
#include "room/channel/playback/ChannelEffects.h"

#include "common/BoundedText.h"
#include "common/TextOrEmpty.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaFileSource.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/messages/MessageArgs.h"

#include <cassert>
#include <cstdio>

namespace orvo {
namespace {

// Differs from kOrvoFailed, so the caller of a pause or resume can tell an unknown id from other
// failures.
constexpr int kNotStarted = -2;

} // namespace

// The decimal text of a 32-bit int has at most 11 characters, so the buffer never cuts it: -5
// gives "-5". Starts, stops and volume calls must agree on this text, or they would miss the
// playing effect.
std::string ChannelEffects::keyOf(int soundId) {
    char key[1024] = {};
    std::snprintf(key, sizeof key, "%d", soundId);
    return key;
}

bool ChannelEffects::joined() {
    return refuseUnlessJoined(core_) == kOrvoOk;
}

// The media engine is taken before the lock and, as locals are destroyed in reverse order, given
// back after it. act runs with the lock held, so it may walk and change playingEffects_ directly.
// Without a media engine act does not run and the result is 0, even for an id that was never
// started.
int ChannelEffects::withStartedEffects(const std::function<int(IMediaEngine&)>& act) {
    if (!joined())
        return kOrvoErrNotJoined;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return kOrvoOk;
    CritScope lock(&playingEffectsLock_);
    return act(*media.get());
}

int ChannelEffects::playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                               double pan, int gain, bool publish, int value1, int value2,
                               int value3, int value4) {
    if (!joined())
        return kOrvoErrNotJoined;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    // A start that cannot happen is a failure, unlike a stop or pause, which give 0 here because
    // nothing is playing.
    if (!media)
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::playEffect soundId=" << soundId;
    const std::string path = textOrEmpty(filePath);
    MediaFileSource source;
    copyBoundedText(source.channelId, sizeof source.channelId, core_.roomId());
    copyBoundedText(source.userId, sizeof source.userId, core_.localUserIdCopy());
    copyBoundedText(source.filePath, sizeof source.filePath, path);
    source.localOnly = publish ? 0 : 1;
    source.movieFlag = 0;
    source.loopCount = loopCount;
    source.volume = gain;
    source.effectParams[0] = value1;
    source.effectParams[1] = value2;
    source.effectParams[2] = value3;
    source.effectParams[3] = value4;
    source.isEffect = 1;
    source.soundId = soundId;
    source.pitch = pitch;
    source.pan = pan;
    // Held here while the media engine decides, so an unload meanwhile cannot free them.
    const PreloadedEffects::Bytes bytes =
        path.empty() ? nullptr : preloaded_.bytesFor(soundId, path);
    // An empty buffer is not handed over; the source then carries only the path. The raw pointer
    // stays valid during the start because the local bytes share ownership, and afterwards because
    // startedPlaying records the hold.
    if (bytes && !bytes->empty()) {
        source.preloadedData = bytes->data();
        source.preloadedSize = static_cast<int32_t>(bytes->size());
    }
    // The start and its hold are one step, so starts of one id from two threads record their
    // holds in the order the media engine started them. A refused start leaves an earlier
    // playback of the id reading what it holds.
    CritScope lock(&playingEffectsLock_);
    if (media->startPlayMediaFile(source) != 0)
        return kOrvoFailed;
    // Called with null bytes too, so that an accepted start from the file alone replaces the hold
    // of an earlier playback of the id.
    preloaded_.startedPlaying(soundId, bytes);
    playingEffects_[soundId] = path;
    return kOrvoOk;
}

// The result is 0 whether the id is unknown, the stop is refused or the stop succeeds. Because the
// entry stays, a later pause or volume call for the id still goes to the media engine.
int ChannelEffects::stopEffect(int soundId) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::stopEffect soundId=" << soundId;
    return withStartedEffects([&](IMediaEngine& media) -> int {
        // A refused stop may leave the effect playing: it keeps reading what it holds.
        if (playingEffects_.count(soundId) != 0 &&
            media.stopPlayMediaFile(keyOf(soundId).c_str()) == 0)
            preloaded_.stoppedPlaying(soundId);
        return kOrvoOk;
    });
}

int ChannelEffects::stopAllEffects() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::stopAllEffects";
    return withStartedEffects([&](IMediaEngine& media) -> int {
        // Each pass moves on either by ++ or by what erase returns, since erase invalidates the
        // iterator of the removed entry. If 1 and 2 are started and only the stop of 2, playing
        // from preloaded bytes, is refused, 1 is removed and 2 stays. A refused effect without
        // preloaded bytes is forgotten as well.
        for (auto effect = playingEffects_.begin(); effect != playingEffects_.end();) {
            const int soundId = effect->first;
            if (media.stopPlayMediaFile(keyOf(soundId).c_str()) == 0)
                preloaded_.stoppedPlaying(soundId);
            // One the media engine may still play from preloaded bytes stays started, so the
            // leave for good still stops it before those bytes go.
            if (preloaded_.isHeldByPlayback(soundId))
                ++effect;
            else
                effect = playingEffects_.erase(effect);
        }
        return kOrvoOk;
    });
}

int ChannelEffects::preloadEffect(int soundId, const char* filePath) {
    if (!joined())
        return kOrvoErrNotJoined;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::preloadEffect soundId=" << soundId;
    const std::string path = textOrEmpty(filePath);
    // One id holds one path at a time. Preloading 5 from a.mp3 twice gives 0 both times;
    // preloading 5 from b.mp3 then gives -1 until unloadEffect(5) removes the first.
    switch (preloaded_.preload(soundId, path)) {
    case PreloadedEffects::PreloadResult::kLoaded:
        return kOrvoOk;
    case PreloadedEffects::PreloadResult::kAlreadyLoaded:
        ORVO_LOG_LINE(kSdkLogDebug) << "[invoke] preloadEffect already exists,id: " << soundId
                                    << " path:" << path;
        return kOrvoOk;
    case PreloadedEffects::PreloadResult::kOtherPath:
        ORVO_LOG_LINE(kSdkLogDebug) << "[invoke] preloadEffect not match,id: " << soundId
                                    << " path:" << path << ",exist" << preloaded_.pathOf(soundId);
        return kOrvoFailed;
    case PreloadedEffects::PreloadResult::kUnreadable:
        break;
    }
    // Only bytes read whole are ever handed to the media engine.
    ORVO_LOG_LINE(kSdkLogWarning) << "[invoke] preloadEffect read error,id: " << soundId
                                  << " path:" << path;
    return kOrvoFailed;
}

int ChannelEffects::unloadEffect(int soundId) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::unloadEffect soundId=" << soundId;
    if (!joined())
        return kOrvoErrNotJoined;
    // Read before the unload, which removes the entry the path comes from; the log line below
    // still needs it.
    const std::string path = preloaded_.pathOf(soundId);
    if (!preloaded_.unload(soundId)) {
        ORVO_LOG_LINE(kSdkLogDebug) << "[invoke] unloadEffect not found,id: " << soundId;
        return kOrvoFailed;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] unloadEffect,id: " << soundId << " path:" << path;
    return kOrvoOk;
}

// name serves the log line alone. With a media engine present, 0 says that the id is in the
// started table, not that the media engine changed anything: an effect that has already ended
// gives 0 too.
int ChannelEffects::pauseOrResume(int soundId, bool pause, const char* name) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::" << name << " soundId=" << soundId;
    return withStartedEffects([&](IMediaEngine& media) -> int {
        if (playingEffects_.count(soundId) == 0)
            return kNotStarted;
        media.pauseMediaFile(keyOf(soundId).c_str(), pause);
        return kOrvoOk;
    });
}

// The walk includes effects that ended or were stopped singly, since their entries remain.
int ChannelEffects::pauseOrResumeAll(bool pause, const char* name) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::" << name;
    return withStartedEffects([&](IMediaEngine& media) -> int {
        for (const auto& effect : playingEffects_)
            media.pauseMediaFile(keyOf(effect.first).c_str(), pause);
        return kOrvoOk;
    });
}

int ChannelEffects::pauseEffect(int soundId) {
    return pauseOrResume(soundId, true, "pauseEffect");
}

int ChannelEffects::resumeEffect(int soundId) {
    return pauseOrResume(soundId, false, "resumeEffect");
}

int ChannelEffects::pauseAllEffects() {
    return pauseOrResumeAll(true, "pauseAllEffects");
}

int ChannelEffects::resumeAllEffects() {
    return pauseOrResumeAll(false, "resumeAllEffects");
}

int ChannelEffects::getEffectsVolume() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::getEffectsVolume";
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return 0;
    CritScope lock(&playingEffectsLock_);
    if (playingEffects_.empty())
        return 0;
    // This 0 is the answer if the media engine fills in no volume.
    int volume = 0;
    media->getMediaFileVolume(keyOf(playingEffects_.begin()->first).c_str(), &volume);
    return volume;
}

// The volume is not remembered: an effect started later plays with the gain given to its own
// playEffect.
int ChannelEffects::setEffectsVolume(int volume) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setEffectsVolume volume" << volume;
    if (const MediaEngineHold::Use media = core_.useMediaEngine()) {
        CritScope lock(&playingEffectsLock_);
        for (const auto& effect : playingEffects_)
            media->setMediaFileVolume(keyOf(effect.first).c_str(), volume);
    }
    return kOrvoOk;
}

int ChannelEffects::setVolumeOfEffect(int soundId, int volume) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setVolumeOfEffect soundId="
                               << soundId << "volume" << volume;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return kOrvoOk;
    CritScope lock(&playingEffectsLock_);
    // An unknown id gives 0 here, where a pause of it gives -2.
    if (playingEffects_.count(soundId) == 0)
        return kOrvoOk;
    return media->setMediaFileVolume(keyOf(soundId).c_str(), volume);
}

void ChannelEffects::onAudioEffectFinish_i(int soundId) {
    assert(core_.onEngineThread());
    // A start of the same id may have come between the end and this event: its hold stays
    // while the media engine still plays the key. The look and the release are one step
    // under the started effects' lock, so a start on another thread comes wholly after them.
    {
        CritScope lock(&playingEffectsLock_);
        IMediaEngine* media = core_.mediaEngine();
        int volume = 0;
        // The volume query serves as a test of whether the key still plays; the volume itself is
        // not used. If the id was started again before this event, the query succeeds and the new
        // playback keeps its hold.
        if (!media || media->getMediaFileVolume(keyOf(soundId).c_str(), &volume) != 0)
            preloaded_.stoppedPlaying(soundId);
    }
    // The lock's block has ended, so this method does not hold it while the application is told
    // and perhaps starts the next effect.
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* handler) { handler->onAudioEffectFinish(soundId); },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onAudioEffectFinish(core_.notifier().channel(), soundId);
        });
}

// Has to run while core_ still gives a media engine, as it returns at once without one. Effects
// that play from their files are skipped because they read no preloaded memory. Entries stay in
// the table, so the loop never changes the map it walks.
void ChannelEffects::stopPreloadedPlayback_i() {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    CritScope lock(&playingEffectsLock_);
    for (const auto& effect : playingEffects_) {
        if (!preloaded_.isHeldByPlayback(effect.first))
            continue;
        media->stopPlayMediaFile(keyOf(effect.first).c_str());
        preloaded_.stoppedPlaying(effect.first);
    }
}

} // namespace orvo
