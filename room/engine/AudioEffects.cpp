/*
 * Forwards audio effect calls to the default channel and voice effect calls to the media engine.
 * Two private helpers carry the shared steps: onDefaultChannel checks the initialised flag, holds
 * the default channel and runs a lambda on it, while onMediaEngine makes the same check, logs the
 * call and runs a lambda on the media engine. The public methods add little beyond the lambda they
 * pass, except setRemoteVoicePosition, which tests its uid first and looks up the default
 * channel's id. No state is kept here besides the reference to the engine core, which must outlive
 * this object.
 */
#include "room/engine/AudioEffects.h"

#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/OrvoChannelImpl.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

#include <sstream>

namespace orvo {

namespace {

// The stream's default format: doubles with up to six significant digits, bools as 1 or 0.
template <class... Parts>
std::string lineOf(const Parts&... parts) {
    // The fold streams the parts from left to right with nothing put between them, so spaces and
    // equals signs must be in the literals. The parts "pitch= " and 0.1234567 give "pitch=
    // 0.123457".
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

} // namespace

AudioEffects::AudioEffects(IEngineCore& core) : core_(core) {}

// An uninitialised engine is both reported through onError and returned as 7, whereas a missing
// default channel only gives -1 and reports nothing. The operation runs before this returns, so
// callers may capture their arguments by reference.
int AudioEffects::onDefaultChannel(const std::function<int(OrvoChannelImpl&)>& operation) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    // The channel pointer belongs to this hold, so the hold has to stay in scope until the
    // operation has returned.
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    return call.channel() ? operation(*call.channel()) : kOrvoFailed;
}

// The log text comes as a function so that it is built only once the initialised check has passed.
// Both functions run before this returns, which is why the callers' by-reference captures stay
// valid.
int AudioEffects::onMediaEngine(const std::function<std::string()>& line,
                                const std::function<int(IMediaEngine&)>& apply) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    // The line is written before the media engine is looked up, so a call that then returns 7 for
    // want of a media engine still appears in the log.
    const std::string text = line();
    ORVO_LOG_LINE(kSdkLogInfo) << text;
    // Kept in a local so that the use of the media engine lasts until apply has returned.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? apply(*media.get()) : kOrvoErrNotInitialized;
}

int AudioEffects::getEffectsVolume() {
    return onDefaultChannel([](OrvoChannelImpl& channel) { return channel.getEffectsVolume(); });
}

int AudioEffects::setEffectsVolume(int volume) {
    return onDefaultChannel(
        [volume](OrvoChannelImpl& channel) { return channel.setEffectsVolume(volume); });
}

int AudioEffects::setVolumeOfEffect(int soundId, int volume) {
    return onDefaultChannel([soundId, volume](OrvoChannelImpl& channel) {
        return channel.setVolumeOfEffect(soundId, volume);
    });
}

// The path is passed on as the caller's pointer, without a copy or a null check here; it must stay
// valid until the call returns.
int AudioEffects::playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                             double pan, int gain, bool publish, int value1, int value2,
                             int value3, int value4) {
    return onDefaultChannel([&](OrvoChannelImpl& channel) {
        return channel.playEffect(soundId, filePath, loopCount, pitch, pan, gain, publish, value1,
                                  value2, value3, value4);
    });
}

int AudioEffects::stopEffect(int soundId) {
    return onDefaultChannel(
        [soundId](OrvoChannelImpl& channel) { return channel.stopEffect(soundId); });
}

int AudioEffects::stopAllEffects() {
    return onDefaultChannel([](OrvoChannelImpl& channel) { return channel.stopAllEffects(); });
}

int AudioEffects::preloadEffect(int soundId, const char* filePath) {
    return onDefaultChannel([soundId, filePath](OrvoChannelImpl& channel) {
        return channel.preloadEffect(soundId, filePath);
    });
}

int AudioEffects::unloadEffect(int soundId) {
    return onDefaultChannel(
        [soundId](OrvoChannelImpl& channel) { return channel.unloadEffect(soundId); });
}

