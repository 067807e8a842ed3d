#pragma once

#include "include/OrvoRecords.h"

namespace orvo {

class IEngineCore;
class LocalVideoControls;

// The media engine's events on their way to the channel they concern or to the application.
// Each report copies its texts (a null text reads as empty) and bytes on the media thread and
// runs its body on the engine thread, in the order the media threads posted them: a channel
// event reaches the entry point of the channel the media engine named (dropped when no
// channel has that id), a local device event the default channel, an engine event the
// application's handler. Statistics and frames take their own roads (MediaStatistics,
// FrameObservers); errors and the publish requests stay with the engine.
// Thread: every report on the media engine's threads, or on the engine thread where it runs at
// once. Only onFirstRemoteVideoFrame does its work before it returns.
class MediaEngineEvents {
public:
    MediaEngineEvents(IEngineCore& core, LocalVideoControls& localVideo)
        : core_(core), localVideo_(localVideo) {}

    // ---- Engine events, raised on the application's engine handler.
    // flag true: onFirstLocalVideoFrameEx, else onFirstLocalVideoFrame.
    void onFirstLocalVideoFrame(int width, int height, const char* sourceId, bool flag);
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted);
    void onLocalVideoSizeChange(const char* sourceId, int width, int height);
    void onFirstLocalAudioFrame();
    // State 8 mutes and state 1 unmutes the device's local video stream before the
    // application hears of the state (as device type 3).
    void onVideoDeviceStateChanged(const char* deviceId, int state);
    void onAudioDeviceStateChanged(const char* deviceId, int deviceType, int state);
    void onMicRecordingFile(const char* text1, const char* text2, int value1, int value2);

    // ---- Local device states: the default channel, then (video only) the application.
    void onLocalVideoStateChanged(int state, int error, const char* deviceId);
    void onLocalAudioStateChanged(int state, int error);

    // ---- Channel events.
    // Runs on the calling media thread: the channel's entry point posts its own body.
    void onFirstRemoteVideoFrame(const char* channelId, const char* uid, const char* text3,
                                 const char* mediaTypeName, const char* streamId, int width,
                                 int height);
    void onRemoteVideoStateChanged(const char* channelId, const char* uid, const char* type,
                                   const char* connectionId, int state, int reason);
    void onRemoteVideoSizeChange(const char* channelId, const char* uid,
                                 const char* mediaTypeName, const char* connectionId, int width,
                                 int height);
    void onFirstRemoteAudioFrame(const char* channelId, const char* uid);
    // A negative length or null data is an empty message; it is still delivered.
    void onStreamMessage(const char* channelId, const char* text2, const char* text3, int value,
                         const char* data, int length);
    void onRemoteAudioStateChanged(const char* channelId, const char* connectionId,
                                   const char* uid, int state, int reason, int value);
    void onNetworkQuality(const char* channelId, const char* id, const char* connectionId,
                          int quality1, int quality2, int deliver);
    void onMovieStateChanged(const char* channelId, const char* movie, const char* text,
                             int state, int reason);
    void onMoviePublish(const char* channelId, const char* connectionId, const char* movieKey,
                        bool publish, const char* streamInfo);
    void onMovieFinish(const char* channelId, const char* movieKey);
    // The channel hears (sdp, connectionId, direction).
    void onOfferGenerated(const char* channelId, const char* connectionId, int direction,
                          const char* sdp);
    // The channel hears (candidate, sdpMid, sdpMLineIndex, connectionId, direction).
    void onIceCandidate(const char* channelId, const char* connectionId, int direction,
                        const char* candidate, const char* sdpMid, int sdpMLineIndex);
    void onIceStatusChanged(const char* channelId, const char* connectionId, int state);
    void onConnectionStatusChanged(const char* channelId, const char* connectionId, int status);
    void onMovieProgress(const char* channelId, const char* movie, int value1, int value2,
                         int value3, int value4);
    void onAVFileFromLibraryStatus(const char* channelId, const char* uid, const char* sourceId,
                                   const char* connectionId, int status);
    void onAudioEffectFinish(const char* channelId, int soundId);
    void onRenegotiationNeeded(const char* channelId, const char* connectionId);
    void onSharedWindowClosed(const char* channelId, WindowId windowId);

private:
    IEngineCore& core_;
    LocalVideoControls& localVideo_;
};

} // namespace orvo
