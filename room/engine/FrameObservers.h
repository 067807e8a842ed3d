#pragma once

#include "include/IAudioFrameObserver.h"
#include "include/IPacketObserver.h"
#include "include/IVideoFrameObserver.h"
#include "include/OrvoRecords.h"
#include "platform/thread/CriticalSection.h"

#include <cstdint>
#include <vector>

namespace orvo {

// The application's frame and packet observers and the raw frames of the media engine that reach
// them.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: registration on the calling thread; the frame callbacks on the media engine's
// threads, under lock_ (the observers' lock).
class FrameObservers {
public:
    int registerAudioFrameObserver(IAudioFrameObserver* observer);
    int unRegisterAudioFrameObserver(IAudioFrameObserver* observer);
    int unRegisterAllAudioFrameObservers();
    int registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb);
    int unRegisterVideoFrameObserver(IVideoFrameObserver* observer);
    int unRegisterAllVideoFrameObservers();
    int registerPacketObserver(IPacketObserver* observer, bool wantRgb);
    int unRegisterPacketObserver(IPacketObserver* observer);
    int unRegisterAllPacketObservers();
    void onLocalAudioFrame(AudioFrame* frame);
    void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                             AudioFrame* frame);
    void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag);
    void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                            const char* streamTypeName, int value, VideoFrame* frame);

    // The release drops every packet observer.
    void clearPacketObservers();

private:
    struct PacketObserverEntry {
        IPacketObserver* observer;
        bool wantRgb;
    };

    CriticalSection lock_;
    std::vector<PacketObserverEntry> packetObservers_;  // guarded by lock_
};

} // namespace orvo
