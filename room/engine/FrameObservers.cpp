/*
 * Delivers audio and video frames to the registered observers and keeps their three lists. A
 * callback first lets the gain stage, the channel or the keystone correction work on the frame
 * where that applies, then opens a Walk and calls the observers on the calling thread with lock_
 * held. Changes to the lists go through changeLists, which applies them at once or, during a walk,
 * leaves them for the end of the outermost one. Video walks share one LazyRgb, so a frame is
 * converted only if an entry wants RGB.
 */
#include "room/engine/FrameObservers.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "room/IEngineMediaChannel.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/GainStage.h"
#include "room/engine/IEngineCore.h"
#include "room/engine/PostToChannel.h"
#include "room/engine/RgbFrame.h"
#include "room/engine/StreamTypeName.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace orvo {

// One walk of the lists: holds the lock, and at the end of the outermost walk applies the
// changes observers asked for meanwhile.
class FrameObservers::Walk {
public:
    // Observers may register, unregister or push a frame from inside a callback, which takes lock_
    // again on the same thread, so the lock has to be re-enterable. The depth is counted only once
    // the lock is held.
    explicit Walk(FrameObservers& owner) : owner_(owner), lock_(&owner.lock_) {
        ++owner_.walkDepth_;
    }
    // The body runs before lock_ is destroyed, so the held changes are still applied under the
    // lock. If an observer pushes a frame from its callback, the depth goes from 1 to 2 and back
    // to 1, and the inner walk leaves the changes to the outer one, whose loop is still using the
    // lists.
    ~Walk() {
        if (--owner_.walkDepth_ > 0)
            return;
        // A held change may itself be made from an observer of a nested walk; each runs once.
        std::vector<std::function<void()>> changes;
        // Swapping empties the member, so the next walk does not repeat these changes. They run in
        // the order they were asked for: an unregister followed by a register leaves the observer
        // registered.
        changes.swap(owner_.heldChanges_);
        for (std::function<void()>& change : changes)
            change();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    FrameObservers& owner_;
    CritScope lock_;
};

// The RGB form of one frame, made on first need and shared by every later entry of the walk;
// a failed conversion is logged and tried again at the next entry that needs it.
class FrameObservers::LazyRgb {
public:
    // Borrows the frame and the texts without copying them, so they must outlive the walk.
    LazyRgb(const VideoFrame* frame, const char* function, const char* failureText, int level)
        : frame_(frame), function_(function), failureText_(failureText), level_(level) {}

    // Null when the conversion failed.
    const VideoFrame* get() {
        // With three RGB entries a good conversion runs once, at the first of them. The result is
        // freed with this object when the callback function ends.
        if (!rgb_)
            rgb_ = RgbFrame::convert2rgb(frame_);
        if (!rgb_) {
            sdkLog(level_, function_, __FILE__, __LINE__, "%s", failureText_);
            return nullptr;
        }
        return rgb_->frame();
    }
    // The frame as it came, or its RGB form.
    const VideoFrame* choose(bool wantRgb) { return wantRgb ? get() : frame_; }

private:
    const VideoFrame* frame_;
    const char* function_;
    const char* failureText_;
    int level_;
    std::unique_ptr<RgbFrame> rgb_;
};

namespace {

constexpr char kCallbackConversionFailed[] = "[invoke]convert2rgb failed.";
constexpr char kPushConversionFailed[] = "[invoke] OrvoEngineImpl::pushFrame convert2rgb failed";

} // namespace

// Direct changes during a walk would invalidate the iterators of its loop. Another thread waits at
// the lock until the walk is over, so it finds depth 0 and changes the lists at once. A caller
// inside a callback returns before its change is made: an observer removed there can still be
// called for the current frame and must stay alive until the outermost walk ends.
void FrameObservers::changeLists(std::function<void()> change) {
    CritScope lock(&lock_);
    if (walkDepth_ > 0)
        heldChanges_.push_back(std::move(change));
    else
        change();
}

int FrameObservers::registerAudioFrameObserver(IAudioFrameObserver* observer) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::registerAudioFrameObserver";
    // Duplicates are not filtered: an observer registered twice is called twice for each frame and
    // needs two unregister calls. A null observer is stored too, but the walks skip it.
    changeLists([this, observer] { audioObservers_.push_back(observer); });
    return kOrvoOk;
}

