/*
 * Checks the application's calls on local video and passes them to the media engine, the
 * keystoning manager or the channel that publishes the source. The mute, enable and encoder calls
 * check on the calling thread, copy their arguments and post a body to the engine thread, so their
 * 0 does not mean the work is done. The flip, keystone, beauty and effect calls go straight to the
 * keystoning manager and return its answer. The posted bodies read the media engine again, since
 * the release may have taken it in the meantime.
 */
#include "room/engine/LocalVideoControls.h"

#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "room/IEngineMediaChannel.h"
#include "room/engine/IEngineCore.h"

#include <cassert>

namespace orvo {

namespace {

// The mute and the encoder body both give this type to getLocalStreamId, so they ask for the same
// stream of a source.
constexpr int kLocalVideoStreamType = 3;

} // namespace

int LocalVideoControls::getDeviceManager(int type, void** manager) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (!manager || (type != kDeviceManagerAudio && type != kDeviceManagerVideo))
        return kOrvoFailed;
    // The Use keeps the media engine from destruction while it is asked. *manager is written after
    // this point, so an engine without the devices leaves null in it, while the refusals up to
    // here leave it untouched.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return kOrvoFailed;
    *manager = type == kDeviceManagerAudio ? static_cast<void*>(media->getAudioDeviceManager())
                                           : static_cast<void*>(media->getVideoDeviceManager());
    // A media engine without such devices has no manager to hand out.
    return *manager ? kOrvoOk : kOrvoFailed;
}

int LocalVideoControls::enableVideo() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableVideo";
    return core_.invokeWithMediaEngine([](IMediaEngine& media) { return media.enableVideo(); });
}

int LocalVideoControls::disableVideo() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::disableVideo";
    // The body answers 0 without looking at a result of disableVideo; -1 can still come from
    // invokeWithMediaEngine, before initialize or without a media engine.
    return core_.invokeWithMediaEngine([](IMediaEngine& media) {
        media.disableVideo();
        return static_cast<int>(kOrvoOk);
    });
}

int LocalVideoControls::enableLocalVideo(bool enabled, const char* sourceId) {
    const std::string source = textOrEmpty(sourceId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableLocalVideo enabled="
                               << (enabled ? 1 : 0) << " sourceID=" << source;
    if (!core_.checkInitialized())
        return kOrvoFailed;
    // With refusedAsEmpty and not resolve, an empty id outside multi-stream is accepted and stays
    // empty: the keystoning update puts in the default source for itself, and the posted body
    // hands the empty id to the media engine.
    if (!core_.mediaEngine() || sources_.refusedAsEmpty(source))
        return kOrvoFailed;
    sources_.updateKeystoningSource(enabled, source);
    // Posted after the keystoning update, so the manager is told of the source before the media
    // engine starts it, and told of its end before the engine stops it.
    core_.postToEngine([this, enabled, source] { enableLocalVideo_i(enabled, source); });
    return kOrvoOk;
}

void LocalVideoControls::enableLocalVideo_i(bool enabled, const std::string& sourceId) {
    assert(core_.onEngineThread());
    // enabled=true gives mute=false and enabled=false gives mute=true, so a source that stops is
    // muted, in its channel too, before the media engine turns it off.
    muteLocalVideoStream_i(!enabled, sourceId);
    if (IMediaEngine* media = core_.mediaEngine())
        media->enableLocalVideo(enabled, sourceId.c_str(), 0);
}

int LocalVideoControls::muteLocalVideoStream(bool mute, const char* sourceId) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    std::string source = textOrEmpty(sourceId);
    if (!core_.mediaEngine() || !sources_.resolve(source))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::muteLocalVideoStream, source="
                               << source << ", mute=" << (mute ? 1 : 0);
    core_.postToEngine([this, mute, source] { muteLocalVideoStream_i(mute, source); });
    return kOrvoOk;
}

void LocalVideoControls::muteLocalVideoStream_i(bool mute, const std::string& sourceId) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    const std::string streamId =
        textOrEmpty(media->getLocalStreamId(kLocalVideoStreamType, sourceId.c_str()));
    // An empty stream id, or one for which no channel is found, skips this step; the media engine
    // is still told below.
    sources_.tellChannelOfStream(streamId, [&](IEngineMediaChannel& channel) {
        channel.muteLocalVideoStream(mute, sourceId.c_str());
    });
    media->muteLocalVideoStream(mute, streamId.c_str(), sourceId.c_str());
}

