#pragma once

#include "include/OrvoRecords.h"
#include "include/OrvoStats.h"

namespace orvo {

// The engine's observer of media-engine events, registered with IMediaEngine::setObserver. The
// order of the operations is the media engine's contract: 40 callbacks, then the destructor.
// Unless noted, the first text is the id of the channel the event concerns.
// Thread: called on the media engine's threads, possibly several at once; texts and records
// are valid only during the call. Only onFirstRemoteVideoFrame, onPlayoutAudioFrame and the
// publish requests expect their work done before they return.
class IMediaEngineObserver {
public:
    virtual void onFirstLocalVideoFrame(int /*width*/, int /*height*/, const char* /*sourceId*/,
                                        bool /*flag*/) {}
    virtual void onFirstRemoteVideoFrame(const char* /*channelId*/, const char* /*uid*/,
                                         const char* /*text3*/, const char* /*mediaTypeName*/,
                                         const char* /*streamId*/, int /*width*/,
                                         int /*height*/) {}
    virtual void onLocalVideoStateChanged(int /*state*/, int /*error*/,
                                          const char* /*deviceId*/) {}
    virtual void onRemoteVideoStateChanged(const char* /*channelId*/, const char* /*text2*/,
                                           const char* /*text3*/, const char* /*text4*/,
                                           int /*state*/, int /*reason*/) {}
    virtual void onAudioDeviceVolumeChanged(int /*deviceType*/, int /*volume*/, bool /*muted*/) {}
    virtual void onLocalVideoSizeChange(const char* /*sourceId*/, int /*width*/, int /*height*/) {}
    virtual void onRemoteVideoSizeChange(const char* /*channelId*/, const char* /*text2*/,
                                         const char* /*text3*/, const char* /*text4*/,
                                         int /*width*/, int /*height*/) {}
    virtual void onLocalVideoStats(const char* /*channelId*/, const char* /*text2*/,
                                   const char* /*text3*/, const LocalVideoStats* /*stats*/,
                                   int /*value1*/, int /*value2*/, const char* /*text4*/) {}
    virtual void onRemoteVideoStats(const char* /*channelId*/, const char* /*text2*/,
                                    const char* /*text3*/, const char* /*text4*/,
                                    const RemoteVideoStats* /*stats*/, int /*value*/) {}
    virtual void onFirstLocalAudioFrame() {}
    virtual void onFirstRemoteAudioFrame(const char* /*channelId*/, const char* /*uid*/) {}
    virtual void onPlayoutAudioFrame(AudioFrame* /*frame*/) {}
    virtual void onStreamMessage(const char* /*channelId*/, const char* /*text2*/,
                                 const char* /*text3*/, int /*value*/, const char* /*data*/,
                                 int /*length*/) {}
    virtual void onLocalAudioStateChanged(int /*state*/, int /*error*/) {}
    virtual void onRemoteAudioStateChanged(const char* /*channelId*/, const char* /*text2*/,
                                           const char* /*uid*/, int /*state*/, int /*reason*/,
                                           int /*value*/) {}
    virtual void onLocalAudioStats(const char* /*channelId*/, const LocalAudioStats* /*stats*/,
                                   int /*value*/) {}
    virtual void onRemoteAudioStats(const char* /*channelId*/,
                                    const RemoteAudioStats* /*stats*/) {}
    virtual void onNetworkQuality(const char* /*channelId*/, const char* /*text2*/,
                                  const char* /*text3*/, int /*value1*/, int /*value2*/,
                                  int /*value3*/) {}
    virtual void onVideoDeviceStateChanged(const char* /*deviceId*/, int /*state*/) {}
    virtual void onAudioDeviceStateChanged(const char* /*deviceId*/, int /*deviceType*/,
                                           int /*state*/) {}
    virtual void onMovieStateChanged(const char* /*channelId*/, const char* /*text2*/,
                                     const char* /*text3*/, int /*state*/, int /*reason*/) {}
    virtual void onMoviePublish(const char* /*channelId*/, const char* /*text2*/,
                                const char* /*text3*/, bool /*publish*/, const char* /*text4*/) {}
    virtual void onMovieFinish(const char* /*channelId*/, const char* /*text2*/) {}
    virtual void onError(const char* /*channelId*/, int /*code*/, const char* /*message*/) {}
    virtual void onDefaultChannelError(int /*code*/, const char* /*message*/) {}
    virtual void observerReservedA() {}
    // direction 0: a publishing connection; otherwise a receiving one.
    virtual void onOfferGenerated(const char* /*channelId*/, const char* /*connectionId*/,
                                  int /*direction*/, const char* /*sdp*/) {}
    virtual void onIceCandidate(const char* /*channelId*/, const char* /*connectionId*/,
                                int /*direction*/, const char* /*candidate*/,
                                const char* /*sdpMid*/, int /*sdpMLineIndex*/) {}
    virtual void onIceStatusChanged(const char* channelId, const char* connectionId,
                                    int state) = 0;
    virtual void onConnectionStatusChanged(const char* /*channelId*/,
                                           const char* /*connectionId*/, int /*status*/) {}
    virtual void onMovieProgress(const char* /*channelId*/, const char* /*text2*/,
                                 int /*value1*/, int /*value2*/, int /*value3*/,
                                 int /*value4*/) {}
    virtual void observerReservedB(int /*value1*/, int /*value2*/, int /*value3*/,
                                   int /*value4*/, int /*value5*/) {}
    virtual void onAVFileFromLibraryStatus(const char* /*channelId*/, const char* /*text2*/,
                                           const char* /*text3*/, const char* /*text4*/,
                                           int /*status*/) {}
    virtual void onRtcStats(const char* /*channelId*/) {}
    virtual void onAudioEffectFinish(const char* /*channelId*/, int /*soundId*/) {}
    virtual void OnRenegotiationNeeded(const char* /*channelId*/,
                                       const char* /*connectionId*/) {}
    virtual void OnSharedWindowClosed(const char* /*channelId*/, WindowId /*windowId*/) {}
    virtual void onMicRecordingFile(const char* /*text1*/, const char* /*text2*/,
                                    int /*value1*/, int /*value2*/) {}
    // Called on the media thread; the result goes back to the media engine.
    virtual int onPublishRequest(const char* sourceId) = 0;
    virtual int onUnpublishRequest(const char* sourceId) = 0;
    virtual ~IMediaEngineObserver() = default;
};

} // namespace orvo