int AudioEffects::pauseEffect(int soundId) {
    return onDefaultChannel(
        [soundId](OrvoChannelImpl& channel) { return channel.pauseEffect(soundId); });
}

int AudioEffects::pauseAllEffects() {
    return onDefaultChannel([](OrvoChannelImpl& channel) { return channel.pauseAllEffects(); });
}

int AudioEffects::resumeEffect(int soundId) {
    return onDefaultChannel(
        [soundId](OrvoChannelImpl& channel) { return channel.resumeEffect(soundId); });
}

int AudioEffects::resumeAllEffects() {
    return onDefaultChannel([](OrvoChannelImpl& channel) { return channel.resumeAllEffects(); });
}

int AudioEffects::setAudioQuality(int quality) {
    return onMediaEngine(
        [&] { return lineOf("[invoke] OrvoEngineImpl::setAudioQuality quality= ", quality); },
        [&](IMediaEngine& media) { return media.setAudioQuality(quality); });
}

int AudioEffects::setLocalVoicePitch(double pitch) {
    return onMediaEngine(
        [&] { return lineOf("[invoke] OrvoEngineImpl::setLocalVoicePitch pitch= ", pitch); },
        [&](IMediaEngine& media) { return media.setLocalVoicePitch(pitch); });
}

int AudioEffects::setLocalVoiceEqualization(int bandFrequency, int gain) {
    return onMediaEngine(
        [&] {
            // A band frequency of 3 and a gain of 5 are logged as "bandFrequency= 3 gain5".
            return lineOf("[invoke] OrvoEngineImpl::setLocalVoiceEqualization bandFrequency= ",
                          bandFrequency, " gain", gain);
        },
        [&](IMediaEngine& media) { return media.setLocalVoiceEqualization(bandFrequency, gain); });
}

int AudioEffects::setLocalVoiceReverb(int reverbType, double value) {
    return onMediaEngine(
        [&] {
            // The double takes the stream's short form: type 2 with value 0.5 ends the line with
            // "reverbType= 2 value0.5".
            return lineOf("[invoke] OrvoEngineImpl::setLocalVoiceReverb reverbType= ", reverbType,
                          " value", value);
        },
        [&](IMediaEngine& media) { return media.setLocalVoiceReverb(reverbType, value); });
}

int AudioEffects::setAudioEffectPreset(int preset) {
    return onMediaEngine(
        [&] { return lineOf("[invoke] OrvoEngineImpl::setAudioEffectPreset preset= ", preset); },
        [&](IMediaEngine& media) { return media.setAudioEffectPreset(preset); });
}

int AudioEffects::enableDeepLearningDenoise(bool enabled) {
    return onMediaEngine(
        [&] {
            return lineOf("[invoke] OrvoEngineImpl::enableDeepLearningDenoise enabled= ",
                          enabled ? 1 : 0);
        },
        [&](IMediaEngine& media) { return media.enableDeepLearningDenoise(enabled); });
}

int AudioEffects::enableSoundPositionIndication(bool enabled) {
    return onMediaEngine(
        [&] {
            return lineOf("[invoke] OrvoEngineImpl::enableSoundPositionIndication enabled= ",
                          enabled ? 1 : 0);
        },
        [&](IMediaEngine& media) { return media.enableSoundPositionIndication(enabled); });
}

// The null test must come before onMediaEngine, because the log line streams uid and streaming a
// null character pointer is undefined. It also precedes the initialised check, so a null uid gives
// 2 without an onError report even on an uninitialised engine.
int AudioEffects::setRemoteVoicePosition(const char* uid, double pan, double gain) {
    if (!uid)
        return kOrvoErrInvalidArgument;
    return onMediaEngine(
        [&] {
            return lineOf("[invoke] OrvoEngineImpl::setRemoteVoicePosition uid= ", uid, " pan",
                          pan, " gain", gain);
        },
        [&](IMediaEngine& media) {
            // The id is a copy taken under the channel map's lock, and the local keeps the text
            // behind c_str() alive through the media engine's call.
            const std::string channelId = core_.channels().defaultChannelId();
            return media.setRemoteVoicePosition(channelId.c_str(), uid, pan, gain);
        });
}

} // namespace orvo
