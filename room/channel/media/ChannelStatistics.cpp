/*
 * Turns audio, video and network records into application callbacks, running totals and throttled
 * uploads on the signalling line. The entry points post their arguments to the core, and the
 * matching _i methods do the work on the engine thread, where running_, lastReport_ and the send
 * and log times are used without a lock. Records that come while the join step is idle are
 * dropped. A video record goes to the handlers, then into running_, and last to the server if its
 * stream is known and the pause is over; audio records are not uploaded. onRtcStats turns the
 * totals into one report.
 */
#include "room/channel/media/ChannelStatistics.h"

#include "common/BoundedText.h"
#include "common/JsonObject.h"
#include "common/TextOrEmpty.h"
#include "logger/SdkLog.h"
#include "platform/os/SystemInfo.h"
#include "room/IChannelTime.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/RemoteUsers.h"
#include "room/channel/join/JoinFlow.h"
#include "room/channel/messages/MediaTypeNames.h"
#include "room/channel/streams/StreamMap.h"

#include <algorithm>
#include <cassert>

namespace orvo {

namespace {

// Least time between two "setStreamStats" uploads, counted once for the whole channel.
constexpr int64_t kStreamStatsPauseMs = 10000;
// Least time between two "setStreamSubStats" uploads of the same remote stream; each subscribed
// stream has its own clock.
constexpr int64_t kSubStatsPauseMs = 30000;
// Compared with "less than" in logDue: 30000 ms after a line the next is still held back, at 30001
// ms it is written.
constexpr int64_t kAudioLogPauseMs = 30001;

} // namespace

// ---------------------------------------------------------------- entry points

void ChannelStatistics::onLocalVideoStats(const char* sourceText, const char* mediaTypeName,
                                          const char* connectionId, const LocalVideoStats& stats,
                                          int interval, int value) {
    // The record is captured by value because the task may run after this call has returned, when
    // the caller's object can be gone. The same holds for the other entry points that take a
    // record.
    core_.post([this, source = textOrEmpty(sourceText), kind = textOrEmpty(mediaTypeName),
                connection = textOrEmpty(connectionId), stats, interval, value] {
        onLocalVideoStats_i(source, kind, connection, stats, interval, value);
    });
}

void ChannelStatistics::onRemoteVideoStats(const char* uid, const char* mediaTypeName,
                                           const char* connectionId,
                                           const RemoteVideoStats& stats, int interval) {
    core_.post([this, user = textOrEmpty(uid), kind = textOrEmpty(mediaTypeName),
                connection = textOrEmpty(connectionId), stats, interval] {
        onRemoteVideoStats_i(user, kind, connection, stats, interval);
    });
}

void ChannelStatistics::onLocalAudioStats(const LocalAudioStats& stats, int value) {
    core_.post([this, stats, value] { onLocalAudioStats_i(stats, value); });
}

void ChannelStatistics::onRemoteAudioStats(const RemoteAudioStats& stats) {
    core_.post([this, stats] { onRemoteAudioStats_i(stats); });
}

void ChannelStatistics::onNetworkQuality(const std::string& id, const std::string& connectionId,
                                         int quality1, int quality2, bool deliver) {
    core_.post([this, id, connectionId, quality1, quality2, deliver] {
        onNetworkQuality_i(id, connectionId, quality1, quality2, deliver);
    });
}

void ChannelStatistics::onRtcStats() {
    // Carries no data: the report is put together on the engine thread, from the totals as they
    // stand when the task runs.
    core_.post([this] { onRtcStats_i(); });
}

// ---------------------------------------------------------------- the join

void ChannelStatistics::joinStarted() {
    assert(core_.onEngineThread());
    // Only the totals and the last report start over here. The upload pause has its own reset in
    // forgetLastUpload, and the audio log times run on.
    running_.reset();
    lastReport_ = RtcStats{};
}

// Ends the channel's upload pause: the next local video record with a known stream id goes on to
// sendStreamStats without waiting.
void ChannelStatistics::forgetLastUpload() {
    assert(core_.onEngineThread());
    streamStatsSentMs_.reset();
}

// True from the first step after idle, so callbacks and totals already work while a join is under
// way. Uploads ask for more: the senders below require kJoined.
bool ChannelStatistics::inRoom() const {
    return core_.currentJoinStep() != JoinStep::kIdle;
}

// Answering true also starts the next pause, so call it once per line and write the line when it
// says yes. Local and remote audio pass separate times and do not hold each other back. A time
// never set is due at once.
bool ChannelStatistics::logDue(std::optional<int64_t>& lastMs) {
    const int64_t now = core_.time().nowMs();
    if (lastMs && now - *lastMs < kAudioLogPauseMs)
        return false;
    lastMs = now;
    return true;
}

double ChannelStatistics::cpuUsagePerProcessor() {
    // Spreads the meter's reading over the processors: 200 on 8 processors gives 25. The lower
    // bound of 1 prevents a division by zero when the count is not positive.
    return cpuMeter_.measure() / std::max(os::processorCount(), 1);
}

// ---------------------------------------------------------------- video

void ChannelStatistics::onLocalVideoStats_i(const std::string& sourceText,
                                            const std::string& mediaTypeName,
                                            const std::string& connectionId,
                                            const LocalVideoStats& received, int interval,
                                            int value) {
    assert(core_.onEngineThread());
    if (!inRoom())
        return;
    // Names and media type are filled into a copy for the callback; the totals and the upload
    // below use the record as received.
    LocalVideoStats stats = received;
    copyBoundedText(stats.sourceText, sizeof stats.sourceText, sourceText);
    stats.mediaType = mediaTypeFromName(mediaTypeName);
    // Only the default channel reports its local streams, to the engine handler.
    if (core_.notifier().isDefaultChannel())
        core_.notifier().notifyEngineHandler(
            [&](IOrvoEngineEventHandler* h) { h->onLocalVideoStats(&stats); });
    // Outside the default-channel check on purpose of the totals: the other channels count their
    // local video too, although they make no local callback.
    running_.addLocalVideo(received, interval, value);

    // A connection without a stream id ends here, before the pause is touched, so it does not use
    // up another stream's turn.
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (streamId.empty())
        return;
    // One pause for the whole channel, whichever of its streams the record is about.
    const int64_t now = core_.time().nowMs();
    // With the last upload at 5000 ms, a record at 14999 ms is dropped and one at 15000 ms goes
    // on.
    if (streamStatsSentMs_ && now - *streamStatsSentMs_ < kStreamStatsPauseMs)
        return;
    streamStatsSentMs_ = now;
    sendStreamStats(streamId, received);
}

void ChannelStatistics::onRemoteVideoStats_i(const std::string& uid,
                                             const std::string& mediaTypeName,
                                             const std::string& connectionId,
                                             const RemoteVideoStats& received, int interval) {
    assert(core_.onEngineThread());
    if (!inRoom())
        return;
    RemoteVideoStats stats = received;
    stats.mediaType = mediaTypeFromName(mediaTypeName);
    // The bound is the size of the record's own array, so these fields must stay arrays; on a
    // pointer, sizeof would give the pointer's size.
    copyBoundedText(stats.peerText, sizeof stats.peerText, uid);
    copyBoundedText(stats.streamText, sizeof stats.streamText, connectionId);
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify([&](IOrvoEngineEventHandler* h) { h->onRemoteVideoStats(&stats); },
                            [&](IOrvoChannelEventHandler* h) {
                                h->onRemoteVideoStats(channel, &stats);
                            });
    // Added before the upload checks, so the totals also cover streams without an id or a
    // subscription entry.
    running_.addRemoteVideo(received, interval);

    const std::string streamId = streams_.streamIdOf(connectionId);
    const std::optional<int64_t> sentMs = streams_.subStatsSentMs(connectionId);
    // Only subscribed streams have an entry; 0 is one never uploaded.
    if (streamId.empty() || !sentMs)
        return;
    const int64_t now = core_.time().nowMs();
    // The time belongs to this connection: sent at 40000 ms, the stream is due again at 70000 ms,
    // whatever the others do. Without the test for 0, a clock still below 30000 ms would hold back
    // a first upload.
    if (*sentMs != 0 && now - *sentMs < kSubStatsPauseMs)
        return;
    streams_.setSubStatsSentMs(connectionId, now);
    sendStreamSubStats(streamId, received);
}

void ChannelStatistics::sendStreamStats(const std::string& streamId,
                                        const LocalVideoStats& stats) {
    if (core_.currentJoinStep() != JoinStep::kJoined)
        return;
    // Only localAudioValue is taken from this record; the zeros stand where onRtcStats_i passes
    // duration, processor use and user count. The one value serves as the delay of both audio and
    // video.
    const uint16_t currentDelay = running_.record(0, 0, 0).localAudioValue;
    JsonObject audio;
    audio["currentDelay"] = currentDelay;
    JsonObject video;
    video["currentDelay"] = currentDelay;
    video["frameRate"] = stats.frameRate;
    video["videoHeight"] = stats.height;
    video["videoWidth"] = stats.width;
    JsonObject digest;
    digest["audio"] = std::move(audio);
    // The cast cuts the fraction off, so 12.9 is sent as 12.
    digest["cpuOccupancy"] = static_cast<int32_t>(cpuUsagePerProcessor());
    digest["video"] = std::move(video);
    sendDigest("setStreamStats", streamId, std::move(digest));
}

// Sends video figures only; unlike the local digest it has no audio part and no processor use, and
// so takes no meter reading.
void ChannelStatistics::sendStreamSubStats(const std::string& streamId,
                                           const RemoteVideoStats& stats) {
    if (core_.currentJoinStep() != JoinStep::kJoined)
        return;
    JsonObject video;
    video["bitsPerSecond"] = stats.bitrate;
    video["frameRate"] = stats.frameRate;
    video["videoHeight"] = stats.height;
    video["videoWidth"] = stats.width;
    JsonObject digest;
    digest["video"] = std::move(video);
    sendDigest("setStreamSubStats", streamId, std::move(digest));
}

// Wraps either digest in the same envelope; the event name alone tells the server which kind it
// is. "peerId" is the local user, also when the stream belongs to a remote one. Callers check for
// kJoined first, as nothing here does.
void ChannelStatistics::sendDigest(const char* event, const std::string& streamId,
                                   JsonObject digest) {
    JsonObject body;
    body["peerId"] = core_.localUserId();
    body["stats"] = std::move(digest);
    body["streamId"] = streamId;
    core_.signalling().sendSignalMessage(core_.roomId(), event, JsonValue(std::move(body)), false,
                                         "");
}

// ---------------------------------------------------------------- audio

void ChannelStatistics::onLocalAudioStats_i(const LocalAudioStats& stats, int value) {
    assert(core_.onEngineThread());
    if (!inRoom())
        return;
    if (logDue(localAudioLogMs_))
        ORVO_LOG(kLogDebug, "local audio br: %d", stats.bitrate);
    // Other channels skip the callback but still add the record to their totals below.
    if (core_.notifier().isDefaultChannel())
        core_.notifier().notifyEngineHandler(
            [&](IOrvoEngineEventHandler* h) { h->onLocalAudioStats(&stats); });
    running_.addLocalAudio(stats, value);
}

void ChannelStatistics::onRemoteAudioStats_i(const RemoteAudioStats& stats) {
    assert(core_.onEngineThread());
    if (!inRoom())
        return;
    // One line per channel every 30 s, whichever remote stream it is about.
    if (logDue(remoteAudioLogMs_))
        ORVO_LOG(kLogDebug, "remote(%s) audio br: %d, loss: %d", stats.peerText, stats.bitrate,
                 stats.loss);
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify([&](IOrvoEngineEventHandler* h) { h->onRemoteAudioStats(&stats); },
                            [&](IOrvoChannelEventHandler* h) {
                                h->onRemoteAudioStats(channel, &stats);
                            });
    // Comes after the callbacks, so a report asked for later includes this record.
    running_.addRemoteAudio(stats);
}

// ---------------------------------------------------------------- network quality and the trigger

void ChannelStatistics::onNetworkQuality_i(const std::string& id,
                                           const std::string& connectionId, int quality1,
                                           int quality2, bool deliver) {
    assert(core_.onEngineThread());
    // Needs an engine handler even if the channel has a handler of its own. The result goes
    // through the core with the connection id, not straight to notifyNetworkQuality below.
    if (!inRoom() || !core_.notifier().engineHandler() || !deliver)
        return;
    core_.notifyNetworkQuality(id, connectionId, quality1, quality2);
}

// Makes the callbacks themselves, on the engine thread. It does not look at the join step, so that
// check is up to the caller. The id's text is handed over as a pointer into the caller's string.
void ChannelStatistics::notifyNetworkQuality(const std::string& id, int quality1, int quality2) {
    assert(core_.onEngineThread());
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) { h->onNetworkQuality(id.c_str(), quality1, quality2); },
        [&](IOrvoChannelEventHandler* h) {
            h->onNetworkQuality(channel, id.c_str(), quality1, quality2);
        });
}

void ChannelStatistics::onRtcStats_i() {
    assert(core_.onEngineThread());
    if (!inRoom())
        return;
    // Counts from the join clock, which a reconnection restarts, so the duration can drop between
    // two reports.
    const int64_t elapsedMs = core_.time().nowMs() - join_.joinStartMs();
    // Whole seconds, cut off: 61999 ms gives 61. A clock that stepped back is held at 0, since -5
    // as an unsigned 32-bit number would read 4294967291.
    const auto duration = static_cast<uint32_t>(std::max<int64_t>(elapsedMs / 1000, 0));
    // Kept in the member because the handlers get a pointer to it; the next report or joinStarted
    // overwrites what it points to.
    lastReport_ = running_.record(duration, cpuUsagePerProcessor(),
                                  static_cast<uint32_t>(users_.count()));
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify([&](IOrvoEngineEventHandler* h) { h->onRtcStats(&lastReport_); },
                            [&](IOrvoChannelEventHandler* h) {
                                h->onRtcStats(channel, &lastReport_);
                            });
}

} // namespace orvo
