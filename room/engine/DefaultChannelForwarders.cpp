/*
 * Forwards the engine's calls on movies, screen capture, tokens, subscription and publishing to
 * the default channel, and client log records to the uploader. Most calls go through
 * onDefaultChannel, which checks the initialised flag, holds the channel and runs a lambda on the
 * calling thread. publish and unPublish instead check the source with refusesSource and post the
 * work to the engine, so their result says only that it was accepted. addClientLog uses the
 * channel just to label the record and works without one.
 */
#include "room/engine/DefaultChannelForwarders.h"

#include "room/OrvoChannelImpl.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"
#include "transport/LogUploader.h"

namespace orvo {

// Result is named by the caller because the movie duration and position calls need int64_t; the
// failure value -1 converts to either type. An uninitialised engine is reported as error 7 but
// returned as -1, unlike in AudioEffects, which returns 7.
template <class Result, class Operation>
Result DefaultChannelForwarders::onDefaultChannel(Operation&& operation) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoFailed;
    }
    // Owns the channel pointer for the length of the operation, so it must not be narrowed to the
    // lookup alone.
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    if (!call.channel())
        return kOrvoFailed;
    return operation(*call.channel());
}

int DefaultChannelForwarders::startPlayMovie(const char* mediafile, bool localOnly, bool loop,
                                             bool movieFlag, const char* extraInfo) {
    return onDefaultChannel<int>([&](OrvoChannelImpl& channel) {
        return channel.startPlayMovie(mediafile, localOnly, loop, movieFlag, extraInfo);
    });
}
int DefaultChannelForwarders::stopPlayMovie(const char* mediafile) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.stopPlayMovie(mediafile); });
}
int DefaultChannelForwarders::pausePlayMovie(const char* mediafile) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.pausePlayMovie(mediafile); });
}
int DefaultChannelForwarders::getMovieInfo(const char* mediafile, int value1, int value2) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.getMovieInfo(mediafile, value1, value2); });
}
int DefaultChannelForwarders::resumePlayMovie(const char* mediafile) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.resumePlayMovie(mediafile); });
}
// A negative result can come from here as well as from the channel: -1 stands for an uninitialised
// engine or no default channel.
int64_t DefaultChannelForwarders::getMovieDuration(const char* mediafile) {
    return onDefaultChannel<int64_t>(
        [&](OrvoChannelImpl& channel) { return channel.getMovieDuration(mediafile); });
}
int64_t DefaultChannelForwarders::getMovieCurrentPosition(const char* mediafile) {
    return onDefaultChannel<int64_t>(
        [&](OrvoChannelImpl& channel) { return channel.getMovieCurrentPosition(mediafile); });
}
int DefaultChannelForwarders::setMoviePosition(const char* mediafile, int64_t position) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.setMoviePosition(mediafile, position); });
}
int DefaultChannelForwarders::setupLocalMovie(const char* mediafile, view_t view) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.setupLocalMovie(mediafile, view); });
}
int DefaultChannelForwarders::adjustMoviePlayoutVolume(const char* mediafile, int volume) {
    return onDefaultChannel<int>([&](OrvoChannelImpl& channel) {
        return channel.adjustMoviePlayoutVolume(mediafile, volume);
    });
}
int DefaultChannelForwarders::startScreenCaptureByDisplayId(
    uint32_t displayId, const ScreenCaptureParameters* parameters) {
    return onDefaultChannel<int>([&](OrvoChannelImpl& channel) {
        // Tested inside the operation, so the other failures win: null parameters give 2 only when
        // the engine is initialised and a default channel exists, and -1 otherwise.
        return parameters ? channel.startScreenCaptureByDisplayId(displayId, parameters)
                          : kOrvoErrInvalidArgument;
    });
}
int DefaultChannelForwarders::startScreenCaptureByWindowId(
    WindowId windowId, const ScreenCaptureParameters* parameters) {
    return onDefaultChannel<int>([&](OrvoChannelImpl& channel) {
        return parameters ? channel.startScreenCaptureByWindowId(windowId, parameters)
                          : kOrvoErrInvalidArgument;
    });
}
void DefaultChannelForwarders::addExtWindowID(WindowId windowId) {
    // The operation must return an int for the template, so a fixed kOrvoOk is returned and then
    // dropped. The caller learns of an uninitialised engine only through onError.
    onDefaultChannel<int>([&](OrvoChannelImpl& channel) {
        channel.addExtWindowID(windowId);
        return kOrvoOk;
    });
}
void DefaultChannelForwarders::removeExtWindowID(WindowId windowId) {
    // Takes the hold directly, without the initialised check, so nothing is reported when there is
    // no default channel.
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    if (OrvoChannelImpl* channel = call.channel())
        channel->removeExtWindowID(windowId);
}
int DefaultChannelForwarders::stopScreenCapture() {
    return onDefaultChannel<int>(
        [](OrvoChannelImpl& channel) { return channel.stopScreenCapture(); });
}
// True means the call must stop, for one of two reasons: the engine is not initialised, which is
// reported, or no source is named while multi-stream is on, which is not.
bool DefaultChannelForwarders::refusesSource(const char* sourceId) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return true;
    }
    const MediaEngineHold::Use media = core_.useMediaEngine();
    // With multi-stream on, null and "" are refused while "cam" passes. With it off, or without a
    // media engine, an empty source is accepted.
    return (!sourceId || !*sourceId) && media && media->isMultiStreamEnabled();
}

