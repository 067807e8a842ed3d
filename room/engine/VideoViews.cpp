/*
 * Carries view, preview and stream-type requests to the media engine or the default channel. Some
 * operations copy their arguments and run a body on the engine thread, where the media engine is
 * fetched afresh; the others work on the calling thread under a hold on the media engine or
 * channel. The bodies ending in _i assert the engine thread, so they must be reached through
 * invokeOnEngine. Remote stream types are also stored in the channel map.
 */
#include "room/engine/VideoViews.h"

#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/OrvoChannelImpl.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

#include <cassert>

namespace orvo {

int VideoViews::setupLocalVideo(const VideoCanvas* canvas) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setupLocalVideo ";
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (!canvas)
        return kOrvoErrInvalidArgument;
    // The task may run after this method has returned, so it gets its own copy of the struct
    // instead of the caller's pointer.
    const VideoCanvas copy = *canvas;
    core_.postToEngine([this, copy] {
        assert(core_.onEngineThread());
        // The captured copy is const inside a lambda that is not mutable; view is a modifiable
        // object whose address can be passed. If the media engine is gone by now the canvas is
        // dropped, though the caller was already told kOrvoOk.
        VideoCanvas view = copy;
        if (IMediaEngine* media = core_.mediaEngine())
            media->setupLocalVideo(&view, 0);
    });
    return kOrvoOk;
}

int VideoViews::startPreview(const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    // A source that resolve refuses ends here, before the log line and before any engine-thread
    // work.
    if (!sources_.resolve(source))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::startPreview sourceID=" << source;
    return core_.invokeOnEngine([this, source] { return runPreview_i(true, source); });
}

int VideoViews::stopPreview(const char* sourceId) {
    std::string source = textOrEmpty(sourceId);
    if (!sources_.resolve(source))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::stopPreview sourceID=" << source;
    return core_.invokeOnEngine([this, source] { return runPreview_i(false, source); });
}

// Shared body of startPreview and stopPreview. The joined test applies to both, so a stop is
// refused too while the default channel is joined. The initialisation test is made here, on the
// engine thread, and not in the public methods.
int VideoViews::runPreview_i(bool start, const std::string& sourceId) {
    assert(core_.onEngineThread());
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (core_.channels().defaultChannelJoined())
        return kOrvoFailed;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoFailed;
    if (start) {
        // The source is registered before the video is enabled, so it is already known when the
        // media engine starts on it; a nonzero result takes it out again.
        sources_.updateKeystoningSource(true, sourceId);
        const int result = media->enableLocalVideo(true, sourceId.c_str(), 0);
        // A preview that never ran is never stopped: its source leaves the manager now.
        if (result != 0)
            sources_.updateKeystoningSource(false, sourceId);
        return result;
    }
    // Stopping goes the other way round: the video is switched off first, and then the source is
    // taken out whatever the result, so a failed stop does not leave it registered.
    const int result = media->enableLocalVideo(false, sourceId.c_str(), 0);
    sources_.updateKeystoningSource(false, sourceId);
    return result;
}

int VideoViews::setupRemoteVideo(const char* streamId, view_t view) {
    const std::string id = textOrEmpty(streamId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setupRemoteVideo, streamID=" << id;
    return core_.invokeOnEngine([this, id, view] { return setupRemoteView_i(false, id, view); });
}

int VideoViews::setupRemoteVideoWithUserID(const char* userId, view_t view) {
    const std::string id = textOrEmpty(userId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setupRemoteVideoWithUserID, userID="
                               << id;
    return core_.invokeOnEngine([this, id, view] { return setupRemoteView_i(true, id, view); });
}

// byUser only chooses how id is read: as a user id when true, as a stream id when false. Both
// public methods turn a null id into text with textOrEmpty before it is captured.
int VideoViews::setupRemoteView_i(bool byUser, const std::string& id, view_t view) {
    assert(core_.onEngineThread());
    if (!core_.checkInitialized())
        return kOrvoFailed;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoFailed;
    return byUser ? media->setupRemoteVideoWithUserID(id.c_str(), view, 0)
                  : media->setupRemoteVideo(id.c_str(), view, 0);
}

int VideoViews::setLocalRenderMode(int renderMode, int mirrorMode) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    if (!core_.channels().defaultChannelJoined()) {
        core_.onError(kOrvoErrNotJoined, "");
        return kOrvoFailed;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setLocalRenderMode renderMode= "
                               << renderMode << " mirrorMode" << mirrorMode;
    // This runs on the calling thread, so the media engine is reached through a Use that holds it
    // for the call. The engine-thread bodies take the plain pointer from mediaEngine() instead.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->setLocalRenderMode(renderMode, mirrorMode) : kOrvoFailed;
}

// target goes to the channel as it came; unlike the stream-type setters, this method does not pass
// it through textOrEmpty.
int VideoViews::setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) {
    if (!core_.checkInitialized())
        return kOrvoFailed;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->setRemoteRenderMode(target, renderMode, mirrorMode) : kOrvoFailed;
}

int VideoViews::enableDualStreamMode(bool enabled) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableDualStreamMode enabled="
                               << (enabled ? 1 : 0);
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return kOrvoFailed;
    // Asking for the mode already in force succeeds without touching the media engine: true while
    // dual-stream is on returns kOrvoOk at once.
    if (media->isDualStreamModeEnabled() == enabled)
        return kOrvoOk;
    return media->enableDualStreamMode(enabled);
}

int VideoViews::setRemoteVideoStreamType(const char* uid, int streamType) {
    const std::string user = textOrEmpty(uid);
    // Storing comes before the hand-over. In the other order, a channel made between the two steps
    // could miss the setting both ways.
    core_.channels().setRemoteVideoStreamType(user, streamType);
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    if (OrvoChannelImpl* channel = call.channel())
        channel->setRemoteVideoStreamType(user.c_str(), streamType);
    return kOrvoOk;
}

// Same order as setRemoteVideoStreamType: the map first, then the default channel if there is one,
// whose own answer is not passed on.
int VideoViews::setRemoteDefaultVideoStreamType(int streamType) {
    core_.channels().setRemoteDefaultVideoStreamType(streamType);
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    if (OrvoChannelImpl* channel = call.channel())
        channel->setRemoteDefaultVideoStreamType(streamType);
    return kOrvoOk;
}

int VideoViews::setChannelOptionA(int /*value*/) {
    return core_.channels().defaultChannel() ? kOrvoOk : kOrvoFailed;
}

int VideoViews::setChannelOptionB(int /*value*/) {
    return core_.channels().defaultChannel() ? kOrvoOk : kOrvoFailed;
}

} // namespace orvo
