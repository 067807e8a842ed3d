/*
 * Plays library files into the channel by publishing them as "media" streams and steers them with
 * "controlmedia" signalling messages. The connection id, made from the owner and a hash of the
 * url, joins the parts: the stream in streams_, the pause state in states_ and the state a rejoin
 * brings back in toRestore_. The local user's calls and the incoming status, progress and listing
 * reports update states_. When the connection is lost, clear copies the own files' states to
 * toRestore_, and onFileAccepted_i sends them again once the file is accepted anew.
 */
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

// For owner u1 the id is "u1:media:" followed by the hash of the url, so two users playing the
// same url get separate ids. clear relies on this prefix to find the local user's files.
std::string LibraryFiles::fileConnectionId(const std::string& owner, const std::string& url) {
    return owner + ":" + kMediaType + ":" + hashString(url);
}

// An empty result means that the local user has no stream for the url; seek and pause then send
// nothing.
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
    // An owner has one stream per url, so a second play is refused while the first has a stream
    // id. A 0 from this method means that the publish command was sent, not that the file already
    // plays.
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
    // Without this a later play of the same url would begin with the old pause and held position
    // still noted.
    states_.erase(connectionId);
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
    // Only a paused file has a position worth keeping for a rejoin, as a playing one moves on at
    // once. After a pause and a seek to 5000, a rejoin sends the pause and then a seek to 5000.
    if (PlayState* state = stateOf(fileConnectionId(core_.localUserId(), url)))
        if (state->paused)
            state->heldPosition = position;
    JsonObject control;
    control["pos"] = position;
    control["type"] = "seek";
    sendControl(streamId, std::move(control));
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
    PlayState& state = states_[fileConnectionId(core_.localUserId(), url)];
    // A change between paused and playing drops the held position, which belonged to the earlier
    // state. Repeating the same call keeps it: pause, seek to 5000, pause again still holds 5000.
    if (state.paused != pause)
        state = PlayState{pause, std::nullopt};
    JsonObject control;
    control["pause"] = pause;
    control["type"] = "pause";
    sendControl(streamId, std::move(control));
}

void LibraryFiles::sendControl(const std::string& streamId, JsonObject control) {
    core_.signalling().sendSignalMessage2(core_.roomId(), kControlEvent, JsonValue(streamId),
                                          JsonValue(std::move(control)), false, "");
}

// Looks without creating an entry, unlike states_[...]; null means that nothing was noted for the
// file. The pointer is good only until the entry is erased or states_ is cleared.
LibraryFiles::PlayState* LibraryFiles::stateOf(const std::string& connectionId) {
    auto found = states_.find(connectionId);
    return found == states_.end() ? nullptr : &found->second;
}

void LibraryFiles::onFileAccepted_i(const std::string& connectionId) {
    assert(core_.onEngineThread());
    auto found = toRestore_.find(connectionId);
    if (found == toRestore_.end())
        return;
    // Copied, because the erase below destroys the entry. Erasing before the checks makes each
    // saved state good for one acceptance, even when nothing has to be sent.
    const PlayState restored = found->second;
    toRestore_.erase(found);
    const std::string streamId = streams_.streamIdOf(connectionId);
    // A file that was playing needs no control, and without a stream id there is nothing to
    // address one to.
    if (!restored.paused || streamId.empty())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::publishAgainAfterRejoin pauses connectionID="
                               << connectionId << " pos"
                               << (restored.heldPosition ? std::to_string(*restored.heldPosition)
                                                         : std::string("?"))
                               << core_.logIds();
    // Paused first, so the file does not play on from its start before the seek.
    JsonObject pause;
    pause["pause"] = true;
    pause["type"] = "pause";
    sendControl(streamId, std::move(pause));
    // When no position was learned during the pause, only the pause is sent.
    if (restored.heldPosition) {
        JsonObject seek;
        seek["pos"] = *restored.heldPosition;
        seek["type"] = "seek";
        sendControl(streamId, std::move(seek));
    }
    // Lost again before the server echoes these, the rejoin after restores the same.
    states_[connectionId] = restored;
}

// Creates the entry if the file has none. A listing that agrees with the noted pause leaves the
// held position alone.
void LibraryFiles::onFilePauseListed_i(const std::string& connectionId, bool paused) {
    assert(core_.onEngineThread());
    PlayState& state = states_[connectionId];
    if (state.paused != paused)
        state = PlayState{paused, std::nullopt};
}

// Must run while core_ still gives the user id that the connection ids were built with, or no own
// file would be recognised. Other users' files are not saved, since this client does not publish
// them again.
void LibraryFiles::clear(bool keepOwnFiles) {
    if (keepOwnFiles) {
        // The colon after the user id keeps similar ids apart: "u1:media:" does not match a file
        // of u12.
        const std::string own = core_.localUserId() + ":" + kMediaType + ":";
        // Entries already in toRestore_ stay, so a file whose acceptance had not come before the
        // connection was lost again is still brought back.
        for (const auto& [connectionId, state] : states_)
            if (connectionId.compare(0, own.size(), own) == 0)
                toRestore_[connectionId] = state;
    } else {
        toRestore_.clear();
    }
    states_.clear();
}

int LibraryFiles::setAVFileFromLibraryToID_i(const std::string& url, const std::string& toID,
                                             const std::string& uid) {
    assert(core_.onEngineThread());
    // Tested before the join, so an empty url gives kOrvoFailed in either case.
    if (url.empty())
        return kOrvoFailed;
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    // A target set before the file plays is kept for its first "publish".
    return targets_.sendChangeStreamToIDCMD(fileConnectionId(uid, url), toID);
}

// Without a media engine the id is empty, and the status handler then drops the report.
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
    // The id passed with the report is ignored in favour of the rebuilt one. Files without
    // attribute text are skipped, so once a withdrawal has erased the text, further reports for
    // the file are dropped until text is stored again.
    if (connectionId.empty() || !streams_.hasAttributeText(connectionId))
        return;
    // Copied before the withdrawal erases the text, because the handlers below still receive it.
    const std::string streamInfo = streams_.attributeText(connectionId);
    if (status == RemoteStreams::kFileStatusWithdrawn) {
        streams_.eraseAttributeText(connectionId);
        states_.erase(connectionId);
    } else if (status == RemoteStreams::kFileStatusPaused ||
               status == RemoteStreams::kFileStatusResumed) {
        const bool paused = status == RemoteStreams::kFileStatusPaused;
        PlayState& state = states_[connectionId];
        // A report that repeats a pause already noted by pauseAVFileFromLibrary_i changes nothing,
        // so a position set by a seek in between survives it.
        if (state.paused != paused)
            state = PlayState{paused, std::nullopt};
    } else if (status == RemoteStreams::kFileStatusPublishFailed) {
        // Refused when the rejoin played it again: it does not play, nothing to bring back.
        toRestore_.erase(connectionId);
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
    // Progress alone creates no entry; a file without one is reported as not paused.
    PlayState* state = stateOf(connectionId);
    const bool paused = state && state->paused;
    // A report of 4000 while paused makes 4000 the position a rejoin seeks to, whereas a report
    // while playing clears it.
    if (state)
        state->heldPosition = paused ? std::optional<uint64_t>(position) : std::nullopt;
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
