/*
 * Checks the application's media calls and passes them on to the media engine. The operations
 * share one pattern: test initialisation, test the arguments where there is a rule for them, take
 * a Use of the media engine, and return its answer. The Use is a local that stays in scope until
 * the engine's call has returned. Pushed video takes a longer path, through keystone correction
 * and the frame observers, before the media engine may get it.
 */
#include "room/engine/ExternalSources.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/FrameObservers.h"
#include "room/engine/IEngineCore.h"

#include <string>

namespace orvo {

namespace {

// Rate and channel count must both fit: 44100 with 2 channels passes, 22050 with 1 fails on the
// rate, and 48000 with 6 fails on the channels.
bool validAudioFormat(int sampleRate, int channels) {
    const bool rate = sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 ||
                      sampleRate == 44100 || sampleRate == 48000;
    return rate && (channels == 1 || channels == 2);
}

} // namespace

int ExternalSources::addExternalVideoSource(const char* sourceId) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    // A null id becomes an empty text, because neither a std::string nor the log stream may be
    // given a null pointer.
    const std::string source = sourceId ? sourceId : "";
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::addExternalVideoSource sourceID"
                               << source;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->addExternalVideoSource(source.c_str()) : kOrvoFailed;
}

int ExternalSources::deleteExternalVideoSource(const char* sourceId) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const std::string source = sourceId ? sourceId : "";
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::deleteExternalVideoSource sourceID"
                               << source;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->deleteExternalVideoSource(source.c_str()) : kOrvoFailed;
}

int ExternalSources::pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2) {
    if (!core_.checkInitialized())
        return kOrvoErrNotInitialized;
    // Tested after initialisation, so a null frame before initialize gives 7 and not 2.
    if (!frame)
        return kOrvoErrInvalidArgument;
    const char* source = sourceId ? sourceId : "";
    // Has to run before the observers and the media engine. Only the pixels carry over: changes to
    // the fields of the copy are dropped with it, and the caller's own planes hold the corrected
    // picture afterwards.
    if (IAntiKeystoningMgr* keystoning = core_.keystoningMgr()) {
        VideoFrame copy = *frame;  // shares the planes: the correction is what follows sees
        keystoning->processFrame(source, &copy);
    }
    observers_.deliverPushedFrame(source, frame);
    // The observers have had the frame by now, so an application can preview pushed video before
    // joining; the 0 here does not mean that the media engine took it.
    if (!core_.channels().defaultChannelJoined())
        return kOrvoOk;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->pushVideoFrame(source, frame, value1, value2, 1) : kOrvoFailed;
}

int ExternalSources::setExternalAudioSource(int sampleRate, int channels) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    // A bad format is only logged and answered with 2; onError is not called for it here.
    if (!validAudioFormat(sampleRate, channels)) {
        ORVO_LOG_LINE(kSdkLogError)
            << "[invoke] OrvoEngineImpl::setExternalAudioSource invalid arguments";
        return kOrvoErrInvalidArgument;
    }
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->setExternalAudioSource(sampleRate, channels) : kOrvoFailed;
}

int ExternalSources::setExternalAudioSink(int sampleRate, int channels) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    // Same format rule as for the source; a refused call does not reach the media engine, so it
    // changes nothing there.
    if (!validAudioFormat(sampleRate, channels)) {
        ORVO_LOG_LINE(kSdkLogError)
            << "[invoke] OrvoEngineImpl::setExternalAudioSink invalid arguments";
        return kOrvoErrInvalidArgument;
    }
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->setExternalAudioSink(sampleRate, channels) : kOrvoFailed;
}

int ExternalSources::pushAudioFrame(void* samples, void* format, int value) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    // Both addresses are required; a missing one gets the same -1 as a missing media engine, so
    // the caller cannot tell the two apart.
    if (!samples || !format || !media)
        return kOrvoFailed;
    return media->pushAudioFrame(samples, format, value);
}

int ExternalSources::pullAudioFrame(void* samples, void* format) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    // Same tests as in pushAudioFrame, made before the media engine sees either address.
    if (!samples || !format || !media)
        return kOrvoFailed;
    return media->pullAudioFrame(samples, format);
}

int ExternalSources::setRecordingAudioFrameParameters(int sampleRate, int channels,
                                                      int samplesPerCall) {
    // Logged before the initialisation test, so refused calls leave a line too. The three numbers
    // go to the media engine unchecked, unlike the formats of the external source and sink.
    ORVO_LOG(kLogDebug, "ar: %d, ac: %d, samples: %d", sampleRate, channels, samplesPerCall);
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->setRecordingAudioFrameParameters(sampleRate, channels, samplesPerCall)
                 : kOrvoFailed;
}

int ExternalSources::setPlaybackAudioFrameParameters(int sampleRate, int channels,
                                                     int samplesPerCall) {
    ORVO_LOG(kLogDebug, "ar: %d, ac: %d, samples: %d", sampleRate, channels, samplesPerCall);
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->setPlaybackAudioFrameParameters(sampleRate, channels, samplesPerCall)
                 : kOrvoFailed;
}

} // namespace orvo
