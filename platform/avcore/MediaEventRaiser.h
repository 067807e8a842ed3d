#pragma once

#include "include/OrvoExport.h"

#include "include/OrvoBase.h"

#include <string>

namespace orvo {

class MediaEngineScript;

// The device, stream-state and first-frame events a test raises through the stand-in media
// engine. Each queues the observer call on the media thread with copies of its texts, in the
// argument shape of its observer slot; the device ones first make the device the current one
// that the device managers answer, as a real engine has switched before it reports.
// Thread: any; never blocks on the media thread.
class ORVO_API MediaEventRaiser {
public:
    // The audio device types of the stand-in's device events (video devices report none).
    static constexpr int kPlayoutDevice = 0;
    static constexpr int kRecordingDevice = 1;

    explicit MediaEventRaiser(MediaEngineScript& script) : script_(script) {}

    // onLocalVideoStateChanged(state, error, key); the camera becomes current.
    void cameraStateChanged(int state, int error, const std::string& key,
                            const std::string& name);
    // onLocalAudioStateChanged(state, error); the microphone becomes current.
    void microphoneStateChanged(int state, int error, const std::string& key,
                                const std::string& name);
    // onAudioDeviceStateChanged(key, kPlayoutDevice, state); the speaker becomes current.
    void speakerStateChanged(int state, const std::string& key, const std::string& name);
    void videoDeviceStateChanged(const std::string& key, int state);
    void audioDeviceStateChanged(const std::string& key, int deviceType, int state);
    void audioDeviceVolumeChanged(int deviceType, int volume, bool muted);

    void firstLocalVideoFrame(int width, int height, const std::string& sourceId,
                              bool secondPath);
    void firstLocalAudioFrame();
    void firstRemoteVideoFrame(const std::string& channelId, const std::string& uid,
                               const std::string& text3, const std::string& mediaTypeName,
                               const std::string& streamId, int width, int height);
    void firstRemoteAudioFrame(const std::string& channelId, const std::string& uid);

    void localVideoSizeChanged(const std::string& sourceId, int width, int height);
    void remoteVideoStateChanged(const std::string& channelId, const std::string& uid,
                                 const std::string& kind, const std::string& connectionId,
                                 int state, int reason);
    void remoteVideoSizeChanged(const std::string& channelId, const std::string& uid,
                                const std::string& kind, const std::string& connectionId,
                                int width, int height);
    void remoteAudioStateChanged(const std::string& channelId, const std::string& connectionId,
                                 const std::string& uid, int state, int reason, int value);

    void renegotiationNeeded(const std::string& channelId, const std::string& connectionId);
    void sharedWindowClosed(const std::string& channelId, WindowId windowId);
    // onStreamMessage with the bytes of data and their length.
    void streamMessage(const std::string& channelId, const std::string& text2,
                       const std::string& text3, int value, const std::string& data);

private:
    MediaEngineScript& script_;
};

} // namespace orvo
