#pragma once

#include "include/OrvoStats.h"

#include <string>

namespace orvo {

class IEngineCore;

// The media engine's statistics reports on their way to the channel they concern: each record
// is copied whole (its texts terminated within their fields) on the media thread, and handed
// to that channel's media entry points on the engine thread. A report for a channel that is
// gone, or that does not take statistics, is dropped; so is a null record.
// Thread: the report methods on the media engine's threads; they copy and post, never wait.
class MediaStatistics {
public:
    explicit MediaStatistics(IEngineCore& core) : core_(core) {}

    // The last text names the source and goes first to the channel.
    void onLocalVideoStats(const char* channelId, const char* mediaTypeName,
                           const char* connectionId, const LocalVideoStats* stats, int interval,
                           int value, const char* sourceText);
    void onRemoteVideoStats(const char* channelId, const char* uid, const char* mediaTypeName,
                            const char* streamText, const RemoteVideoStats* stats, int interval);
    void onLocalAudioStats(const char* channelId, const LocalAudioStats* stats, int value);
    void onRemoteAudioStats(const char* channelId, const RemoteAudioStats* stats);
    void onRtcStats(const char* channelId);

private:
    template <class Deliver>
    void toChannel(const char* channelId, Deliver deliver);

    IEngineCore& core_;
};

} // namespace orvo
