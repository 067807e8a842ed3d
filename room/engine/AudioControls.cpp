#include "room/engine/AudioControls.h"

#include "platform/avcore/MediaEngineExports.h"
#include "room/engine/NotYetBuilt.h"

namespace orvo {

int AudioControls::enableAudio() { return kNotYetBuilt; }
int AudioControls::disableAudio() { return kNotYetBuilt; }
int AudioControls::enableLocalAudio(bool /*enabled*/) { return kNotYetBuilt; }
int AudioControls::muteLocalAudioStream(bool /*mute*/) { return kNotYetBuilt; }
bool AudioControls::isLocalAudioMuted() { return false; }
int AudioControls::muteAllRemoteAudioStreams(bool /*mute*/) { return kNotYetBuilt; }
int AudioControls::muteRemoteAudioStream(const char* /*uid*/, bool /*mute*/) {
    return kNotYetBuilt;
}
int AudioControls::muteAllRemoteVideoStreams(bool /*mute*/) { return kNotYetBuilt; }
int AudioControls::muteRemoteVideoStream(const char* /*uid*/, bool /*mute*/) {
    return kNotYetBuilt;
}
int AudioControls::muteRemoteVideoByStream(const char* /*streamId*/, bool /*mute*/) {
    return kNotYetBuilt;
}
void AudioControls::enablePPAPI(bool /*enabled*/) {}
int AudioControls::adjustRecordingSignalVolume(int /*volume*/) { return kNotYetBuilt; }
int AudioControls::adjustPlaybackSignalVolume(int /*volume*/) { return kNotYetBuilt; }
int AudioControls::adjustUserPlaybackSignalVolume(const char* /*uid*/, int /*volume*/) {
    return kNotYetBuilt;
}
int AudioControls::setPlaybackFaderGain(float /*gain*/) { return kNotYetBuilt; }

void AudioControls::deleteFaders() {
    {
        CritScope lock(&playbackFaderLock_);
        delete_audio_fader(playbackFader_);
        playbackFader_ = nullptr;
    }
    CritScope lock(&recordingFaderLock_);
    delete_audio_fader(recordingFader_);
    recordingFader_ = nullptr;
}

} // namespace orvo
