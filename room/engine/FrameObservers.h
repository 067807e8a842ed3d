#pragma once

#include "include/IAudioFrameObserver.h"
#include "include/IPacketObserver.h"
#include "include/IVideoFrameObserver.h"
#include "include/OrvoRecords.h"
#include "platform/thread/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvo {

class GainStage;
class IEngineCore;

// The application's frame and packet observers and the raw frames that reach them: the media
// engine's local and remote video and audio, after the keystone correction and the gain
// stages, and the frames the application pushes itself.
// Thread: registration on the calling thread; the frame callbacks on the media engine's
// threads (pushed frames on the pushing thread). Every walk of a list holds lock_ (recursive)
// while it calls the observers, so calls are one at a time. An observer may register or
// unregister observers from inside its call: on the walking thread the change is kept until
// the outermost walk ends; another thread's change waits for the lock.
class FrameObservers {
public:
    FrameObservers(IEngineCore& core, GainStage& recording, GainStage& playback)
        : core_(core), recording_(recording), playback_(playback) {}

    // Registration: every operation answers 0. Duplicates and null observers are kept (a null
    // one is skipped by every walk); an unregistration removes the first entry of that observer.
    int registerAudioFrameObserver(IAudioFrameObserver* observer);
    int unRegisterAudioFrameObserver(IAudioFrameObserver* observer);
    int unRegisterAllAudioFrameObservers();
    int registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb);
    int unRegisterVideoFrameObserver(IVideoFrameObserver* observer);
    int unRegisterAllVideoFrameObservers();
    int registerPacketObserver(IPacketObserver* observer, bool wantRgb);
    int unRegisterPacketObserver(IPacketObserver* observer);
    int unRegisterAllPacketObservers();

    // The media engine's frames (its media threads): gain stage or keystone correction first,
    // then the observers. A null frame is dropped.
    void onLocalAudioFrame(AudioFrame* frame);
    void onPlayoutAudioFrame(AudioFrame* frame);
    void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                             AudioFrame* frame);
    void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag);
    void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                            const char* streamTypeName, int value, VideoFrame* frame);
    // A frame the application pushed, to the video observers (the pushing thread).
    void deliverPushedFrame(const char* sourceId, const VideoFrame* frame);

    // The packet observers go (unRegisterAllPacketObservers).
    void clearPacketObservers();
    // The release drops every observer: the application may free them once release has
    // returned, while the media engine still delivers frames until its leave's pause is over.
    void clearAllObservers();

private:
    struct VideoObserverEntry {
        IVideoFrameObserver* observer;
        bool wantRgb;
    };
    struct PacketObserverEntry {
        IPacketObserver* observer;
        bool wantRgb;
    };
    class Walk;
    class LazyRgb;

    // Applies change now, or at the end of the outermost walk when this thread is walking.
    void changeLists(std::function<void()> change);

    IEngineCore& core_;
    GainStage& recording_;
    GainStage& playback_;
    CriticalSection lock_;
    int walkDepth_ = 0;                                // guarded by lock_
    std::vector<std::function<void()>> heldChanges_;   // guarded by lock_
    std::vector<IAudioFrameObserver*> audioObservers_;  // guarded by lock_
    std::vector<VideoObserverEntry> videoObservers_;    // guarded by lock_
    std::vector<PacketObserverEntry> packetObservers_;  // guarded by lock_
};

} // namespace orvo
