#include "room/engine/FrameObservers.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int FrameObservers::registerAudioFrameObserver(IAudioFrameObserver* /*observer*/) {
    return kNotYetBuilt;
}
int FrameObservers::unRegisterAudioFrameObserver(IAudioFrameObserver* /*observer*/) {
    return kNotYetBuilt;
}
int FrameObservers::unRegisterAllAudioFrameObservers() { return kNotYetBuilt; }
int FrameObservers::registerVideoFrameObserver(IVideoFrameObserver* /*observer*/, bool /*wantRgb*/) {
    return kNotYetBuilt;
}
int FrameObservers::unRegisterVideoFrameObserver(IVideoFrameObserver* /*observer*/) {
    return kNotYetBuilt;
}
int FrameObservers::unRegisterAllVideoFrameObservers() { return kNotYetBuilt; }
int FrameObservers::registerPacketObserver(IPacketObserver* /*observer*/, bool /*wantRgb*/) {
    return kNotYetBuilt;
}
int FrameObservers::unRegisterPacketObserver(IPacketObserver* /*observer*/) { return kNotYetBuilt; }
int FrameObservers::unRegisterAllPacketObservers() { return kNotYetBuilt; }
void FrameObservers::onLocalAudioFrame(AudioFrame* /*frame*/) {}
void FrameObservers::onProcessAudioFrame(const char* /*channelId*/, const char* /*uid*/,
                                         int /*value*/, AudioFrame* /*frame*/) {}
void FrameObservers::onLocalVideoFrame(VideoFrame* /*frame*/, const char* /*sourceId*/,
                                       bool /*flag*/) {}
void FrameObservers::onRemoteVideoFrame(const char* /*channelId*/, const char* /*uid*/,
                                        const char* /*extra*/, const char* /*streamTypeName*/,
                                        int /*value*/, VideoFrame* /*frame*/) {}

void FrameObservers::clearPacketObservers() {
    CritScope lock(&lock_);
    packetObservers_.clear();
}

} // namespace orvo
