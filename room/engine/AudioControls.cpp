/*
 * Carries the application's audio calls to the media engine, the channels and two gain stages.
 * Switching the audio module runs its body through invokeWithMediaEngine and returns that body's
 * result, while the microphone calls are posted and return before their body has run. Remote
 * muting and per-user volume go to the channel that an ApplicationCallHold supplies. The recording
 * and playback volumes are turned into a gain and kept in this object's own stages until
 * deleteFaders.
 */
#include "room/engine/AudioControls.h"

#include "common/TextOrEmpty.h"
#include "include/IOrvoEngine.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/IEngineMediaChannel.h"
#include "room/OrvoChannelImpl.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"
#include "room/engine/LocalStreamRules.h"

#include <algorithm>
#include <cassert>

namespace orvo {

namespace {

constexpr int kMaxSignalVolume = 400;

float gainOf(int volume) {
    // 250 gives 2.5, -5 gives 0 and 900 is held at 4.0.
    return static_cast<float>(std::clamp(volume, 0, kMaxSignalVolume)) / 100.0f;
}

} // namespace

int AudioControls::enableAudio() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableAudio";
    return core_.invokeWithMediaEngine([this](IMediaEngine& media) {
        if (media.enableAudio() != 0)
            return static_cast<int>(kOrvoFailed);
        // Called inside the body because it asserts the engine thread, and only after the media
        // engine agreed, so a refusal leaves the remote audio untouched.
        muteRemoteAudioInAllChannels(false);
        return static_cast<int>(kOrvoOk);
    });
}

int AudioControls::disableAudio() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::disableAudio";
    return core_.invokeWithMediaEngine([this](IMediaEngine& media) {
        // The microphone is switched off before the module, and its result is not looked at. If
        // the module then refuses, this request still stands, while the remote audio is not muted.
        core_.publicEngine().enableLocalAudio(false);
        if (media.disableAudio() != 0)
            return static_cast<int>(kOrvoFailed);
        muteRemoteAudioInAllChannels(true);
        return static_cast<int>(kOrvoOk);
    });
}

void AudioControls::muteRemoteAudioInAllChannels(bool mute) {
    assert(core_.onEngineThread());
    // The callback returns nothing, so a channel that refuses neither stops the walk nor shows in
    // the result of enableAudio or disableAudio.
    core_.channels().forEachChannel(
        [mute](OrvoChannelImpl& channel) { channel.muteAllRemoteAudioStreams(mute); });
}

int AudioControls::enableLocalAudio(bool enabled) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableLocalAudio, enabled="
                               << (enabled ? 1 : 0);
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (!core_.mediaEngine())
        return kOrvoFailed;
    // The caller gets kOrvoOk before the body runs, so a later refusal by the media engine does
    // not reach it.
    core_.postToEngine([this, enabled] { enableLocalAudio_i(enabled); });
    return kOrvoOk;
}

void AudioControls::enableLocalAudio_i(bool enabled) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    // Asked again because the body runs later than the check in enableLocalAudio, and the media
    // engine may have gone in between.
    if (!media)
        return;
    // The stream's mute follows the switch inverted: enabling unmutes, disabling mutes. When the
    // media engine refuses, the mute stays as it was.
    if (media->enableLocalAudio(enabled) == 0)
        muteLocalAudioStream_i(!enabled);
}

int AudioControls::muteLocalAudioStream(bool mute) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (!core_.mediaEngine())
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteLocalAudioStream mute="
                               << (mute ? 1 : 0);
    core_.postToEngine([this, mute] { muteLocalAudioStream_i(mute); });
    return kOrvoOk;
}

void AudioControls::muteLocalAudioStream_i(bool mute) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    const std::string streamId = textOrEmpty(media->getLocalAudioStreamId());
    // The channel is told first, then the media engine; the engine is muted below whether or not a
    // channel was found for the stream.
    LocalStreamRules(core_).tellChannelOfStream(
        streamId, [mute](IEngineMediaChannel& channel) { channel.muteLocalAudioStream(mute); });
    media->muteLocalAudioStream(mute);
}

bool AudioControls::isLocalAudioMuted() {
    // Held in a local so that the use of the media engine lasts until isLocalAudioMuted has
    // answered.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!core_.isInitialized() || !media)
        return true;
    return media->isLocalAudioMuted();
}

int AudioControls::muteAllRemoteAudioStreams(bool mute) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    // The hold must stay a named local: the channel pointer comes from it and is used up to the
    // end of the return statement.
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->muteAllRemoteAudioStreams(mute) : kOrvoFailed;
}

int AudioControls::muteRemoteAudioStream(const char* uid, bool mute) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->muteRemoteAudioStream(uid, mute) : kOrvoFailed;
}

int AudioControls::muteAllRemoteVideoStreams(bool mute) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (!core_.mediaEngine())
        return kOrvoFailed;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->muteAllRemoteVideoStreams(mute) : kOrvoFailed;
}

int AudioControls::muteRemoteVideoStream(const char* uid, bool mute) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->muteRemoteVideoStream(uid, mute) : kOrvoFailed;
}

int AudioControls::muteRemoteVideoByStream(const char* streamId, bool mute) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->muteRemoteVideoByStream(streamId, mute) : kOrvoFailed;
}

void AudioControls::enablePPAPI(bool enabled) {
    if (!core_.checkInitialized())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enablePPAPI bEnable= "
                               << (enabled ? 1 : 0);
    // Declared in the condition, so the use spans the call and ends with the if; without a media
    // engine the request is dropped.
    if (const MediaEngineHold::Use media = core_.useMediaEngine())
        media->enablePPAPI(enabled);
}

int AudioControls::adjustRecordingSignalVolume(int volume) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::adjustRecordingSignalVolume volume= "
                               << volume;
    // Goes straight to the recording stage, whereas the playback volume passes through the public
    // engine's setPlaybackFaderGain.
    return recording_.setGain(gainOf(volume));
}

int AudioControls::adjustPlaybackSignalVolume(int volume) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::adjustPlaybackSignalVolume volume= "
                               << volume;
    // Any result other than 0 is turned into kOrvoFailed.
    return core_.publicEngine().setPlaybackFaderGain(gainOf(volume)) == 0 ? kOrvoOk : kOrvoFailed;
}

int AudioControls::adjustUserPlaybackSignalVolume(const char* uid, int volume) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    // The volume is passed on as given; gainOf and its limit of 400 do not apply to a single user.
    return channel ? channel->adjustUserPlaybackSignalVolume(uid, volume) : kOrvoFailed;
}

int AudioControls::setPlaybackFaderGain(float gain) {
    // Refused once the release has deleted the faders: the release would not see a new one.
    if (core_.releaseStarted())
        return kOrvoFailed;
    return playback_.setGain(gain);
}

// releaseStarted must already be true when this runs, or a playback gain set afterwards could make
// a new fader that nothing deletes.
void AudioControls::deleteFaders() {
    playback_.deleteFader();
    recording_.deleteFader();
}

} // namespace orvo
