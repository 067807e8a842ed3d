#include "room/channel/playback/LibraryFiles.h"

#include "common/JsonObject.h"
#include "common/StringUtils.h"
#include "common/TextOrEmpty.h"
#include "include/IOrvoChannelEventHandler.h"
#include "include/IOrvoEngineEventHandler.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelStates.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/channel/streams/PublishTargets.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>

namespace orvo {
namespace {

constexpr char kMediaType[] = "media";
constexpr char kControlEvent[] = "controlmedia";

} // namespace

std::string LibraryFiles::fileConnectionId(const std::string& owner, const std::string& url) {
    return owner + ":" + kMediaType + ":" + hashString(url);
}

std::string LibraryFiles::playingStreamId(const std::string& url) const {
    return streams_.streamIdOf(fileConnectionId(core_.localUserId(), url));
}

int LibraryFiles::playAVFileFromLibrary_i(const std::string& url, const std::string& streamInfo) {
    assert(core_.onEngineThread());
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::playAVFileFromLibrary url=" << url
                               << core_.logIds();
    const std::string connectionId = fileConnectionId(core_.localUserId(), url);
    if (!streams_.streamIdOf(connectionId).empty())
        return kOrvoFailed;
    core_.sendPublishCMD(true, connectionId, kMediaType, url, streamInfo);
    return kOrvoOk;
}

int LibraryFiles::unplayAVFileFromLibrary_i(const std::string& url) {
    assert(core_.onEngineThread());
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::unplayAVFileFromLibrary url=" << url
                               << core_.logIds();
    const std::string connectionId = fileConnectionId(core_.localUserId(), url);
    if (streams_.streamIdOf(connectionId).empty())
        return kOrvoFailed;
    core_.innerStreamState(connectionId, kStreamRemoved, 0);
    core_.sendUnPublishCMD(true, connectionId, 0, false);
    return kOrvoOk;
}

void LibraryFiles::seekAVFileFromLibrary_i(const std::string& url, uint64_t position) {
    assert(core_.onEngineThread());
    if (refuseUnlessJoined(core_))
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::seekAVFileFromLibrary url=" << url
                               << " pos" << position << core_.logIds();
    const std::string streamId = playingStreamId(url);
    if (streamId.empty())
        return;
    JsonObject control;
    control["pos"] = position;
    control["type"] = "seek";
    core_.signalling().sendSignalMessage2(core_.roomId(), kControlEvent, JsonValue(streamId),
                                          JsonValue(std::move(control)), false, "");
}

void LibraryFiles::pauseAVFileFromLibrary_i(const std::string& url, bool pause) {
    assert(core_.onEngineThread());
    if (refuseUnlessJoined(core_))
        return;
    const std::string streamId = playingStreamId(url);
    if (streamId.empty())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::pauseAVFileFromLibrary url=" << url
                               << ", pause:" << (pause ? 1 : 0) << " sid=" << streamId
                               << core_.logIds();
    JsonObject control;
    control["pause"] = pause;
    control["type"] = "pause";
    core_.signalling().sendSignalMessage2(core_.roomId(), kControlEvent, JsonValue(streamId),
                                          JsonValue(std::move(control)), false, "");
}

int LibraryFiles::setAVFileFromLibraryToID_i(const std::string& url, const std::string& toID,
                                             const std::string& uid) {
    assert(core_.onEngineThread());
    if (url.empty())
        return kOrvoFailed;
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    // A target set before the file plays is kept for its first "publish".
    return targets_.sendChangeStreamToIDCMD(fileConnectionId(uid, url), toID);
}

std::string LibraryFiles::reportedConnectionId(const std::string& uid,
                                               const std::string& sourceId) const {
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return {};
    return textOrEmpty(media->makeConnectionId(uid.c_str(), kMediaType, sourceId.c_str()));
}

void LibraryFiles::onAVFileFromLibraryStatus_i(const std::string& uid,
                                               const std::string& sourceId,
                                               const std::string& /*connectionId*/,
                                               int status) {
    assert(core_.onEngineThread());
    const std::string connectionId = reportedConnectionId(uid, sourceId);
    if (connectionId.empty() || !streams_.hasAttributeText(connectionId))
        return;
    const std::string streamInfo = streams_.attributeText(connectionId);
    if (status == RemoteStreams::kFileStatusWithdrawn) {
        streams_.eraseAttributeText(connectionId);
        paused_.erase(connectionId);
    } else if (status == RemoteStreams::kFileStatusPaused ||
               status == RemoteStreams::kFileStatusResumed) {
        paused_[connectionId] = status == RemoteStreams::kFileStatusPaused;
    }
    ChannelNotifier& notifier = core_.notifier();
    notifier.notify(
        [&](IOrvoEngineEventHandler* handler) {
            handler->onAVFileFromLibraryStatus(uid.c_str(), sourceId.c_str(), kMediaTypeMedia,
                                               connectionId.c_str(), status, streamInfo.c_str());
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onAVFileFromLibraryStatus(notifier.channel(), uid.c_str(), sourceId.c_str(),
                                               kMediaTypeMedia, connectionId.c_str(), status,
                                               streamInfo.c_str());
        });
}

void LibraryFiles::onAVFileFromLibraryProgress_i(const std::string& uid,
                                                 const std::string& sourceId,
                                                 const std::string& connectionId,
                                                 int64_t position) {
    assert(core_.onEngineThread());
    auto found = paused_.find(connectionId);
    const bool paused = found != paused_.end() && found->second;
    // The application's slot for a library file's play state carries the pause with it.
    ChannelNotifier& notifier = core_.notifier();
    notifier.notify(
        [&](IOrvoEngineEventHandler* handler) {
            handler->onAVFileStateChanged(uid.c_str(), sourceId.c_str(), kMediaTypeMedia, paused,
                                          position);
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onAVFileStateChanged(notifier.channel(), uid.c_str(), sourceId.c_str(),
                                          kMediaTypeMedia, paused, position);
        });
}

} // namespace orvo
