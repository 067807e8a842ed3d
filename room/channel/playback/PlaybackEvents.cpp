/*
 * Carries the media engine's events over to the engine thread and acts on them there. An entry
 * point copies its arguments into a posted `_i` body; onStreamMessage() alone has no such body and
 * must be called on the engine thread already. A movie's publish event becomes a publish command
 * or the removal of its stream, its finish event closes and stops it, and the remaining events go
 * to the application. For those, ChannelNotifier gets one callback for each kind of handler, and
 * the two have to be kept alike. Nothing is stored between events.
 */
#include "room/channel/playback/PlaybackEvents.h"

#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelStates.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"

#include <cassert>

namespace orvo {
namespace {

// The stream kind of a movie's publication; files of the server's library use "media" instead.
constexpr char kFileStream[] = "file";

} // namespace

void PlaybackEvents::onMovieStateChanged(const std::string& /*movieKey*/,
                                         const std::string& text, int state, int reason) {
    // The text is captured by value, since the caller's string may be gone when the body runs.
    core_.post([this, text, state, reason] { onMovieStateChanged_i(text, state, reason); });
}

void PlaybackEvents::onMovieStateChanged_i(const std::string& text, int state, int reason) {
    assert(core_.onEngineThread());
    ChannelNotifier& notifier = core_.notifier();
    // The callbacks capture by reference and so rely on being run before notify() returns. The
    // text pointer belongs to this body; a handler that wants to keep the text has to copy it.
    notifier.notify(
        [&](IOrvoEngineEventHandler* h) { h->onMovieStateChanged(text.c_str(), state, reason); },
        [&](IOrvoChannelEventHandler* h) {
            h->onMovieStateChanged(notifier.channel(), text.c_str(), state, reason);
        });
}

void PlaybackEvents::onMoviePublish(const std::string& connectionId,
                                    const std::string& movieKey, bool publish,
                                    const std::string& streamInfo) {
    core_.post([this, connectionId, movieKey, publish, streamInfo] {
        onMoviePublish_i(connectionId, movieKey, publish, streamInfo);
    });
}

// The join step is read directly and not through refuseUnlessJoined(), so an event that comes too
// late is dropped without an onError() for something the application did not ask for.
void PlaybackEvents::onMoviePublish_i(const std::string& connectionId,
                                      const std::string& movieKey, bool publish,
                                      const std::string& streamInfo) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    // Raised during a leave's pause the body runs after the tail: out of the room, a stream
    // record would outlive the emptied tables.
    if (!media || core_.currentJoinStep() != JoinStep::kJoined)
        return;
    if (publish) {
        const std::string connection = textOrEmpty(media->makeMediaFileConnectionId(
            core_.roomId().c_str(), core_.localUserId().c_str(), movieKey.c_str()));
        // Without a connection the stream could be neither negotiated nor withdrawn.
        if (connection.empty()) {
            ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::onMoviePublish no connection for "
                                             "movie: "
                                          << movieKey << core_.logIds();
            return;
        }
        // The movie key travels as the source id, and the stream information goes out as the event
        // brought it.
        core_.sendPublishCMD(true, connection, kFileStream, movieKey, streamInfo);
        return;
    }
    // The channel's own record of the stream goes first, then the server is told;
    // ScreenCapture::stopScreenCapture_i() withdraws its stream in the same order.
    core_.innerStreamState(connectionId, kStreamRemoved, 0);
    core_.sendUnPublishCMD(true, connectionId, 0, true);
}

void PlaybackEvents::onMovieFinish(const std::string& movieKey) {
    core_.post([this, movieKey] { onMovieFinish_i(movieKey); });
}

// There is no join check, so a movie that ends after the room was left is still stopped in the
// media engine. No unpublish command is sent here: the stream is withdrawn when the engine reports
// its publication off, through onMoviePublish().
void PlaybackEvents::onMovieFinish_i(const std::string& movieKey) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    const std::string connection = textOrEmpty(media->getMediaFileConnectionId(movieKey.c_str()));
    if (!connection.empty())
        media->closeConnection(connection.c_str());
    media->stopPlayMediaFile(movieKey.c_str());
}

void PlaybackEvents::onMovieProgress(const std::string& movie, int value1, int value2,
                                     int value3, int value4) {
    core_.post([this, movie, value1, value2, value3, value4] {
        onMovieProgress_i(movie, value1, value2, value3, value4);
    });
}

void PlaybackEvents::onMovieProgress_i(const std::string& movie, int value1, int value2,
                                       int value3, int value4) {
    assert(core_.onEngineThread());
    ChannelNotifier& notifier = core_.notifier();
    notifier.notify(
        [&](IOrvoEngineEventHandler* h) {
            h->onMovieProgress(movie.c_str(), value1, value2, value3, value4);
        },
        [&](IOrvoChannelEventHandler* h) {
            h->onMovieProgress(notifier.channel(), movie.c_str(), value1, value2, value3,
                               value4);
        });
}

void PlaybackEvents::OnSharedWindowClosed(WindowId windowId) {
    core_.post([this, windowId] { OnSharedWindowClosed_i(windowId); });
}

// Only tells the application; neither a capture of the window nor its published stream is ended
// here.
void PlaybackEvents::OnSharedWindowClosed_i(WindowId windowId) {
    assert(core_.onEngineThread());
    ChannelNotifier& notifier = core_.notifier();
    notifier.notify([&](IOrvoEngineEventHandler* h) { h->OnSharedWindowClosed(windowId); },
                    [&](IOrvoChannelEventHandler* h) {
                        h->OnSharedWindowClosed(notifier.channel(), windowId);
                    });
}

// The buffer is a by-value parameter, so the memory that data points into stays alive until both
// callbacks had their turn.
void PlaybackEvents::onStreamMessage(const std::string& text, StreamMessageBytes bytes) {
    assert(core_.onEngineThread());
    // An empty message still reaches the application, with a pointer it may read nothing of.
    const char* data = bytes && !bytes->empty() ? reinterpret_cast<const char*>(bytes->data())
                                                : "";
    // A null buffer and an empty one look the same to the application: length 0 and a pointer to
    // "". Three bytes give their own address and 3. The text is not measured by a terminator, so
    // handlers must go by the length.
    const int length = bytes ? static_cast<int>(bytes->size()) : 0;
    ChannelNotifier& notifier = core_.notifier();
    notifier.notify(
        [&](IOrvoEngineEventHandler* h) { h->onStreamMessage(text.c_str(), data, length); },
        [&](IOrvoChannelEventHandler* h) {
            h->onStreamMessage(notifier.channel(), text.c_str(), data, length);
        });
}

} // namespace orvo
