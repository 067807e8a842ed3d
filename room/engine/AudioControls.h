#pragma once

#include "include/OrvoRecords.h"
#include "room/engine/GainStage.h"

#include <cstdint>

namespace orvo {

class IEngineCore;

// The engine's audio controls: the audio module, the local microphone stream, remote muting
// through the default channel, and the signal volumes of the recording and playback gain
// stages (which the frame callbacks apply).
// Thread: public methods on the calling thread; enableAudio and disableAudio wait for the
// engine thread, the microphone bodies are posted to it.
class AudioControls {
public:
    explicit AudioControls(IEngineCore& core) : core_(core) {}

    // 0, or -1 when the media engine refused (the channels' remote audio stays as it was).
    int enableAudio();
    int disableAudio();
    // 0 once posted; the body unmutes (mutes) the stream when the media engine agreed.
    int enableLocalAudio(bool enabled);
    int muteLocalAudioStream(bool mute);
    // True before initialize and without a media engine.
    bool isLocalAudioMuted();
    // The default channel's answers; -1 without one.
    int muteAllRemoteAudioStreams(bool mute);
    int muteRemoteAudioStream(const char* uid, bool mute);
    int muteAllRemoteVideoStreams(bool mute);
    int muteRemoteVideoStream(const char* uid, bool mute);
    int muteRemoteVideoByStream(const char* streamId, bool mute);
    void enablePPAPI(bool enabled);
    // The volume is clamped into 0 to 400 and set as gain volume / 100; 0, or -1 when the
    // media engine made no fader.
    int adjustRecordingSignalVolume(int volume);
    int adjustPlaybackSignalVolume(int volume);
    // The default channel's answer (it clamps into 0 to 100); -1 without one.
    int adjustUserPlaybackSignalVolume(const char* uid, int volume);
    // 0, or -1 when the media engine made no fader or once release was called; works
    // before initialize too.
    int setPlaybackFaderGain(float gain);

    GainStage& recordingStage() { return recording_; }
    GainStage& playbackStage() { return playback_; }
    // The release deletes both gain stages.
    void deleteFaders();

private:
    void enableLocalAudio_i(bool enabled);
    void muteLocalAudioStream_i(bool mute);
    // Every channel's remote audio, under the channel map's lock.
    void muteRemoteAudioInAllChannels(bool mute);

    IEngineCore& core_;
    GainStage playback_{"playout unmatching frame size..."};
    GainStage recording_{"recording unmatching frame size..."};
};

} // namespace orvo