int LocalVideoControls::setCameraFlipMode(bool horizontalFlip, bool verticalFlip,
                                          const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    IAntiKeystoningMgr* keystoning = core_.keystoningMgr();
    // A named source resolves without a media engine, so for it the keystoning manager is enough;
    // an empty id needs the media engine to supply the default source.
    if (!sources_.resolve(source) || !keystoning)
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setCameraFlipMode horizontalFlip="
                               << (horizontalFlip ? 1 : 0) << " verticalFlip"
                               << (verticalFlip ? 1 : 0) << " sourceID=" << source;
    return keystoning->setFlipMode(source.c_str(), horizontalFlip, verticalFlip);
}

int LocalVideoControls::correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                                const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    IAntiKeystoningMgr* keystoning = core_.keystoningMgr();
    if (sources_.refusedAsEmpty(source) || !keystoning || !sources_.resolve(source))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::correctCameraKeystoning fromX="
                               << fromX << " fromY" << fromY << " toX" << toX << " toY" << toY
                               << " sourceID=" << source;
    const KeystonePoint from{fromX, fromY};
    const KeystonePoint to{toX, toY};
    return keystoning->correctKeystoning(source.c_str(), &from, &to);
}

int LocalVideoControls::resetCameraKeystoning(const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    IAntiKeystoningMgr* keystoning = core_.keystoningMgr();
    if (sources_.refusedAsEmpty(source) || !keystoning || !sources_.resolve(source))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::resetCameraKeystoning sourceID="
                               << source;
    return keystoning->resetKeystoning(source.c_str());
}

int LocalVideoControls::setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                                               const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setBeautyEffectOptions enabled="
                               << (enabled ? 1 : 0) << " sourceID" << source;
    IAntiKeystoningMgr* keystoning = core_.keystoningMgr();
    if (!keystoning || !sources_.resolve(source))
        return kOrvoFailed;
    // Tested after the source, so a null record together with a source that cannot be resolved
    // answers -1 and not 2. The log line shows the id as the caller gave it, before resolve could
    // replace it.
    if (!options)
        return kOrvoErrInvalidArgument;
    return keystoning->setBeautyEffectOptions(source.c_str(), enabled, options);
}

int LocalVideoControls::setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                                              const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    IAntiKeystoningMgr* keystoning = core_.keystoningMgr();
    if (!keystoning || !sources_.resolve(source))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setVideoEffectOptions enabled="
                               << (enabled ? 1 : 0) << " sourceID" << source;
    if (!options)
        return kOrvoErrInvalidArgument;
    return keystoning->setVideoEffectOptions(source.c_str(), enabled, options);
}

int LocalVideoControls::setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                                     const char* sourceId) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    std::string source = textOrEmpty(sourceId);
    if (!sources_.resolve(source))
        return kOrvoFailed;
    if (!config)
        return kOrvoErrInvalidArgument;
    // The posted body may run after this call has returned, so it carries its own record and not
    // the caller's pointer.
    const VideoEncoderConfiguration copy = *config;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setVideoEncoderConfiguration sourceID="
                               << source << "width =" << copy.width << " height=" << copy.height
                               << " fps=" << copy.fps;
    core_.postToEngine([this, copy, source] { setVideoEncoderConfiguration_i(copy, source); });
    return kOrvoOk;
}

void LocalVideoControls::setVideoEncoderConfiguration_i(const VideoEncoderConfiguration& config,
                                                        const std::string& sourceId) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    // One local record serves both calls below, so the channel receives it as the media engine
    // left it.
    VideoEncoderConfiguration settings = config;
    // Just -1 ends the body here; an answer of 0, or of 2, goes on to the channel.
    if (media->setVideoEncoderConfiguration(&settings, sourceId.c_str()) == kOrvoFailed)
        return;
    const std::string streamId =
        textOrEmpty(media->getLocalStreamId(kLocalVideoStreamType, sourceId.c_str()));
    sources_.tellChannelOfStream(streamId, [&](IEngineMediaChannel& channel) {
        channel.setVideoEncoderConfiguration(&settings, sourceId.c_str());
    });
}

} // namespace orvo