int FrameObservers::unRegisterAudioFrameObserver(IAudioFrameObserver* observer) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unRegisterAudioFrameObserver";
    changeLists([this, observer] {
        // Looked up when the change runs, not when it is asked for, so earlier held changes are
        // taken into account. An unknown observer changes nothing, and the answer is still 0.
        auto found = std::find(audioObservers_.begin(), audioObservers_.end(), observer);
        if (found != audioObservers_.end())
            audioObservers_.erase(found);
    });
    return kOrvoOk;
}

int FrameObservers::unRegisterAllAudioFrameObservers() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unRegisterAllAudioFrameObservers";
    changeLists([this] { audioObservers_.clear(); });
    return kOrvoOk;
}

int FrameObservers::registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::registerVideoFrameObserver";
    changeLists([this, observer, wantRgb] {
        videoObservers_.push_back(VideoObserverEntry{observer, wantRgb});
    });
    return kOrvoOk;
}

int FrameObservers::unRegisterVideoFrameObserver(IVideoFrameObserver* observer) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unRegisterVideoFrameObserver";
    changeLists([this, observer] {
        // Matches on the observer alone: if it was registered both with and without RGB, the entry
        // registered first goes.
        auto found = std::find_if(videoObservers_.begin(), videoObservers_.end(),
                                  [&](const VideoObserverEntry& e) { return e.observer == observer; });
        if (found != videoObservers_.end())
            videoObservers_.erase(found);
    });
    return kOrvoOk;
}

int FrameObservers::unRegisterAllVideoFrameObservers() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unRegisterAllVideoFrameObservers";
    changeLists([this] { videoObservers_.clear(); });
    return kOrvoOk;
}

int FrameObservers::registerPacketObserver(IPacketObserver* observer, bool wantRgb) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::registerPacketObserver";
    changeLists([this, observer, wantRgb] {
        packetObservers_.push_back(PacketObserverEntry{observer, wantRgb});
    });
    return kOrvoOk;
}

int FrameObservers::unRegisterPacketObserver(IPacketObserver* observer) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unRegisterPacketObserver";
    changeLists([this, observer] {
        auto found = std::find_if(packetObservers_.begin(), packetObservers_.end(),
                                  [&](const PacketObserverEntry& e) { return e.observer == observer; });
        if (found != packetObservers_.end())
            packetObservers_.erase(found);
    });
    return kOrvoOk;
}

int FrameObservers::unRegisterAllPacketObservers() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unRegisterAllPacketObservers";
    clearPacketObservers();
    return kOrvoOk;
}

void FrameObservers::clearPacketObservers() {
    changeLists([this] { packetObservers_.clear(); });
}

void FrameObservers::clearAllObservers() {
    // One change for all three lists, so no walk can run with only some of them emptied.
    changeLists([this] {
        audioObservers_.clear();
        videoObservers_.clear();
        packetObservers_.clear();
    });
}

void FrameObservers::onLocalAudioFrame(AudioFrame* frame) {
    if (!frame)
        return;
    // Runs before the walk, so both kinds of observer get the frame as the recording stage leaves
    // it, and the stage works without the observers' lock.
    recording_.process(frame, "onLocalAudioFrame");
    Walk walk(*this);
    for (IAudioFrameObserver* observer : audioObservers_)
        if (observer)
            observer->onLocalAudioFrame(frame);
    for (const PacketObserverEntry& entry : packetObservers_)
        if (entry.observer)
            entry.observer->onLocalAudioFrame(frame);
}

void FrameObservers::onPlayoutAudioFrame(AudioFrame* frame) {
    if (!frame)
        return;
    // Uses the playback stage, separate from the recording one. Only the audio observers are
    // called here; packet observers get no playout frames.
    playback_.process(frame, "onPlayoutAudioFrame");
    Walk walk(*this);
    for (IAudioFrameObserver* observer : audioObservers_)
        if (observer)
            observer->onPlayoutAudioFrame(frame);
}

