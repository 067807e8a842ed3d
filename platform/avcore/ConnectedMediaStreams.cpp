/*
 * Keeps the ids of the frame streams started for each connection, and for each channel the id of
 * one statistics stream. Connecting or closing changes the connection table first and then
 * replaces the channel's statistics stream with one whose report is built from the table as it
 * then stands. The connection id's own parts decide which streams start and what the report says
 * about them. One mutex covers both maps and the calls into the emitters, so table and streams
 * change together.
 */
#include "platform/avcore/ConnectedMediaStreams.h"

#include "common/BoundedText.h"
#include "platform/avcore/MediaStreamEmitters.h"

namespace orvo {

namespace {

constexpr int kStatisticsIntervalMs = 2000;
constexpr int kIntervalSeconds = kStatisticsIntervalMs / 1000;
// In bit/s, as the statistics records carry them: 500 and 48 kbit/s of 1024 bit/s.
constexpr int kVideoBitrate = 500 * 1024;
constexpr int kAudioBitrate = 48 * 1024;
constexpr int kSamplesPer10Ms = 480;
// 100 frames of 10 ms a second, so 200 in the two-second interval.
constexpr int kAudioFramesPerInterval = 100 * kIntervalSeconds;

// The user, type and source of a connection id (joined by ':').
struct ConnectionParts {
    std::string uid;
    std::string type;
    std::string source;
};

// Splits at the first two colons only: "u1:video:camera0" has them at 2 and 8, so the type is the
// 8 - 2 - 1 = 5 characters "video" and the source "camera0". Further colons stay in the source,
// and parts that are absent stay empty.
ConnectionParts partsOf(const std::string& connectionId) {
    ConnectionParts parts;
    const size_t first = connectionId.find(':');
    parts.uid = connectionId.substr(0, first);
    if (first == std::string::npos)
        return parts;
    const size_t second = connectionId.find(':', first + 1);
    parts.type = connectionId.substr(first + 1, second == std::string::npos
                                                    ? std::string::npos
                                                    : second - first - 1);
    if (second != std::string::npos)
        parts.source = connectionId.substr(second + 1);
    return parts;
}

} // namespace

void ConnectedMediaStreams::connected(const std::string& channelId,
                                      const std::string& connectionId, bool receiving) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting again would overwrite the stored stream ids, and the first streams could no longer
    // be stopped.
    if (connections_.count(connectionId))
        return;
    const ConnectionParts parts = partsOf(connectionId);
    Carried carried{channelId, receiving, {}};
    // Fields not set below keep the defaults of FrameStreamSpec, such as 320 by 240 at 15 frames
    // per second. reportFor states the same figures as constants, so the two must change together.
    FrameStreamSpec video;
    FrameStreamSpec audio;
    if (receiving) {
        video.kind = FrameStreamKind::kRemoteVideo;
        video.channelId = audio.channelId = channelId;
        video.uid = audio.uid = parts.uid;
        video.streamTypeName = parts.type;
        video.streamId = connectionId;
        audio.kind = FrameStreamKind::kRemoteAudio;
    } else {
        video.sourceId = parts.source;
        audio.kind = FrameStreamKind::kLocalAudio;
    }
    // Any type but "audio" counts as video, an empty one too; the audio stream starts in either
    // case.
    if (parts.type != "audio")
        carried.streams.push_back(emitters_.startFrames(video));
    carried.streams.push_back(emitters_.startFrames(audio));
    connections_[connectionId] = carried;
    // Needs the new entry in connections_, or the report would leave this connection out.
    restartStatistics(channelId);
}

void ConnectedMediaStreams::closed(const std::vector<std::string>& connectionIds) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& id : connectionIds) {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            continue;
        // A copy, because erase destroys the entry that holds the stream ids and the channel.
        const Carried carried = found->second;
        connections_.erase(found);
        for (int stream : carried.streams)
            emitters_.stop(stream);
        // Runs after the erase, so the report no longer counts this connection. Closing three ids
        // of one channel restarts its report up to three times.
        restartStatistics(carried.channelId);
    }
}

void ConnectedMediaStreams::forgetAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.clear();
    statistics_.clear();
}

StatisticsReport ConnectedMediaStreams::reportFor(const std::string& channelId) const {
    StatisticsReport report;
    report.channelId = channelId;
    report.intervalMs = kStatisticsIntervalMs;
    for (const auto& entry : connections_) {
        const Carried& carried = entry.second;
        if (carried.channelId != channelId)
            continue;
        const std::string& id = entry.first;
        const ConnectionParts parts = partsOf(id);
        const bool video = parts.type != "audio";
        if (carried.receiving) {
            if (video) {
                StatisticsReport::RemoteVideo remote{parts.uid, parts.type, id, {},
                                                     kIntervalSeconds};
                remote.stats.width = 320;
                remote.stats.height = 240;
                remote.stats.bitrate = kVideoBitrate;
                remote.stats.frameRate = 15;
                report.remoteVideo.push_back(remote);
            }
            StatisticsReport::RemoteAudio remote;
            copyBoundedText(remote.stats.peerText, sizeof(remote.stats.peerText), parts.uid);
            remote.stats.first = kSamplesPer10Ms;
            remote.stats.second = kAudioFramesPerInterval;
            remote.stats.bitrate = kAudioBitrate;
            report.remoteAudio.push_back(remote);
        } else {
            if (video) {
                StatisticsReport::LocalVideo local{parts.type, id, {}, kIntervalSeconds, 0,
                                                   parts.source};
                local.stats.bitrate = kVideoBitrate;
                local.stats.frameRate = 15;
                local.stats.width = 320;
                local.stats.height = 240;
                report.localVideo.push_back(local);
            }
            report.localAudio.push_back(
                {{kSamplesPer10Ms, kAudioFramesPerInterval, kAudioBitrate}, 40});
        }
        // Added for both directions, so the list is empty exactly when the channel has no
        // connection; restartStatistics relies on that.
        report.networkQuality.push_back({parts.uid, id, 1, 1, true});
    }
    return report;
}

// The report is handed over when its stream starts, so a change in the channel's connections is
// shown by stopping the old stream and starting another.
void ConnectedMediaStreams::restartStatistics(const std::string& channelId) {
    const auto running = statistics_.find(channelId);
    if (running != statistics_.end()) {
        emitters_.stop(running->second);
        statistics_.erase(running);
    }
    const StatisticsReport report = reportFor(channelId);
    if (report.networkQuality.empty())
        return;  // no connected connection left in the channel
    statistics_[channelId] = emitters_.startStatistics(report);
}

} // namespace orvo
