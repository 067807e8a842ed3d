#pragma once

#include "include/OrvoRecords.h"
#include "platform/thread/CriticalSection.h"

#include <cstdint>

namespace orvo {

class IAudioFader;

// The engine's audio controls: the audio module, the local microphone stream, remote muting
// through the default channel, and the signal volumes and gain stages.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class AudioControls {
public:
    int enableAudio();
    int disableAudio();
    int enableLocalAudio(bool enabled);
    int muteLocalAudioStream(bool mute);
    bool isLocalAudioMuted();
    int muteAllRemoteAudioStreams(bool mute);
    int muteRemoteAudioStream(const char* uid, bool mute);
    int muteAllRemoteVideoStreams(bool mute);
    int muteRemoteVideoStream(const char* uid, bool mute);
    int muteRemoteVideoByStream(const char* streamId, bool mute);
    void enablePPAPI(bool enabled);
    int adjustRecordingSignalVolume(int volume);
    int adjustPlaybackSignalVolume(int volume);
    int adjustUserPlaybackSignalVolume(const char* uid, int volume);
    int setPlaybackFaderGain(float gain);

    // The release deletes both gain stages.
    void deleteFaders();

private:
    CriticalSection playbackFaderLock_;
    IAudioFader* playbackFader_ = nullptr;  // guarded by playbackFaderLock_
    CriticalSection recordingFaderLock_;
    IAudioFader* recordingFader_ = nullptr;  // guarded by recordingFaderLock_
};

} // namespace orvo