int DefaultChannelForwarders::renewToken(const char* token) {
    // Comes before the initialised check, so a null token is reported as an invalid argument, not
    // as error 7, even on an uninitialised engine. The return value is -1 either way.
    if (!token) {
        core_.onError(kOrvoErrInvalidArgument, "");
        return kOrvoFailed;
    }
    return onDefaultChannel<int>([&](OrvoChannelImpl& channel) { return channel.renewToken(token); });
}

int DefaultChannelForwarders::subscribe(const char* connectionId) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.subscribe(connectionId); });
}

int DefaultChannelForwarders::unsubscribe(const char* connectionId) {
    return onDefaultChannel<int>(
        [&](OrvoChannelImpl& channel) { return channel.unsubscribe(connectionId); });
}

int DefaultChannelForwarders::publish(const char* sourceId) {
    if (refusesSource(sourceId))
        return kOrvoFailed;
    // The source is copied since the caller's pointer may not outlast this call, and null becomes
    // "". The task captures this, so the forwarder must still exist when it runs. The default
    // channel is looked up only then; if there is none by that time, the task ends silently
    // although kOrvoOk was returned.
    core_.postToEngine([this, source = std::string(sourceId ? sourceId : "")] {
        if (RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel())
            channel->publish(source.c_str());
    });
    return kOrvoOk;
}

int DefaultChannelForwarders::unPublish(const char* sourceId) {
    if (refusesSource(sourceId))
        return kOrvoFailed;
    core_.postToEngine([this, source = std::string(sourceId ? sourceId : "")] {
        // Unlike publish, this repeats the initialised check when the task runs, so an engine
        // released in between is reported through onError. The channel's own result is dropped, as
        // the caller already has kOrvoOk.
        onDefaultChannel<int>([&](OrvoChannelImpl& channel) { return channel.unpublish(source.c_str()); });
    });
    return kOrvoOk;
}

int DefaultChannelForwarders::setPublishStreamInfo(const char* info, const char* sourceId) {
    if (refusesSource(sourceId))
        return kOrvoFailed;
    // refusesSource has already checked and reported the initialised flag, so the hold is taken
    // directly. The call runs on the calling thread, and sourceId reaches the channel as given,
    // possibly null.
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->setPublishStreamInfo(info, sourceId) : kOrvoFailed;
}

void DefaultChannelForwarders::addClientLog(int level, const char* message, const char* file,
                                            int line) {
    // Also the uploader goes with the engine: held before it is read.
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    LogUploader* uploader = core_.clientLogUploader();
    if (!uploader)
        return;
    std::string record = message ? message : "";
    const std::string channelId = core_.channels().defaultChannelId();
    if (OrvoChannelImpl* channel = call.channel()) {
        const std::string userId = channel->localUserIdCopy();
        // Both ids are needed for the prefix. Message "hi" in channel "c1" by user "u1" becomes
        // "cid:c1 uid:u1 [logAddEnd]hi"; if either id is empty, or there is no channel, it stays
        // "hi".
        if (!channelId.empty() && !userId.empty())
            record = "cid:" + channelId + " uid:" + userId + " [logAddEnd]" + record;
    }
    uploader->onLog(level, record.c_str(), file ? file : "", "", line);
}

} // namespace orvo
