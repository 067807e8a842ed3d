#include "room/engine/DefaultChannelForwarders.h"

#include "room/OrvoChannelImpl.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"
#include "transport/LogUploader.h"
#include "room/engine/NotYetBuilt.h"

namespace orvo {

int DefaultChannelForwarders::startPlayMovie(const char* /*mediafile*/, bool /*localOnly*/, bool /*loop*/,
                                   bool /*movieFlag*/, const char* /*extraInfo*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::stopPlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::pausePlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::getMovieInfo(const char* /*mediafile*/, int /*value1*/, int /*value2*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::resumePlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int64_t DefaultChannelForwarders::getMovieDuration(const char* /*mediafile*/) { return kNotYetBuilt; }
int64_t DefaultChannelForwarders::getMovieCurrentPosition(const char* /*mediafile*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::setMoviePosition(const char* /*mediafile*/, int64_t /*position*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::setupLocalMovie(const char* /*mediafile*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::adjustMoviePlayoutVolume(const char* /*mediafile*/, int /*volume*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::startScreenCaptureByDisplayId(uint32_t /*displayId*/,
                                                  const ScreenCaptureParameters* /*parameters*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::startScreenCaptureByWindowId(WindowId /*windowId*/,
                                                 const ScreenCaptureParameters* /*parameters*/) {
    return kNotYetBuilt;
}
void DefaultChannelForwarders::addExtWindowID(WindowId /*windowId*/) {}
void DefaultChannelForwarders::removeExtWindowID(WindowId /*windowId*/) {}
int DefaultChannelForwarders::stopScreenCapture() { return kNotYetBuilt; }
template <class Operation>
int DefaultChannelForwarders::onDefaultChannel(Operation&& operation) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoFailed;
    }
    RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel();
    if (!channel)
        return kOrvoFailed;
    return operation(*channel);
}

bool DefaultChannelForwarders::refusesSource(const char* sourceId) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return true;
    }
    IMediaEngine* media = core_.mediaEngine();
    return (!sourceId || !*sourceId) && media && media->isMultiStreamEnabled();
}

int DefaultChannelForwarders::renewToken(const char* token) {
    if (!token) {
        core_.onError(kOrvoErrInvalidArgument, "");
        return kOrvoFailed;
    }
    return onDefaultChannel([&](OrvoChannelImpl& channel) { return channel.renewToken(token); });
}

int DefaultChannelForwarders::subscribe(const char* connectionId) {
    return onDefaultChannel(
        [&](OrvoChannelImpl& channel) { return channel.subscribe(connectionId); });
}

int DefaultChannelForwarders::unsubscribe(const char* connectionId) {
    return onDefaultChannel(
        [&](OrvoChannelImpl& channel) { return channel.unsubscribe(connectionId); });
}

int DefaultChannelForwarders::publish(const char* sourceId) {
    if (refusesSource(sourceId))
        return kOrvoFailed;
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
        onDefaultChannel([&](OrvoChannelImpl& channel) { return channel.unpublish(source.c_str()); });
    });
    return kOrvoOk;
}

int DefaultChannelForwarders::setPublishStreamInfo(const char* info, const char* sourceId) {
    if (refusesSource(sourceId))
        return kOrvoFailed;
    RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel();
    return channel ? channel->setPublishStreamInfo(info, sourceId) : kOrvoFailed;
}

void DefaultChannelForwarders::addClientLog(int level, const char* message, const char* file,
                                            int line) {
    LogUploader* uploader = core_.clientLogUploader();
    if (!uploader)
        return;
    std::string record = message ? message : "";
    const std::string channelId = core_.channels().defaultChannelId();
    if (RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel()) {
        const std::string userId = channel->localUserIdCopy();
        if (!channelId.empty() && !userId.empty())
            record = "cid:" + channelId + " uid:" + userId + " [logAddEnd]" + record;
    }
    uploader->onLog(level, record.c_str(), file ? file : "", "", line);
}

} // namespace orvo