void FrameObservers::onProcessAudioFrame(const char* channelId, const char* uid, int value,
                                         AudioFrame* frame) {
    if (!frame)
        return;
    const char* channelText = channelId ? channelId : "";
    const char* uidText = uid ? uid : "";
    // The channel handles the frame before the packet observers see it, and outside their lock. An
    // unknown channel id only skips this step; the observers are still called.
    if (RefPtr<OrvoChannelImpl> channel = core_.channels().channelById(channelText)) {
        if (IEngineMediaChannel* entries = ChannelMap::mediaEntries(channel.get()))
            entries->processAudioFrame(uidText, frame);
        // Moves the reference on, so it is not dropped on this thread at the end of the block;
        // channel must not be used after this.
        releaseOnEngineThread(core_, std::move(channel));
    }
    Walk walk(*this);
    for (const PacketObserverEntry& entry : packetObservers_)
        if (entry.observer)
            entry.observer->onProcessAudioFrame(channelText, uidText, value, frame);
}

void FrameObservers::onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) {
    if (!frame)
        return;
    const char* source = sourceId ? sourceId : "";
    // Done before the walk, so an RGB form is made from the corrected picture. A set flag skips
    // the correction.
    if (IAntiKeystoningMgr* keystoning = core_.keystoningMgr(); keystoning && !flag) {
        VideoFrame copy = *frame;  // shares the planes: the correction is what observers see
        keystoning->processFrame(source, &copy);
    }
    Walk walk(*this);
    LazyRgb rgb(frame, "onLocalVideoFrame", kCallbackConversionFailed, kLogError);
    for (const VideoObserverEntry& entry : videoObservers_) {
        if (!entry.observer)
            continue;
        // A failed conversion costs only the entries that want RGB; the others still get the
        // original frame.
        if (const VideoFrame* delivered = rgb.choose(entry.wantRgb))
            entry.observer->onFrame(delivered, source);
    }
    for (const PacketObserverEntry& entry : packetObservers_) {
        if (!entry.observer)
            continue;
        const VideoFrame* delivered = rgb.choose(entry.wantRgb);
        if (!delivered)
            continue;
        // The flag picks the callback for packet observers only; video observers get onFrame in
        // both cases.
        if (flag)
            entry.observer->onLocalVideoFrameAlt(delivered, source);
        else
            entry.observer->onLocalVideoFrame(delivered, source);
    }
}

void FrameObservers::onRemoteVideoFrame(const char* channelId, const char* uid,
                                        const char* /*extra*/, const char* streamTypeName,
                                        int value, VideoFrame* frame) {
    if (!frame)
        return;
    const char* channelText = channelId ? channelId : "";
    const char* uidText = uid ? uid : "";
    // Remote frames get no keystone correction. The walk serves video observers first, then packet
    // observers, and both loops draw on the same RGB form.
    Walk walk(*this);
    LazyRgb rgb(frame, "onRemoteVideoFrame", kCallbackConversionFailed, kLogError);
    for (const VideoObserverEntry& entry : videoObservers_) {
        if (!entry.observer)
            continue;
        if (const VideoFrame* delivered = rgb.choose(entry.wantRgb))
            entry.observer->onRemoteFrame(channelText, uidText,
                                          streamTypeFromName(streamTypeName), value, delivered);
    }
    for (const PacketObserverEntry& entry : packetObservers_) {
        if (!entry.observer)
            continue;
        if (const VideoFrame* delivered = rgb.choose(entry.wantRgb))
            entry.observer->onRemoteVideoFrame(channelText, uidText,
                                               streamTypeFromName(streamTypeName), value,
                                               delivered);
    }
}

// Called by pushFrame before the media engine gets the same frame. Only video observers are
// served; packet observers are not told of pushed frames.
void FrameObservers::deliverPushedFrame(const char* sourceId, const VideoFrame* frame) {
    if (!frame)
        return;
    const char* source = sourceId ? sourceId : "";
    Walk walk(*this);
    LazyRgb rgb(frame, "pushFrame", kPushConversionFailed, kLogError);
    for (const VideoObserverEntry& entry : videoObservers_) {
        if (!entry.observer)
            continue;
        if (entry.wantRgb) {
            if (const VideoFrame* delivered = rgb.get())
                entry.observer->onFrame(delivered, source);
        } else {
            // A fresh copy of the record for each entry, so a change an observer makes to its
            // fields reaches neither the next observer nor the frame that pushFrame hands on. The
            // picture data is still shared.
            const VideoFrame copy = *frame;
            entry.observer->onFrame(&copy, source);
        }
    }
}

} // namespace orvo
